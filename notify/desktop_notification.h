#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "notify/delivery.h"
#include "text/text_types.h"

namespace trevolan::notify {

// What a notification carries at most: a summary of one line and a body of a
// few hundred characters. Longer texts are cut, ending in "…".
inline constexpr std::size_t kSummaryCharacters = 100;
inline constexpr std::size_t kBodyCharacters = 600;

// One desktop notification: the program's name, a one-line summary and a
// body, all plain text.
struct DesktopNotice {
    text::Text appName = "Trevolan";
    text::Text summary;
    text::Text body;
    std::optional<text::Text> iconName;  // a themed icon's name; none when omitted
};

struct NotifyOptions {
    // The bus to use, as a D-Bus address ("unix:path=/run/user/1000/bus").
    // Default: DBUS_SESSION_BUS_ADDRESS, else the user's bus under XDG_RUNTIME_DIR.
    std::optional<text::Text> busAddress;
    // The longest the whole attempt may take, connecting included. Default
    // (also for 0 or less) 5 s.
    std::optional<std::chrono::milliseconds> timeout;
};

// Shows the notice through org.freedesktop.Notifications on the session bus,
// cut to kSummaryCharacters (on one line) and kBodyCharacters. The summary is
// plain text to every server; the body is sent as it is only to a server whose
// capabilities lack "body-markup", and escaped for the markup (markupEscaped)
// to any other, one that does not say included, so that no text from outside
// becomes a link or an image. Delivered when the service took it; NoBus when there is no bus or it does
// not answer; NoService when nothing on the bus owns the service; Failed when
// the call failed otherwise or went unanswered. Never throws, never waits past
// the timeout.
DeliveryResult notifyDesktop(const DesktopNotice& notice, const NotifyOptions& options = {});

}  // namespace trevolan::notify
