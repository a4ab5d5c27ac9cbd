#include "http/object/request_object.h"

#include <algorithm>
#include <limits>

#include "http/transfer/connection_pool.h"
#include "http/transfer/header_text.h"
#include "http/transfer/request_rules.h"
#include "text/letter_case.h"

namespace trevolan::http {
namespace {

bool isHttpUrl(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return false;
    }
    bool ok = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
            ok = text::equalsIgnoringCase(scheme, "http") || text::equalsIgnoringCase(scheme, "https");
            curl_free(scheme);
        }
    }
    curl_url_cleanup(parsed);
    return ok;
}

}  // namespace

RequestObject::RequestObject() : m_transfer(ConnectionPool::forThisThread().multi()) {
    if (!valid()) {
        return;
    }
    // An empty file name switches libcurl's cookie engine on, in memory only:
    // cookies set by one response go out with the next request of this object.
    curl_easy_setopt(m_transfer.easy(), CURLOPT_COOKIEFILE, "");
    // The thread's pool drives the exchange and keeps its connection, so a
    // fresh object per call need not open a new connection each time.
    if (CURLSH* share = ConnectionPool::forThisThread().share()) {
        curl_easy_setopt(m_transfer.easy(), CURLOPT_SHARE, share);
    }
}

CallResult RequestObject::setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
    if (!valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    if (resolveMs < 0 || connectMs < 0 || sendMs < 0 || receiveMs < 0) {
        return CallResult::refused("negative time-out");
    }
    m_limits.connectMs = setUpLimitMs(resolveMs, connectMs);
    m_limits.sendMs = sendMs;
    m_limits.receiveMs = receiveMs;
    return CallResult::success();
}

CallResult RequestObject::setTotalTimeout(long totalMs) {
    if (totalMs < 0) {
        return CallResult::refused("negative time limit");
    }
    m_limits.totalMs = totalMs;
    return CallResult::success();
}

CallResult RequestObject::setProxy(int setting, const Text& server) {
    if (setting == kProxyDefault || setting == kProxyDirect) {
        m_proxyUrl.clear();
        return CallResult::success();
    }
    if (setting != kProxyNamed) {
        return CallResult::refused("unknown proxy setting");
    }
    auto url = proxyUrl(server);
    if (!url) {
        return CallResult::refused("not an HTTP proxy address: " + server);
    }
    m_proxyUrl = *url;
    return CallResult::success();
}

CallResult RequestObject::open(const Text& method, const Text& url, bool async) {
    if (!valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    if (async) {
        return CallResult::failure(ErrorCode::NotSupported, "only synchronous requests are offered");
    }
    if (!isToken(method)) {
        return CallResult::refused("bad method name");
    }
    if (!isHttpUrl(url)) {
        return CallResult::refused("not an http or https URL");
    }
    m_opened = true;
    m_method = method;
    m_url = url;
    m_headers.clear();
    m_serverCredentials.reset();
    m_proxyCredentials.reset();
    m_responseReady = false;
    return CallResult::success();
}

CallResult RequestObject::setOption(int option, int value) {
    if (option != kOptionEnableRedirects) {
        return CallResult::failure(ErrorCode::NotSupported, "unknown option " + std::to_string(option));
    }
    m_followRedirects = value != 0;
    return CallResult::success();
}

CallResult RequestObject::setCredentials(const Text& user, const Text& password, int target) {
    if (!m_opened) {
        return CallResult::failure(ErrorCode::InvalidState, "credentials before open");
    }
    if (!usableCredentials(user, password)) {
        return CallResult::refused("user name or password not usable");
    }
    if (target == kCredentialsForServer) {
        m_serverCredentials.emplace(user, password);
    } else if (target == kCredentialsForProxy) {
        m_proxyCredentials.emplace(user, password);
    } else {
        return CallResult::refused("unknown credentials target");
    }
    return CallResult::success();
}

CallResult RequestObject::setRequestHeader(const Text& name, const Text& value) {
    if (!m_opened) {
        return CallResult::failure(ErrorCode::InvalidState, "header before open");
    }
    if (!isToken(name) || hasLineBreak(value)) {
        return CallResult::refused("header refused: " + name);
    }
    auto same = std::find_if(m_headers.begin(), m_headers.end(),
                             [&](const auto& header) { return text::equalsIgnoringCase(header.first, name); });
    if (same != m_headers.end()) {
        same->second = value;
    } else {
        m_headers.emplace_back(name, value);
    }
    return CallResult::success();
}

CallResult RequestObject::applyRequestOptions(bool sendsBody) {
    RequestSetup setup{.url = m_url,
                       .proxyUrl = m_proxyUrl,
                       .serverHeaders = {},
                       .proxyHeaders = {},
                       .serverCredentials = m_serverCredentials,
                       .proxyCredentials = m_proxyCredentials,
                       // Credentials answer a challenge of either scheme.
                       .authSchemes = CURLAUTH_BASIC | CURLAUTH_DIGEST};
    for (const auto& [name, value] : m_headers) {
        // "Name;" is libcurl's form for a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // Proxy credentials are for the proxy: never through a tunnel to the server.
        auto& lines = text::equalsIgnoringCase(name, "Proxy-Authorization") ? setup.proxyHeaders : setup.serverHeaders;
        lines.push_back(std::move(line));
    }
    if (auto r = m_transfer.setRequest(setup); !r) {
        return r;
    }
    m_transfer.setMethod(m_method, sendsBody);
    return CallResult::success();
}

CallResult RequestObject::send(const ByteBlock& body) {
    if (!valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    if (!m_opened) {
        return CallResult::failure(ErrorCode::InvalidState, "send before open");
    }
    m_responseReady = false;
    const bool sendsBody = !body.empty() && m_method != "HEAD";
    if (auto r = applyRequestOptions(sendsBody); !r) {
        return r;
    }
    if (auto r = m_transfer.begin(body, sendsBody, m_followRedirects, m_limits); !r) {
        return r;
    }
    auto result = m_transfer.runToEnd();
    m_responseReady = result.ok() && m_transfer.headersComplete();
    if (result.ok() && !m_responseReady) {
        return CallResult::failure(failureCodeAt(TransferStage::AwaitingHeaders), "no response");
    }
    return result;
}

CallResult RequestObject::send(const Text& body) {
    return send(text::textAsBytes(body));
}

std::optional<ByteBlock> RequestObject::responseBody() const {
    if (!hasResponse()) {
        return std::nullopt;
    }
    return m_transfer.body();
}

std::optional<ByteBlock> RequestObject::takeResponseBody() {
    if (!hasResponse()) {
        return std::nullopt;
    }
    return m_transfer.takeWholeBody();
}

std::optional<Text> RequestObject::getAllResponseHeaders() const {
    if (!hasResponse()) {
        return std::nullopt;
    }
    Text all;
    const auto& lines = m_transfer.headerLines();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        all += lines[i];
        all += "\r\n";
    }
    return all;
}

std::optional<int> RequestObject::status() const {
    if (!hasResponse()) {
        return std::nullopt;
    }
    return m_transfer.statusCode();
}

std::optional<Text> RequestObject::statusText() const {
    if (!hasResponse()) {
        return std::nullopt;
    }
    return Text(parseStatusLine(m_transfer.headerLines().front()).reason);
}

}  // namespace trevolan::http
