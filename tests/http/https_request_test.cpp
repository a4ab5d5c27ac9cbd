// Both request functions over real TLS: servers on loopback with certificates
// of a test CA that libcurl trusts only inside a private mount namespace
// (private_ca.h), so that verification stays exactly as the program has it.
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "http/api_handles.h"
#include "http/api_request.h"
#include "http/object_request.h"
#include "http/request_object.h"
#include "tests/http/connect_tunnel.h"
#include "tests/http/loopback_server.h"
#include "tests/http/private_ca.h"

namespace trevolan::http {
namespace {

using test::privateCa;
using test::ServerCertificate;
using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string kBody = "secret over TLS";

// An HTTPS server on 127.0.0.1 with one of the test CA's certificates. It
// answers every GET with kBody and keeps what it was sent.
class TlsServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        httplib::Headers headers;
    };

    explicit TlsServer(ServerCertificate certificate)
        : m_lib(privateCa().certificate(certificate).c_str(), privateCa().key(certificate).c_str()) {
        m_lib.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back({request.method, request.path, request.headers});
            }
            response.set_content(kBody, "text/plain");
        });
        // One request per connection: a kept-alive connection would hold the
        // server's stop for its whole keep-alive time-out.
        m_lib.set_keep_alive_max_count(1);
        m_server.emplace(m_lib);
    }

    int port() const { return m_server->port(); }
    std::string url(const std::string& host, const std::string& path) const {
        return "https://" + host + ":" + std::to_string(port()) + path;
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    httplib::SSLServer m_lib;
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::optional<test::LibServer> m_server;  // last: stops before the rest goes
};

// What either function gave, side by side: the body, and the status code
// (object request) or the status text (API request).
struct Outcome {
    text::Text body;
    text::Text status;
};

enum class Function { Object, Api };

struct FunctionCase {
    Function function;
    const char* name;
    Headers defaultHeaders;  // sent when the caller gives none; "{url}" is the address requested
    text::Text okStatus;
    text::Text refusedStatus;
};

