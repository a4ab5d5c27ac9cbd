#include "history/webhook_address.h"

#include "notify/webhook.h"
#include "text/letter_case.h"

namespace trevolan::history {

std::variant<WebhookAddress, Text> checkWebhookAddress(std::string_view url) {
    // Only absolute addresses with a scheme of their own: no guessing.
    const std::optional<notify::WebhookUrl> parsed =
        url.find("://") == std::string_view::npos ? std::nullopt : notify::parseWebhookUrl(Text(url));
    if (!parsed) {
        return Text("webhook 地址无法识别：要 https://主机/路径 的形式");
    }
    if (parsed->host.empty()) {
        return Text("webhook 地址里没有主机");
    }
    if (parsed->allowed()) {
        return WebhookAddress{.host = parsed->host};
    }
    if (text::equalsIgnoringCase(parsed->scheme, "http")) {
        return "webhook 只能用 https（http 只限本机 127.0.0.1）：" + parsed->host + " 不是本机";
    }
    return Text("webhook 只能用 https（http 只限本机 127.0.0.1）");
}

}  // namespace trevolan::history
