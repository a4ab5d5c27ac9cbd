#pragma once

#include <string_view>
#include <variant>

#include "text/text_types.h"

namespace trevolan::history {

using text::Text;

// The name under which the store's settings keep the webhook's address. The
// address may carry a secret (a key in its query), so no line ever shows
// more of it than its host.
inline constexpr std::string_view kWebhookSetting = "webhook_url";

// A webhook address fit for alerts: its host, for every line that names it.
struct WebhookAddress {
    Text host;
};

// A webhook address: HTTPS, or HTTP to this machine only (127.0.0.1, ::1 or
// localhost), since alerts go out in the clear otherwise. What is wrong with
// it otherwise, in Chinese, without the address itself.
std::variant<WebhookAddress, Text> checkWebhookAddress(std::string_view url);

}  // namespace trevolan::history
