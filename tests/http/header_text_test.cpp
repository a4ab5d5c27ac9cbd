#include "http/header_text.h"

#include <gtest/gtest.h>

namespace trevolan::http {
namespace {

struct TextCase {
    std::string_view input;
    std::string_view expected;
};

TEST(CapitalizeTest, First) {
    const TextCase cases[] = {
        {"", ""}, {"abc", "Abc"}, {"aBC", "ABC"}, {"Abc", "Abc"}, {" a", " a"}, {"中a", "中a"}, {"1a", "1a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capitalizeFirst(c.input), c.expected) << c.input;
    }
}

TEST(CapitalizeTest, HeaderNames) {
    const TextCase cases[] = {
        {"user-agent: x", "User-Agent: x"},
        {"X-REQUESTED-WITH: y", "X-REQUESTED-WITH: y"},
        {"cache-control:no-cache", "Cache-Control:no-cache"},
        {"\r\nAccept: */*\r\nreferer: a", "Accept: */*\r\nReferer: a"},
        {"nocolon\r\nx-y-z: 1\r\n", "X-Y-Z: 1"},
        {"nocolon", ""},
        {"", ""},
        {"a--b: v-w: z", "A--B: v-w: z"},  // only the name changes; values stay
        {"accept:  spaced\tvalue", "Accept:  spaced\tvalue"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capitalizeHeaderNames(c.input), c.expected) << c.input;
    }
}

TEST(CookieTest, CollectSetCookies) {
    const TextCase cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nset-cookie: b=2\r\nSet-Cookie: c=3\r\n", "a=1; c=3"},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", ""},
        {"Set-Cookie: sid=xyz; HttpOnly; Secure\r\nSet-Cookie: lang=zh", "sid=xyz; lang=zh"},
        {"Set-Cookie:a=1", ""},  // the name must be followed by ": "
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collectSetCookies(c.input), c.expected) << c.input;
    }
}

TEST(CookieTest, MergeRewritesBothArguments) {
    struct Case {
        std::string_view sent;
        std::string_view received;
        std::string_view merged;
        std::string_view receivedAfter;
    };
    const Case cases[] = {
        {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3; c=4"},
        {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"x=1;", "", "x=1", ""},
        {"  a=1  ", "  ", "a=1", ""},
        {"", "", "", ""},
        {"", "a=1;", "a=1", "a=1; "},
        {"a=1; a=2", "", "a=1", ""},  // a sent name twice: the first stays
        {"a=1; b=2", "a=1", "a=1; b=2", "a=1"},
        {"k=v=w", "k=x", "k=x", "k=x"},
    };
    for (const auto& c : cases) {
        Text sent(c.sent);
        Text received(c.received);
        const Text result = mergeCookieText(sent, received);
        EXPECT_EQ(result, c.merged) << c.sent << " + " << c.received;
        EXPECT_EQ(sent, c.merged);
        EXPECT_EQ(received, c.receivedAfter);
    }
}

TEST(CookieTest, ListHelpers) {
    EXPECT_EQ(cookieName(" a =1"), "a");
    EXPECT_EQ(cookieName("flag"), "flag");
    EXPECT_EQ(cookieName("=1"), "");
    EXPECT_TRUE(hasCookieNamed({"a=1", "b=2"}, "b"));
    EXPECT_FALSE(hasCookieNamed({"a=1", "b=2"}, "B"));
}

}  // namespace
}  // namespace trevolan::http
