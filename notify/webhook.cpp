#include "notify/webhook.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "http/object/request_object.h"
#include "notify/message_text.h"
#include "text/letter_case.h"

namespace trevolan::notify {
namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{10000};
// A robot answers with a few bytes of JSON; more is not read.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// One part of a URL parsed by libcurl, or nothing.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string copy(value);
    curl_free(value);
    return copy;
}

bool isLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || text::equalsIgnoringCase(host, "localhost");
}

DeliveryResult undelivered(DeliveryStatus status, const std::string& why) {
    return {status, why + "，提醒留待下次发送"};
}

// Why a call that got no answer failed, in the line's words.
std::string whyNoAnswer(const http::CallResult& call, const std::string& host) {
    switch (call.cause) {
    case http::NetworkCause::NameNotResolved:
        return "找不到 Webhook 的主机 " + host;
    case http::NetworkCause::ConnectionRefused:
        return "Webhook（" + host + "）拒绝连接";
    case http::NetworkCause::TimedOut:
        return "Webhook（" + host + "）没有及时回应";
    case http::NetworkCause::TlsFailed:
        return "与 Webhook（" + host + "）的加密连接失败";
    case http::NetworkCause::Unknown:
        break;
    }
    return "无法连接 Webhook（" + host + "）";
}

}  // namespace

bool WebhookUrl::allowed() const {
    return !host.empty() && (text::equalsIgnoringCase(scheme, "https") ||
                             (text::equalsIgnoringCase(scheme, "http") && isLoopbackHost(host)));
}

std::optional<WebhookUrl> parseWebhookUrl(const text::Text& text) {
    std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    auto whole = urlPart(url.get(), CURLUPART_URL);
    if (!scheme || !whole) {
        return std::nullopt;
    }
    return WebhookUrl{*scheme, urlPart(url.get(), CURLUPART_HOST).value_or(""), *whole};
}

text::Text urlHost(const text::Text& url) {
    auto parsed = parseWebhookUrl(url);
    return parsed ? parsed->host : text::Text{};
}

text::Text webhookBody(const WebhookMessage& message) {
    return R"({"msgtype":"text","text":{"content":)" +
           jsonString(cutToBytes(message.title + "\n" + message.body, kContentBytes)) + "}}";
}

DeliveryResult postWebhook(const text::Text& url, const WebhookMessage& message, const WebhookOptions& options) {
    const auto parsed = parseWebhookUrl(url);
    if (!parsed || parsed->host.empty()) {
        return {DeliveryStatus::Refused, "Webhook 地址无法识别，提醒未发送"};
    }
    const std::string& host = parsed->host;
    if (!parsed->allowed()) {
        return {DeliveryStatus::Refused,
                "Webhook（" + host + "）只接受 https:// 地址（本机地址也可用 http://），提醒未发送"};
    }

    // A time-out of 0 would mean none at all to libcurl: the default stands in.
    auto timeout = options.timeout.value_or(kDefaultTimeout);
    if (timeout <= std::chrono::milliseconds::zero()) {
        timeout = kDefaultTimeout;
    }
    const int totalMs = static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX));
    http::RequestObject request;
    // The URL as parsed and checked above is the one requested.
    http::CallResult call = request.setTimeouts(totalMs, totalMs, totalMs, totalMs);
    if (call) {
        call = request.setTotalTimeout(totalMs);
    }
    request.setMaxBodyBytes(kMaxAnswerBytes);
    if (call) {
        call = request.setProxy(http::RequestObject::kProxyDirect);
    }
    if (call) {
        call = request.open("POST", parsed->url);
    }
    // A redirect would carry the alert somewhere that was never checked.
    if (call) {
        call = request.setOption(http::RequestObject::kOptionEnableRedirects, 0);
    }
    if (call) {
        call = request.setRequestHeader("Content-Type", "application/json; charset=utf-8");
    }
    if (!call) {
        return undelivered(DeliveryStatus::Failed, "Webhook（" + host + "）的请求无法发出");
    }
    call = request.send(webhookBody(message));
    const auto status = request.status();
    if (!call && (call.code == http::ErrorCode::ReceiveFailed || call.code == http::ErrorCode::BodyTooLarge)) {
        return undelivered(DeliveryStatus::Failed, "Webhook（" + host + "）的回答不完整");
    }
    if (!call || !status) {
        return undelivered(DeliveryStatus::Failed, whyNoAnswer(call, host));
    }
    if (*status < 200 || *status > 299) {
        return undelivered(DeliveryStatus::Failed, "Webhook（" + host + "）回答 HTTP " + std::to_string(*status));
    }
    return {DeliveryStatus::Delivered, "提醒已发往 Webhook（" + host + "）"};
}

}  // namespace trevolan::notify