const FunctionCase kFunctions[] = {
    {Function::Object,
     "Object",
     {{"Accept", "*/*"},
      {"Referer", "{url}"},
      {"Accept-Language", "zh-cn"},
      {"User-Agent", "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}},
     "200",
     "0"},
    {Function::Api,
     "Api",
     {{"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
      {"Accept", "text/html, application/xhtml+xml, */*"},
      {"Accept-Encoding", "gbk, GB2312"},
      {"Accept-Language", "zh-cn"},
      {"Cache-Control", "no-cache"}},
     "200 OK",
     "711 发送请求失败!"},
};

void PrintTo(const FunctionCase& c, std::ostream* os) {
    *os << c.name;
}

Outcome call(Function function, const std::string& url, const text::Text& proxy = {}) {
    if (function == Function::Object) {
        int status = -1;
        const auto body = httpObjectRequest(url, {.statusCode = &status, .proxy = proxy, .timeoutSeconds = 5});
        return {text::Text(body.begin(), body.end()), std::to_string(status)};
    }
    text::Text statusText;
    text::Text body = httpApiRequest(url, {.proxy = proxy, .timeoutSeconds = 5, .statusText = &statusText});
    return {std::move(body), statusText};
}

// The same GET one layer down, where a failure keeps libcurl's reason: the
// request object under httpObjectRequest, the handles under httpApiRequest.
CallResult sendBeneath(Function function, const TlsServer& server) {
    if (function == Function::Object) {
        RequestObject object;
        object.setTimeouts(5000, 5000, 5000, 5000);
        object.open("GET", server.url("127.0.0.1", "/"));
        return object.send(text::Text());
    }
    api::Session session;
    api::Connection connection;
    api::Request request;
    if (auto r = session.open(api::AccessType::NoProxy, {}); !r) {
        return r;
    }
    session.setTimeouts(5000, 5000, 5000, 5000);
    if (auto r = connection.connect(session, "127.0.0.1", server.port()); !r) {
        return r;
    }
    if (auto r = request.open(connection, "GET", "/", /*secure=*/true); !r) {
        return r;
    }
    return request.sendRequest({});
}

// "Object_Expired": the function's name and the other parameter's.
template <typename Other>
std::string caseName(const testing::TestParamInfo<std::tuple<FunctionCase, Other>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Where a request goes: the host name in its address, and whether it takes a
// CONNECT tunnel through a proxy.
struct Route {
    const char* name;
    std::string host;
    bool viaProxy;
};

const Route kRoutes[] = {
    {"Address", "127.0.0.1", false},
    {"Name", "localhost", false},
    {"AddressViaProxy", "127.0.0.1", true},
    {"NameViaProxy", "localhost", true},
};

class HttpsExchange : public testing::TestWithParam<std::tuple<FunctionCase, Route>> {};

TEST_P(HttpsExchange, GetWithTheDefaultHeadersGivesBodyAndStatus) {
    if (!test::insidePrivateCa()) {
        return test::rerunInPrivateCa();
    }
    const auto& [function, route] = GetParam();
    TlsServer server(ServerCertificate::Loopback);
    test::RawServer proxy(test::connectTunnel());
    const std::string url = server.url(route.host, "/tls/page?q=1");
    const text::Text proxyName = route.viaProxy ? "127.0.0.1:" + std::to_string(proxy.port()) : "";

    const Outcome outcome = call(function.function, url, proxyName);

    EXPECT_EQ(outcome.body, kBody);
    EXPECT_EQ(outcome.status, function.okStatus);
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/tls/page");
    Headers expected = function.defaultHeaders;
    expected.emplace_back("Host", route.host + ":" + std::to_string(server.port()));
    for (auto& [name, value] : expected) {
        if (value == "{url}") {
            value = url;
        }
        const auto found = seen[0].headers.find(name);
        EXPECT_TRUE(found != seen[0].headers.end() && found->second == value) << "header " << name << ": " << value;
    }
    if (route.viaProxy) {
        ASSERT_EQ(proxy.requests().size(), 1U);
        EXPECT_EQ(test::requestLineOf(proxy.requests()[0]),
                  "CONNECT " + route.host + ":" + std::to_string(server.port()) + " HTTP/1.1");
    } else {
        EXPECT_TRUE(proxy.requests().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpsExchange, testing::Combine(testing::ValuesIn(kFunctions), testing::ValuesIn(kRoutes)),
                         caseName<Route>);

// Certificates that must not be accepted, with libcurl's reason for each.
struct Refusal {
    const char* name;
    ServerCertificate certificate;
    const char* reason;
};

const Refusal kRefusals[] = {
    {"OtherHostName", ServerCertificate::OtherHost,
     "no alternative certificate subject name matches target host name '127.0.0.1'"},
    {"Expired", ServerCertificate::Expired, "SSL certificate problem: certificate has expired"},
    {"SelfSigned", ServerCertificate::SelfSigned, "SSL certificate problem: self-signed certificate"},
};

class RefusedCertificate : public testing::TestWithParam<std::tuple<FunctionCase, Refusal>> {};

TEST_P(RefusedCertificate, EndsTheExchangeBeforeTheRequestGoesOut) {
    if (!test::insidePrivateCa()) {
        return test::rerunInPrivateCa();
    }
    const auto& [function, refusal] = GetParam();
    TlsServer server(refusal.certificate);

    const Outcome outcome = call(function.function, server.url("127.0.0.1", "/"));
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.status, function.refusedStatus);

    const CallResult beneath = sendBeneath(function.function, server);
    EXPECT_EQ(beneath.code, ErrorCode::ConnectFailed);
    EXPECT_NE(beneath.message.find(refusal.reason), std::string::npos) << beneath.message;
    EXPECT_TRUE(server.seen().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedCertificate,
                         testing::Combine(testing::ValuesIn(kFunctions), testing::ValuesIn(kRefusals)),
                         caseName<Refusal>);

}  // namespace
}  // namespace trevolan::http
