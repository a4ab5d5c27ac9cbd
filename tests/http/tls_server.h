#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/http/loopback_server.h"
#include "tests/http/test_ca.h"

namespace trevolan::http::test {

// A cpp-httplib server over TLS on 127.0.0.1 and an ephemeral port, with one
// of a TestCa's certificates. It keeps every request it answers.
class TlsServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        httplib::Params params;
        httplib::Headers headers;
        std::string body;
    };
    using Respond = std::function<void(httplib::Response&)>;

    TlsServer(const TestCa& ca, ServerCertificate certificate);
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Answers GET requests whose path matches `pattern`; before start() only.
    void get(const std::string& pattern, Respond respond);
    // Answers POST requests whose path matches `pattern`; before start() only.
    void post(const std::string& pattern, Respond respond);
    void start();

    int port() const { return m_server->port(); }
    // "127.0.0.1:<port>"
    std::string hostAndPort() const;
    // "https://<host>:<port><path>"
    std::string url(const std::string& host, const std::string& path) const;
    std::vector<Seen> seen() const;

private:
    httplib::Server::Handler recording(Respond respond);

    httplib::SSLServer m_lib;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::optional<LibServer> m_server;  // last: stops before the rest goes
};

}  // namespace trevolan::http::test
