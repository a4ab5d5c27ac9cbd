// The webhook against loopback servers: the body as Python's json reads it,
// servers that refuse, hold or fail, addresses that are refused before any
// request, and the robot's key (the URL's path and query) never in the line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "notify/webhook.h"
#include "tests/http/loopback_server.h"
#include "tests/http/private_ca.h"
#include "tests/http/tls_server.h"
#include "tests/notify/python_json.h"

namespace trevolan::notify {
namespace {

using namespace std::chrono_literals;
namespace httptest = trevolan::http::test;

// The path and query of every webhook here: what a robot's key looks like.
const std::string kSecretPath = "/cgi-bin/webhook/send?key=SECRET-0f3a";

constexpr std::chrono::milliseconds kShortTimeout = 1500ms;

// The line names neither the path nor the key.
void expectNoSecret(const DeliveryResult& result) {
    EXPECT_EQ(result.line.find("SECRET"), std::string::npos) << result.line;
    EXPECT_EQ(result.line.find("webhook/send"), std::string::npos) << result.line;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

const std::string kOk = httptest::httpResponse("200 OK", {"Content-Type: application/json"},
                                               R"({"errcode":0,"errmsg":"ok"})");

TEST(UrlHost, HostAlone) {
    struct Case {
        const char* url;
        const char* host;
    };
    const Case cases[] = {
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=SECRET", "qyapi.weixin.qq.com"},
        {"https://user:password@example.com:8443/hook#part", "example.com"},
        {"http://127.0.0.1:8080/x?key=SECRET", "127.0.0.1"},
        {"http://[::1]:8080/x", "[::1]"},
        {"HTTPS://Open.Feishu.CN/open-apis/bot/v2/hook/SECRET", "Open.Feishu.CN"},
        {"qyapi.weixin.qq.com/cgi-bin/webhook/send?key=SECRET", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    }
}

struct MessageCase {
    const char* name;
    WebhookMessage message;
    std::string content;  // the text's content as the server reads it
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

const MessageCase kMessages[] = {
    {"Chinese",
     {"《春天里的第一场雨》播放激增", "2026-12-16 播放 1,234,567，是前 7 天中位数的 12.5 倍"},
     "《春天里的第一场雨》播放激增\n2026-12-16 播放 1,234,567，是前 7 天中位数的 12.5 倍"},
    {"QuotesBackslashesControls",
     {R"(标题 "引号" \ 反斜杠)", std::string("制表\t回车\r换行\n响铃\x07 转义\x1b[31m", 41)},
     std::string(R"(标题 "引号" \ 反斜杠)") + "\n" + std::string("制表\t回车\r换行\n响铃\x07 转义\x1b[31m", 41)},
    {"NotUtf8", {"T\xff", "播\xe6\x94"}, "T\uFFFD\n播\uFFFD"},
    {"Empty", {"", ""}, "\n"},
    // Cut to what robots take, between two characters (3 bytes each here):
    // "标题\n" is 7 bytes, 663 × "播" 1989, and "…" 3.
    {"LongerThanARobotTakes", {"标题", repeated("播", 700)}, "标题\n" + repeated("播", 663) + "…"},
};

class WebhookBody : public testing::TestWithParam<MessageCase> {};

// Over plain HTTP to loopback: one POST of JSON to the URL's path and query,
// which Python reads back as {"msgtype":"text","text":{"content":…}}.
TEST_P(WebhookBody, PythonReadsWhatWasSent) {
    const MessageCase& c = GetParam();
    httptest::RawServer server(httptest::RawServer::reply(kOk));

    const DeliveryResult result = postWebhook(server.url(kSecretPath), c.message, {.timeout = 10s});

    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    EXPECT_EQ(result.line, "提醒已发往 Webhook（127.0.0.1）");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(httptest::requestLineOf(requests[0]), "POST " + kSecretPath + " HTTP/1.1");
    const auto headers = httptest::headerLinesOf(requests[0]);
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Content-Type: application/json; charset=utf-8"),
              headers.end());
    const auto body = test::pythonWebhookBody(httptest::bodyOf(requests[0]));
    ASSERT_TRUE(body) << httptest::bodyOf(requests[0]);
    EXPECT_EQ(body->keys, "msgtype,text");
    EXPECT_EQ(body->msgtype, "text");
    EXPECT_EQ(body->content, c.content);
    EXPECT_EQ(webhookBody(c.message), httptest::bodyOf(requests[0]));
}

INSTANTIATE_TEST_SUITE_P(Messages, WebhookBody, testing::ValuesIn(kMessages),
                         [](const auto& param) { return std::string(param.param.name); });

const WebhookMessage kMessage{"《春天》里程碑", "累计播放突破 100万"};

// Servers that do not take the alert: it stays undelivered, the call ends
// (a server that holds is cut off at the time-out), the key is never shown.
TEST(Webhook, ServerThatRefusesTheConnection) {
    httptest::ClosedPort closed;
    const DeliveryResult result = postWebhook(
        "http://127.0.0.1:" + std::to_string(closed.port()) + kSecretPath, kMessage, {.timeout = kShortTimeout});
    EXPECT_EQ(result.status, DeliveryStatus::Failed) << result.line;
    EXPECT_EQ(result.line, "Webhook（127.0.0.1）拒绝连接，提醒留待下次发送");
    expectNoSecret(result);
}

TEST(Webhook, ServerThatHolds) {
    httptest::RawServer server([](httptest::RawServer& self, int, const std::string&) { self.waitForStop(); });
    const DeliveryResult result = postWebhook(server.url(kSecretPath), kMessage, {.timeout = kShortTimeout});
    EXPECT_EQ(result.status, DeliveryStatus::Failed) << result.line;
    EXPECT_EQ(result.line, "Webhook（127.0.0.1）没有及时回应，提醒留待下次发送");
    expectNoSecret(result);
    EXPECT_EQ(server.requests().size(), 1U);
}

// Delivered on any 2xx answer, undelivered on any other.
TEST(Webhook, AnswerStatus) {
    struct Case {
        const char* status;
        DeliveryStatus expected;
        const char* line;
    };
    const Case cases[] = {
        {"200 OK", DeliveryStatus::Delivered, "提醒已发往 Webhook（127.0.0.1）"},
        {"204 No Content", DeliveryStatus::Delivered, "提醒已发往 Webhook（127.0.0.1）"},
        {"299 Odd", DeliveryStatus::Delivered, "提醒已发往 Webhook（127.0.0.1）"},
        {"300 Multiple Choices", DeliveryStatus::Failed, "Webhook（127.0.0.1）回答 HTTP 300，提醒留待下次发送"},
        {"404 Not Found", DeliveryStatus::Failed, "Webhook（127.0.0.1）回答 HTTP 404，提醒留待下次发送"},
        {"500 Internal Server Error", DeliveryStatus::Failed, "Webhook（127.0.0.1）回答 HTTP 500，提醒留待下次发送"},
    };
    for (const Case& c : cases) {
        httptest::RawServer server(httptest::RawServer::reply(httptest::httpResponse(c.status, {}, "")));
        const DeliveryResult result = postWebhook(server.url(kSecretPath), kMessage, {.timeout = 10s});
        EXPECT_EQ(result.status, c.expected) << c.status;
        EXPECT_EQ(result.line, c.line);
        expectNoSecret(result);
    }
}

// A 2xx whose body breaks off is no answer to rely on: tried again next time.
TEST(Webhook, AnswerCutOff) {
    httptest::RawServer server(httptest::RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"errcode\""));
    const DeliveryResult result = postWebhook(server.url(kSecretPath), kMessage, {.timeout = 10s});
    EXPECT_EQ(result.status, DeliveryStatus::Failed) << result.line;
    EXPECT_EQ(result.line, "Webhook（127.0.0.1）的回答不完整，提醒留待下次发送");
}

// A redirect is not followed: the alert goes nowhere that was not checked.
TEST(Webhook, RedirectIsNotFollowed) {
    httptest::RawServer elsewhere(httptest::RawServer::reply(kOk));
    httptest::RawServer server(httptest::RawServer::reply(
        httptest::httpResponse("307 Temporary Redirect", {"Location: " + elsewhere.url(kSecretPath)}, "")));

    const DeliveryResult result = postWebhook(server.url(kSecretPath), kMessage, {.timeout = 10s});

    EXPECT_EQ(result.status, DeliveryStatus::Failed) << result.line;
    EXPECT_EQ(result.line, "Webhook（127.0.0.1）回答 HTTP 307，提醒留待下次发送");
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Addresses that are never used: anything but https://, except http:// to
// this machine. Nothing is sent (a loopback server stands ready on each port).
TEST(Webhook, RefusedAddresses) {
    httptest::RawServer server(httptest::RawServer::reply(kOk));
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string url;
        const char* line;
    };
    const Case cases[] = {
        {"http://qyapi.weixin.qq.com" + kSecretPath,
         "Webhook（qyapi.weixin.qq.com）只接受 https:// 地址（本机地址也可用 http://），提醒未发送"},
        {"http://127.0.0.2:" + port + kSecretPath,
         "Webhook（127.0.0.2）只接受 https:// 地址（本机地址也可用 http://），提醒未发送"},
        {"ftp://127.0.0.1:" + port + kSecretPath,
         "Webhook（127.0.0.1）只接受 https:// 地址（本机地址也可用 http://），提醒未发送"},
        {"127.0.0.1:" + port + kSecretPath, "Webhook 地址无法识别，提醒未发送"},
        {"", "Webhook 地址无法识别，提醒未发送"},
    };
    for (const Case& c : cases) {
        const DeliveryResult result = postWebhook(c.url, kMessage, {.timeout = kShortTimeout});
        EXPECT_EQ(result.status, DeliveryStatus::Refused) << c.url;
        EXPECT_EQ(result.line, c.line) << c.url;
        expectNoSecret(result);
    }
    EXPECT_TRUE(server.requests().empty());
}

// The loopback names other than 127.0.0.1 may use http:// too.
TEST(Webhook, LoopbackNamesOverHttp) {
    httptest::RawServer server(httptest::RawServer::reply(kOk));
    const DeliveryResult result = postWebhook(
        "http://localhost:" + std::to_string(server.port()) + kSecretPath, kMessage, {.timeout = 10s});
    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    EXPECT_EQ(result.line, "提醒已发往 Webhook（localhost）");

    // Allowed, so tried: nothing listens on ::1 here, and the attempt fails
    // instead of being refused.
    httptest::ClosedPort closed;
    const DeliveryResult v6 = postWebhook("http://[::1]:" + std::to_string(closed.port()) + kSecretPath, kMessage,
                                          {.timeout = kShortTimeout});
    EXPECT_EQ(v6.status, DeliveryStatus::Failed) << v6.line;
    expectNoSecret(v6);
}

// Over HTTPS with a certificate of a CA that libcurl trusts (in a private
// mount namespace): delivered and read back; a 500 and a certificate for
// another host leave it undelivered.
TEST(WebhookOverHttps, DeliveredAndReadBack) {
    if (!httptest::insidePrivateCa()) {
        return httptest::rerunInPrivateCa();
    }
    httptest::TlsServer server(httptest::privateCa(), httptest::ServerCertificate::Loopback);
    server.post(".*", [](httplib::Response& response) { response.set_content("{\"errcode\":0}", "application/json"); });
    server.start();

    const DeliveryResult result =
        postWebhook(server.url("localhost", kSecretPath), kMessages[0].message, {.timeout = 10s});

    EXPECT_EQ(result.status, DeliveryStatus::Delivered) << result.line;
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].method, "POST");
    const auto body = test::pythonWebhookBody(seen[0].body);
    ASSERT_TRUE(body) << seen[0].body;
    EXPECT_EQ(body->msgtype, "text");
    EXPECT_EQ(body->content, kMessages[0].content);
}

TEST(WebhookOverHttps, NotTaken) {
    if (!httptest::insidePrivateCa()) {
        return httptest::rerunInPrivateCa();
    }
    struct Case {
        httptest::ServerCertificate certificate;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {httptest::ServerCertificate::Loopback, 500, "Webhook（127.0.0.1）回答 HTTP 500，提醒留待下次发送"},
        {httptest::ServerCertificate::OtherHost, 200, "与 Webhook（127.0.0.1）的加密连接失败，提醒留待下次发送"},
        {httptest::ServerCertificate::SelfSigned, 200, "与 Webhook（127.0.0.1）的加密连接失败，提醒留待下次发送"},
    };
    for (const Case& c : cases) {
        httptest::TlsServer server(httptest::privateCa(), c.certificate);
        server.post(".*", [status = c.status](httplib::Response& response) {
            response.status = status;
            response.set_content("{}", "application/json");
        });
        server.start();
        const DeliveryResult result =
            postWebhook(server.url("127.0.0.1", kSecretPath), kMessage, {.timeout = kShortTimeout});
        EXPECT_EQ(result.status, DeliveryStatus::Failed) << c.line;
        EXPECT_EQ(result.line, c.line);
        expectNoSecret(result);
    }
}

}  // namespace
}  // namespace trevolan::notify
