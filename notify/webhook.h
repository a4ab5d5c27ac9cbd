#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "notify/delivery.h"
#include "text/text_types.h"

namespace trevolan::notify {

// One alert as a work-chat robot shows it: a title line and the text below.
struct WebhookMessage {
    text::Text title;
    text::Text body;
};

struct WebhookOptions {
    // The longest the whole call may take, connecting included. Default
    // (also for 0 or less) 10 s.
    std::optional<std::chrono::milliseconds> timeout;
};

// A URL as libcurl reads it: its scheme, its host (empty when it has none)
// and the URL written back; nothing for a text that is no URL.
struct WebhookUrl {
    text::Text scheme;
    text::Text host;
    text::Text url;

    // HTTPS, or HTTP to this machine (127.0.0.1, ::1 or localhost): alerts
    // would go out in the clear otherwise.
    bool allowed() const;
};
std::optional<WebhookUrl> parseWebhookUrl(const text::Text& url);

// The URL's host alone ("qyapi.weixin.qq.com", "[::1]"), for showing where a
// webhook goes: its path and query hold the robot's key and are never shown.
// Empty when the text is no URL.
text::Text urlHost(const text::Text& url);

// The most a message's content (title and body) carries, in UTF-8 bytes:
// work-chat robots refuse a text of over 2048.
inline constexpr std::size_t kContentBytes = 2000;

// The body posted for a message, in the shape group robots accept:
// {"msgtype":"text","text":{"content":"<title>\n<body>"}}, the content cut
// to kContentBytes.
text::Text webhookBody(const WebhookMessage& message);

// Posts the message as JSON to the webhook. Only https:// URLs are used, and
// http:// to this machine (127.0.0.1, ::1, localhost); any other is Refused
// before anything is sent. Redirects are not followed. Delivered on a 2xx
// answer; Failed when the server cannot be reached, does not answer within
// the time-out or answers otherwise. The line names the URL's host only.
// Never throws.
DeliveryResult postWebhook(const text::Text& url, const WebhookMessage& message, const WebhookOptions& options = {});

}  // namespace trevolan::notify
