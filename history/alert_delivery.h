#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "history/history_store.h"
#include "history/history_types.h"
#include "notify/desktop_notification.h"

namespace trevolan::history {

// How long an alert that could not go out is tried again: one a week old is
// no news, and stays listed by `trevolan-cli alerts` instead.
inline constexpr std::chrono::hours kAlertsTriedFor{24 * 7};

struct DeliveryOptions {
    // The session bus and the time-out of each notification (notify's defaults).
    std::optional<notify::NotifyOptions> desktop;
    // The longest one webhook post may take: notify's default, 10 s.
    std::optional<std::chrono::milliseconds> webhookTimeout;
    // What "now" is: the system clock.
    std::optional<std::function<TimePoint()>> clock;
};

struct DeliveryReport {
    int shown = 0;   // alerts shown on the desktop
    int posted = 0;  // alerts posted to the webhook
    // One line per channel that failed, for the user: the alerts wait for the
    // next evaluation.
    std::vector<Text> lines;
};

// Sends the alerts raised in the last kAlertsTriedFor that have not gone out
// yet: each as a desktop notification, and, when a webhook is configured, as a
// post to it, each channel on its own and marked in the store as it succeeds.
// A channel stops at its first failure (no bus, no service, the webhook away),
// so that one failure costs one time-out, not one per alert.
DeliveryReport deliverAlerts(HistoryStore& store, const DeliveryOptions& options = {});

}  // namespace trevolan::history
