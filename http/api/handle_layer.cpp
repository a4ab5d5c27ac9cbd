#include "http/api/handle_layer.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

#include "http/transfer/request_rules.h"
#include "text/letter_case.h"
#include "text/markers.h"
#include "text/number_text.h"

namespace trevolan::http::api {

bool checkPlatform() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->protocols == nullptr || (info->features & CURL_VERSION_SSL) == 0) {
        return false;
    }
    bool http = false;
    bool https = false;
    for (const char* const* p = info->protocols; *p != nullptr; ++p) {
        http = http || std::string_view(*p) == "http";
        https = https || std::string_view(*p) == "https";
    }
    return http && https;
}

std::optional<UrlComponents> crackUrl(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    UrlComponents parts;
    const auto scheme = url.substr(0, schemeEnd);
    if (text::equalsIgnoringCase(scheme, "https")) {
        parts.secure = true;
    } else if (!text::equalsIgnoringCase(scheme, "http")) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    rest.remove_prefix(authorityEnd);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);  // user information is not used for requests
    }
    std::string_view host = authority;
    parts.port = parts.secure ? 443 : 80;
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const auto port = authority.substr(colon + 1);
        if (!port.empty()) {
            if (!text::isAllDigits(port) || port.size() > 5) {
                return std::nullopt;
            }
            parts.port = std::stoi(std::string(port));
            if (parts.port > 65535) {
                return std::nullopt;
            }
        }
    }
    if (host.empty()) {
        return std::nullopt;
    }
    parts.host = Text(host);
    rest = rest.substr(0, rest.find('#'));
    const auto query = rest.find('?');
    parts.path = Text(rest.substr(0, query));
    parts.extra = query == std::string_view::npos ? Text() : Text(rest.substr(query));
    return parts;
}

CallResult Session::open(AccessType access, const Text& proxyName) {
    m_proxies.clear();
    if (access == AccessType::NoProxy) {
        m_open = true;
        return CallResult::success();
    }
    if (access != AccessType::NamedProxy) {
        return CallResult::refused("unknown access type");
    }
    for (const Text& raw : text::splitText(proxyName, ";")) {
        for (const Text& item : text::splitText(raw, " ")) {
            if (item.empty()) {
                continue;
            }
            ProxyEntry entry;
            std::string_view server = item;
            if (const auto equals = server.find('='); equals != std::string_view::npos) {
                entry.scheme = std::string(server.substr(0, equals));
                server.remove_prefix(equals + 1);
                if (!text::equalsIgnoringCase(entry.scheme, "http") &&
                    !text::equalsIgnoringCase(entry.scheme, "https")) {
                    return CallResult::refused("proxy entry for an unknown scheme: " + item);
                }
            }
            auto url = proxyUrl(server);
            if (!url) {
                return CallResult::refused("not an HTTP proxy address: " + item);
            }
            entry.url = *url;
            m_proxies.push_back(std::move(entry));
        }
    }
    if (m_proxies.empty()) {
        return CallResult::refused("a named proxy needs a proxy name");
    }
    m_open = true;
    return CallResult::success();
}

CallResult Session::setTimeouts(std::int64_t resolveMs, std::int64_t connectMs, std::int64_t sendMs,
                                std::int64_t receiveMs) {
    if (!m_open) {
        return CallResult::failure(ErrorCode::InvalidState, "session not open");
    }
    const std::int64_t values[] = {resolveMs, connectMs, sendMs, receiveMs};
    for (const std::int64_t v : values) {
        if (v < -1 || v > std::numeric_limits<int>::max()) {
            return CallResult::refused("time-out out of range: " + std::to_string(v));
        }
    }
    const auto limit = [](std::int64_t v) { return v <= 0 ? 0L : static_cast<long>(v); };
    m_limits.connectMs = setUpLimitMs(limit(resolveMs), limit(connectMs));
    m_limits.sendMs = limit(sendMs);
    m_limits.receiveMs = limit(receiveMs);
    return CallResult::success();
}

CallResult Session::setCallLimits(std::int64_t totalMs, std::size_t maxBodyBytes) {
    if (!m_open) {
        return CallResult::failure(ErrorCode::InvalidState, "session not open");
    }
    if (totalMs < 0 || totalMs > std::numeric_limits<long>::max()) {
        return CallResult::refused("time limit out of range: " + std::to_string(totalMs));
    }
    m_limits.totalMs = static_cast<long>(totalMs);
    m_limits.maxBodyBytes = maxBodyBytes;
    return CallResult::success();
}

