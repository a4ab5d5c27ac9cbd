#include "http/api_request.h"

#include <algorithm>
#include <cstdint>

#include "http/api_handles.h"
#include "http/header_text.h"
#include "http/object_request.h"
#include "http/page_charset.h"
#include "http/request_rules.h"
#include "text/code_page.h"
#include "text/letter_case.h"
#include "text/markers.h"

namespace trevolan::http {
namespace {

constexpr int kDefaultTimeoutMs = 30000;

// The error texts of the failing steps, written into statusText.
constexpr const char* kNoPlatform = "700 当前系统不支持WinHttp服务!";
constexpr const char* kBadUrl = "701 解析URL地址失败!";
constexpr const char* kNoSession = "702 创建WinHttp会话失败!";
constexpr const char* kNoConnection = "703 创建WinHttp连接失败!";
constexpr const char* kNoRequest = "704 创建WinHttp请求失败!";
constexpr const char* kNoTimeouts = "705 设置超时时间失败!";
constexpr const char* kNoCredentials = "707 设置代理凭证失败!";
constexpr const char* kNoCookieOption = "708 禁止自动设置Cookies失败!";
constexpr const char* kNoRedirectOption = "709 重定向设置失败!";
constexpr const char* kNoHeaders = "710 设置协议头失败!";
constexpr const char* kNotSent = "711 发送请求失败!";
constexpr const char* kNoAnswer = "712 服务器未响应!";
constexpr const char* kReadFailed = "713 读取数据失败!";

struct DefaultHeader {
    const char* probe;
    const char* line;
};

// Step order: the caller's headers, then the defaults they lack, in this order.
text::Text buildHeaderText(const text::Text& headers, int method, bool complete) {
    text::Text out = headers.empty() ? text::Text() : headers + "\r\n";
    if (!complete) {
        return out;
    }
    const DefaultHeader rows[] = {
        {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
        {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n"},
        {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n"},
        {"Accept-Language: ", "Accept-Language: zh-cn\r\n"},
        {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n"},
        {"Cache-Control: ", "Cache-Control: no-cache\r\n"},
    };
    for (const auto& row : rows) {
        if (std::string_view(row.probe) == "Content-Type:" && method != 1) {
            continue;
        }
        if (!text::containsIgnoringCase(out, row.probe)) {
            out += row.line;
        }
    }
    return out;
}

text::Text removeAll(text::Text text, std::string_view piece) {
    for (auto at = text.find(piece); at != text::Text::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
    return text;
}

void fail(const ApiRequestParams& p, const char* errorText) {
    if (p.statusText != nullptr) {
        *p.statusText = errorText;
    }
}

}  // namespace

text::Text httpApiRequest(const text::Text& url, const ApiRequestParams& p) {
    const bool mergeCookies = p.mergeCookies.value_or(true);
    const bool complete = p.completeHeaders.value_or(true);
    const bool tidy = p.tidyHeaderNames.value_or(true);
    const auto processMessages = [&p] {
        if (p.processMessages) {
            p.processMessages();
        }
    };

    if (!api::checkPlatform()) {
        fail(p, kNoPlatform);
        return {};
    }

    // Handles close in reverse order of opening when the function returns.
    api::Session session;
    api::Connection connection;
    api::Request request;
    request.setWaitHook(p.processMessages);

    // Steps whose failure still lets the window process its messages once.
    const auto failStage = [&](const char* errorText) {
        fail(p, errorText);
        processMessages();
        return text::Text();
    };

    const auto parts = api::crackUrl(url);
    if (!parts) {
        return failStage(kBadUrl);
    }
    processMessages();
    const text::Text objectName = (parts->path.empty() ? text::Text("/") : parts->path) + parts->extra;

    const text::Text proxy = p.proxy.value_or(text::Text());
    const text::Text proxyName = proxy.empty() ? text::Text() : (parts->secure ? proxy : "http=" + proxy);
    if (!session.open(proxy.empty() ? api::AccessType::NoProxy : api::AccessType::NamedProxy, proxyName)) {
        return failStage(kNoSession);
    }
    processMessages();

    const int seconds = p.timeoutSeconds.value_or(0);
    const std::int64_t t = seconds >= 1 ? std::int64_t{seconds} * 1000 : kDefaultTimeoutMs;
    if (!session.setTimeouts(t, t, t, t)) {
        return failStage(kNoTimeouts);
    }
    processMessages();

    if (!connection.connect(session, parts->host, parts->port)) {
        return failStage(kNoConnection);
    }
    processMessages();

    const int method = p.method.value_or(0);
    if (!request.open(connection, methodName(method), objectName, parts->secure)) {
        return failStage(kNoRequest);
    }
    processMessages();

    // The steps below end the call at once when they fail.
    const text::Text serverUser = p.serverUser.value_or(text::Text());
    const text::Text serverPassword = p.serverPassword.value_or(text::Text());
    if (!serverUser.empty() && !serverPassword.empty() &&
        !request.setCredentials(api::AuthTarget::Server, api::kAuthSchemeBasic, serverUser, serverPassword)) {
        fail(p, kNoCredentials);
        return {};
    }
    const text::Text proxyUser = p.proxyUser.value_or(text::Text());
    const text::Text proxyPassword = p.proxyPassword.value_or(text::Text());
    if (!proxyUser.empty() && !proxyPassword.empty() &&
        !request.setCredentials(api::AuthTarget::Proxy, api::kAuthSchemeBasic, proxyUser, proxyPassword)) {
        fail(p, kNoCredentials);
        return {};
    }

    const text::Text cookies = p.cookies != nullptr ? *p.cookies : text::Text();
    const bool cookieOptionSet =
        cookies.empty() ? request.setOption(api::kOptionDisableFeature, api::kDisableCookies).ok()
                        : request.setOption(api::kOptionEnableFeature, api::kEnableSslRevocation).ok();
    if (!cookieOptionSet) {
        fail(p, kNoCookieOption);
        return {};
    }
    if (p.noRedirect.value_or(false) && !request.setOption(api::kOptionDisableFeature, api::kDisableRedirects)) {
        fail(p, kNoRedirectOption);
        return {};
    }

    text::Text headerText = buildHeaderText(p.headers.value_or(text::Text()), method, complete);
    if (tidy) {
        headerText = capitalizeHeaderNames(headerText);
    }
    if (headerText.find("Connection") != text::Text::npos && headerValue(headerText, "Connection") == "keep-alive") {
        headerText = removeAll(headerText, "Connection: keep-alive\r\n");
    }
    if (!text::containsIgnoringCase(headerText, "Cookie:") && !cookies.empty()) {
        headerText += text::containsIgnoringCase(cookies, "Cookie:") ? "\r\n" + cookies + "\r\n"
                                                               : "\r\nCookie: " + cookies + "\r\n";
    }
    if (!request.addRequestHeaders(headerText, api::kAddHeaderFlag)) {
        return failStage(kNoHeaders);
    }
    processMessages();

    text::ByteBlock body;
    if (p.postBytes && !p.postBytes->empty()) {
        body = *p.postBytes;
    } else {
        body = text::textAsBytes(p.postText.value_or(text::Text()));
    }
    if (!request.sendRequest(body)) {
        return failStage(kNotSent);
    }
    processMessages();
    if (!request.receiveResponse()) {
        return failStage(kNoAnswer);
    }
    processMessages();

    text::ByteBlock received;
    for (;;) {
        std::size_t available = 0;
        if (!request.queryDataAvailable(available) || available < 1) {
            break;
        }
        const std::size_t start = received.size();
        received.resize(start + available);
        std::size_t got = 0;
        const bool ok = request.readData(received.data() + start, available, got).ok();
        received.resize(start + got);
        if (!ok) {
            fail(p, kReadFailed);
            break;
        }
    }
    processMessages();

    text::Text result;
    if (const auto raw = request.queryRawHeaders()) {
        if (p.responseHeaders != nullptr) {
            *p.responseHeaders = *raw;
        }
        const auto lines = text::splitText(*raw, "\r\n");
        if (p.statusText != nullptr) {
            *p.statusText = lines.empty() || lines.front().size() < 9 ? text::Text() : lines.front().substr(9);
        }
        text::Text cookiesReceived = collectSetCookies(*raw);
        for (const text::Text& line : lines) {
            if (line.size() >= 10 && text::equalsIgnoringCase(std::string_view(line).substr(0, 10), "Location: ") &&
                p.redirectLocation != nullptr) {
                *p.redirectLocation = line.substr(10);
            }
            processMessages();
        }
        if (mergeCookies && p.cookies != nullptr && !p.cookies->empty()) {
            cookiesReceived = mergeCookieText(*p.cookies, cookiesReceived);
        }
        if (p.receivedCookies != nullptr) {
            *p.receivedCookies = cookiesReceived;
        }
        if (p.responseBody != nullptr) {
            *p.responseBody = received;
        }
        result = text::bytesAsText(received);

        const text::Text charset = declaredCharset(result);
        if (!charset.empty()) {
            if (auto decoded = decodePage(received, charset)) {
                result = text::untilZeroByte(*decoded);
            }
        }
        processMessages();
    }
    processMessages();
    return result;
}

text::ByteBlock textToUtf16(const text::Text& text) {
    if (text.empty()) {
        return {};
    }
    return text::codePageToUtf16(text, text::kCodePageLocal, /*useCodePage=*/true);
}

text::Text utf16ToText(const text::ByteBlock& bytes) {
    return text::utf16ToCodePage(bytes, text::kCodePageLocal, /*useCodePage=*/true);
}

text::Text headerValue(std::string_view headers, std::string_view name) {
    for (const text::Text& line : text::splitText(headers, "\r\n")) {
        if (line.compare(0, name.size(), name) == 0) {
            return text::textAfter(line, std::string(name) + ": ");
        }
    }
    return {};
}

}  // namespace trevolan::http
