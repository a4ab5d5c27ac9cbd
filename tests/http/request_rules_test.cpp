#include "http/request_rules.h"

#include <gtest/gtest.h>

#include "http/api_handles.h"
#include "http/page_charset.h"

namespace trevolan::http {
namespace {

TEST(RequestRulesTest, TokensAndLineBreaks) {
    EXPECT_TRUE(isToken("X-Requested-With"));
    EXPECT_TRUE(isToken("GET"));
    for (std::string_view bad : {"", "A B", "A:", "A\r\nB", "中"}) {
        EXPECT_FALSE(isToken(bad)) << bad;
    }
    EXPECT_FALSE(hasLineBreak("value: with colon"));
    for (std::string_view bad : {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\0b", 3)}) {
        EXPECT_TRUE(hasLineBreak(bad));
    }
}

TEST(RequestRulesTest, ProxyAddresses) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://proxy.lan:3128/", "http://proxy.lan:3128"},
        {"proxy.lan", "http://proxy.lan"},
        {"[::1]:8080", "http://[::1]:8080"},
        {"socks5://h:1", std::nullopt},  // only HTTP proxies
        {"h:0", std::nullopt},
        {"h:99999", std::nullopt},
        {"h:x", std::nullopt},
        {"", std::nullopt},
        {"a b:1", std::nullopt},
    };
    for (const auto& [server, expected] : cases) {
        EXPECT_EQ(proxyUrl(server), expected) << server;
    }
}

struct CrackCase {
    std::string_view url;
    bool ok;
    bool secure;
    std::string_view host;
    int port;
    std::string_view path;
    std::string_view extra;
};

TEST(CrackUrlTest, Parts) {
    const CrackCase cases[] = {
        {"http://a.b", true, false, "a.b", 80, "", ""},
        {"HTTPS://a.b/p/q?x=1&y=2#frag", true, true, "a.b", 443, "/p/q", "?x=1&y=2"},
        {"http://u:pw@127.0.0.1:8080?x", true, false, "127.0.0.1", 8080, "", "?x"},
        {"http://[::1]:81/", true, false, "[::1]", 81, "/", ""},
        {"http://h:0/", true, false, "h", 0, "/", ""},         // refused when connecting, not here
        {"http://h/a b", true, false, "h", 80, "/a b", ""},    // refused when opening the request
        {"ftp://h/", false, false, "", 0, "", ""},
        {"h/no-scheme", false, false, "", 0, "", ""},
        {"http:///path", false, false, "", 0, "", ""},
        {"http://h:port/", false, false, "", 0, "", ""},
        {"http://h:70000/", false, false, "", 0, "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = api::crackUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.ok) << c.url;
        if (parts) {
            EXPECT_EQ(parts->secure, c.secure) << c.url;
            EXPECT_EQ(parts->host, c.host) << c.url;
            EXPECT_EQ(parts->port, c.port) << c.url;
            EXPECT_EQ(parts->path, c.path) << c.url;
            EXPECT_EQ(parts->extra, c.extra) << c.url;
        }
    }
}

TEST(PageCharsetTest, DeclaredInMetaWithinFirst1024Bytes) {
    const std::pair<std::string, std::string_view> cases[] = {
        {R"(<html><META http-equiv="Content-Type" content="text/html; charset=GB2312">)", "GB2312"},
        {R"(<meta charset="utf-8">)", "utf-8"},
        {R"(<meta charset=big5 />)", "big5"},
        {"<p>charset=gbk</p>", ""},  // not in a meta tag
        {std::string(1020, ' ') + R"(<meta charset="gbk">)", ""},  // beyond the first 1024 bytes
        {"", ""},
    };
    for (const auto& [page, charset] : cases) {
        EXPECT_EQ(declaredCharset(page), charset) << page;
    }
}

TEST(PageCharsetTest, Decoding) {
    const auto block = [](std::string_view s) { return text::ByteBlock(s.begin(), s.end()); };
    EXPECT_EQ(decodePage(block("\xD6\xD0\xCE\xC4"), "GBK"), "中文");
    EXPECT_EQ(decodePage(block("\xD6\xD0\xCE\xC4"), "gb2312"), "中文");
    EXPECT_EQ(decodePage(block("\xA4\xA4\xA4\xE5"), "big5"), "中文");
    EXPECT_EQ(decodePage(block("\xE4\xB8\xAD\xFF"), "UTF-8"), "中\xFF");  // the local code page: unchanged
    EXPECT_EQ(decodePage(block("a\xD6"), "gbk"), "a\xEF\xBF\xBD");       // a cut character becomes U+FFFD
    EXPECT_EQ(decodePage(block("abc"), "no-such-charset"), std::nullopt);
}

}  // namespace
}  // namespace trevolan::http
