#include "tests/http/tls_server.h"

#include <stdexcept>
#include <utility>

namespace trevolan::http::test {

TlsServer::TlsServer(const TestCa& ca, ServerCertificate certificate)
    : m_lib(ca.certificate(certificate).c_str(), ca.key(certificate).c_str()) {
    if (!m_lib.is_valid()) {
        throw std::runtime_error("cpp-httplib cannot use " + ca.certificate(certificate));
    }
    // One request per connection: a kept-alive connection would hold the
    // server's stop for its whole keep-alive time-out.
    m_lib.set_keep_alive_max_count(1);
}

httplib::Server::Handler TlsServer::recording(Respond respond) {
    return [this, respond = std::move(respond)](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back({request.method, request.path, request.params, request.headers, request.body});
        }
        respond(response);
    };
}

void TlsServer::get(const std::string& pattern, Respond respond) {
    m_lib.Get(pattern, recording(std::move(respond)));
}

void TlsServer::post(const std::string& pattern, Respond respond) {
    m_lib.Post(pattern, recording(std::move(respond)));
}

void TlsServer::start() {
    m_server.emplace(m_lib);
}

std::string TlsServer::hostAndPort() const {
    return "127.0.0.1:" + std::to_string(port());
}

std::string TlsServer::url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port()) + path;
}

std::vector<TlsServer::Seen> TlsServer::seen() const {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

}  // namespace trevolan::http::test
