#include "history/webhook_address.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "text/letter_case.h"

namespace trevolan::history {

namespace {

// One part of a parsed address; empty when it has none.
Text partOf(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return {};
    }
    Text text = value;
    curl_free(value);
    return text;
}

}  // namespace

std::variant<WebhookAddress, Text> checkWebhookAddress(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    const std::string given(url);
    // Only absolute addresses with a scheme of their own: no guessing.
    if (parsed == nullptr || url.find("://") == std::string_view::npos ||
        curl_url_set(parsed.get(), CURLUPART_URL, given.c_str(), 0) != CURLUE_OK) {
        return Text("webhook 地址无法识别：要 https://主机/路径 的形式");
    }
    const Text scheme = partOf(parsed.get(), CURLUPART_SCHEME);
    const Text host = partOf(parsed.get(), CURLUPART_HOST);
    if (host.empty()) {
        return Text("webhook 地址里没有主机");
    }
    if (text::equalsIgnoringCase(scheme, "https")) {
        return WebhookAddress{.host = host};
    }
    const bool loopback = host == "127.0.0.1" || host == "[::1]" || text::equalsIgnoringCase(host, "localhost");
    if (text::equalsIgnoringCase(scheme, "http") && loopback) {
        return WebhookAddress{.host = host};
    }
    if (text::equalsIgnoringCase(scheme, "http")) {
        return "webhook 只能用 https（http 只限本机 127.0.0.1）：" + host + " 不是本机";
    }
    return Text("webhook 只能用 https（http 只限本机 127.0.0.1）");
}

}  // namespace trevolan::history
