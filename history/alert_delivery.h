#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "history/history_store.h"
#include "history/history_types.h"
#include "notify/desktop_notification.h"

namespace trevolan::history {

// How long an alert that could not go out is tried again: one a week old is
// no news, and stays listed by `trevolan-cli alerts` instead.
inline constexpr std::chrono::hours kAlertsTriedFor{24 * 7};

struct DeliveryOptions {
    // The session bus and the time-out of the notification (notify's defaults).
    std::optional<notify::NotifyOptions> desktop;
    // The longest the webhook post may take: notify's default, 10 s.
    std::optional<std::chrono::milliseconds> webhookTimeout;
    // What "now" is: the system clock.
    std::optional<std::function<TimePoint()>> clock;
    // Scheme and host of the share pages (the build setting sharePageOrigin),
    // for the address of each video named; none: the video's id alone.
    std::optional<Text> sharePageOrigin;
};

struct DeliveryReport {
    int shown = 0;   // alerts shown on the desktop
    int posted = 0;  // alerts posted to the webhook
    // One line per channel that failed, for the user: the alerts wait for the
    // next evaluation.
    std::vector<Text> lines;
};

// A run's alerts as one message: a summary line, and a body with one entry
// per video and day (its alerts in one line, dayAlertsPhrase, under the
// video's title, then its id and share-page address), the newest day first
// and then the largest figure. An entry of an older day than the newest says
// its day. Entries past what the channel carries (5 in a notification of
// notify::kBodyCharacters, 20 in a webhook post of notify::kContentBytes) are
// counted in a last line that names `trevolan-cli alerts`. Plain text.
struct AlertMessage {
    Text summary;
    Text body;
};
AlertMessage alertMessage(std::span<const StoredAlert> alerts, AlertChannel channel,
                          const std::optional<Text>& sharePageOrigin);

// Sends the alerts raised in the last kAlertsTriedFor that have not gone out
// yet: all of a channel's in one message (alertMessage), as one desktop
// notification and, when a webhook is configured, one post to it. Each
// channel goes on its own and marks in the store every alert of its message
// once the message went out; one that failed (no bus, no service, the webhook
// away) leaves them all for the next run, after one try. A store where
// nothing can be marked (read rights only, a file opened read-only) sends
// nothing, in one line.
DeliveryReport deliverAlerts(HistoryStore& store, const DeliveryOptions& options = {});

}  // namespace trevolan::history