std::string Session::proxyFor(bool secure) const {
    const std::string scheme = secure ? "https" : "http";
    for (const auto& entry : m_proxies) {
        if (text::equalsIgnoringCase(entry.scheme, scheme)) {
            return entry.url;
        }
    }
    for (const auto& entry : m_proxies) {
        if (entry.scheme.empty()) {
            return entry.url;
        }
    }
    return {};
}

CallResult Connection::connect(const Session& session, const Text& host, int port) {
    if (!session.isOpen()) {
        return CallResult::failure(ErrorCode::InvalidState, "session not open");
    }
    if (!isHostName(host)) {
        return CallResult::refused("not a host name: " + host);
    }
    if (port < 1 || port > 65535) {
        return CallResult::refused("port out of range: " + std::to_string(port));
    }
    m_session = &session;
    m_host = host;
    m_port = port;
    return CallResult::success();
}

CallResult Request::open(const Connection& connection, const Text& method, const Text& objectName, bool secure) {
    if (!connection.isOpen()) {
        return CallResult::failure(ErrorCode::InvalidState, "connection not open");
    }
    if (!isToken(method)) {
        return CallResult::refused("bad method name");
    }
    const bool objectOk = !objectName.empty() && objectName.front() == '/' &&
                          std::none_of(objectName.begin(), objectName.end(), [](char c) {
                              const auto u = static_cast<unsigned char>(c);
                              return u <= 0x20 || u == 0x7F || c == '#';
                          });
    if (!objectOk) {
        return CallResult::refused("bad object name: " + objectName);
    }
    auto transfer = std::make_unique<CurlTransfer>();
    if (!transfer->valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    const Session& session = connection.session();
    m_transfer = std::move(transfer);
    m_stage = Stage::Opened;
    m_method = method;
    m_url =
        (secure ? "https://" : "http://") + connection.host() + ":" + std::to_string(connection.port()) + objectName;
    m_proxyUrl = session.proxyFor(secure);
    m_limits = session.limits();
    if (m_waitHook) {
        m_transfer->setWaitHook(m_waitHook);
    }
    if (m_cancelHook) {
        m_transfer->setCancelHook(m_cancelHook);
    }
    return CallResult::success();
}

void Request::setCancelHook(std::function<bool()> hook) {
    m_cancelHook = std::move(hook);
    if (m_transfer) {
        m_transfer->setCancelHook(m_cancelHook);
    }
}

void Request::setWaitHook(std::function<void()> hook) {
    m_waitHook = std::move(hook);
    if (m_transfer) {
        m_transfer->setWaitHook(m_waitHook);
    }
}

CallResult Request::setCredentials(AuthTarget target, int scheme, const Text& user, const Text& password) {
    if (!m_transfer || m_stage != Stage::Opened) {
        return CallResult::failure(ErrorCode::InvalidState, "credentials outside an open request");
    }
    if (scheme != kAuthSchemeBasic) {
        return CallResult::failure(ErrorCode::NotSupported, "only Basic credentials are offered");
    }
    if (!usableCredentials(user, password)) {
        return CallResult::refused("user name or password not usable");
    }
    auto& slot = target == AuthTarget::Server ? m_serverCredentials : m_proxyCredentials;
    slot.emplace(user, password);
    return CallResult::success();
}

CallResult Request::setOption(int option, std::uint32_t value) {
    if (!m_transfer || m_stage != Stage::Opened) {
        return CallResult::failure(ErrorCode::InvalidState, "option outside an open request");
    }
    if (option == kOptionDisableFeature && (value & ~(kDisableCookies | kDisableRedirects)) == 0 && value != 0) {
        m_cookies = m_cookies && (value & kDisableCookies) == 0;
        m_followRedirects = m_followRedirects && (value & kDisableRedirects) == 0;
        return CallResult::success();
    }
    if (option == kOptionEnableFeature && value == kEnableSslRevocation) {
        return CallResult::success();
    }
    return CallResult::failure(ErrorCode::NotSupported, "unknown option or value");
}

CallResult Request::addRequestHeaders(std::string_view headerText, std::uint32_t flags) {
    if (!m_transfer || m_stage != Stage::Opened) {
        return CallResult::failure(ErrorCode::InvalidState, "headers outside an open request");
    }
    if (flags != kAddHeaderFlag) {
        return CallResult::failure(ErrorCode::NotSupported, "only adding headers is offered");
    }
    std::vector<std::string> lines;
    for (const Text& line : text::splitText(headerText, "\r\n")) {
        if (line.empty()) {
            continue;
        }
        const auto colon = line.find(':');
        if (colon == Text::npos || !isToken(std::string_view(line).substr(0, colon)) || hasLineBreak(line)) {
            return CallResult::refused("header line refused: " + line);
        }
        std::string_view value = std::string_view(line).substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        // "Name;" is libcurl's form for a header sent with an empty value.
        lines.push_back(value.empty() ? line.substr(0, colon) + ";" : line);
    }
    m_headerLines.insert(m_headerLines.end(), lines.begin(), lines.end());
    return CallResult::success();
}

CallResult Request::sendRequest(const ByteBlock& body) {
    if (!m_transfer || m_stage != Stage::Opened) {
        return CallResult::failure(ErrorCode::InvalidState, "send outside an open request");
    }
    const bool sendsBody = !body.empty() && m_method != "HEAD";
    // Basic credentials go out with the first request, to the named host only.
    const RequestSetup setup{.url = m_url,
                             .proxyUrl = m_proxyUrl,
                             .serverHeaders = m_headerLines,
                             .proxyHeaders = {},
                             .serverCredentials = m_serverCredentials,
                             .proxyCredentials = m_proxyCredentials,
                             .authSchemes = CURLAUTH_BASIC};
    if (auto r = m_transfer->setRequest(setup); !r) {
        return r;
    }
    if (curl_easy_setopt(m_transfer->easy(), CURLOPT_COOKIEFILE, m_cookies ? "" : nullptr) != CURLE_OK) {
        return CallResult::failure(ErrorCode::Internal, "libcurl refused a request option");
    }
    m_transfer->setMethod(m_method, sendsBody);
    if (auto r = m_transfer->begin(body, sendsBody, m_followRedirects, m_limits); !r) {
        return r;
    }
    m_stage = Stage::Sent;
    auto r = m_transfer->waitRequestSent();
    return r.ok() ? r : r.withCode(failureCodeAt(TransferStage::Connecting));
}

CallResult Request::receiveResponse() {
    if (!m_transfer || m_stage != Stage::Sent) {
        return CallResult::failure(ErrorCode::InvalidState, "receive before send");
    }
    auto r = m_transfer->waitHeaders();
    if (!r) {
        return r.withCode(failureCodeAt(TransferStage::AwaitingHeaders));
    }
    m_stage = Stage::Received;
    return r;
}

CallResult Request::queryDataAvailable(std::size_t& count) {
    count = 0;
    if (!m_transfer || m_stage != Stage::Received) {
        return CallResult::failure(ErrorCode::InvalidState, "no response to read");
    }
    m_transfer->waitBodyData();
    count = m_transfer->bufferedBytes();
    if (count == 0 && m_transfer->finished() && !m_transfer->outcome().ok()) {
        count = 1;
    }
    return CallResult::success();
}

CallResult Request::readData(std::uint8_t* buffer, std::size_t capacity, std::size_t& bytesRead) {
    bytesRead = 0;
    if (!m_transfer || m_stage != Stage::Received) {
        return CallResult::failure(ErrorCode::InvalidState, "no response to read");
    }
    m_transfer->waitBodyData();
    bytesRead = m_transfer->takeBody(buffer, capacity);
    if (bytesRead == 0 && m_transfer->finished()) {
        if (auto r = m_transfer->outcome(); !r) {
            return r.code == ErrorCode::BodyTooLarge ? r : r.withCode(failureCodeAt(TransferStage::ReceivingBody));
        }
    }
    return CallResult::success();
}

std::optional<Text> Request::queryRawHeaders() const {
    if (!m_transfer || m_stage != Stage::Received || m_transfer->headerLines().empty()) {
        return std::nullopt;
    }
    Text raw;
    for (const std::string& line : m_transfer->headerLines()) {
        raw += line;
        raw += "\r\n";
    }
    raw += "\r\n";
    return raw;
}

}  // namespace trevolan::http::api
