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
        {"a--b: v-w: z", "A--B: v-w: z"},       // only the name changes; values stay
        {"accept:  spaced\tvalue", "Accept:  spaced\tvalue"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capitalizeHeaderNames(c.input), c.expected) << c.input;
    }
}

TEST(MarkerTest, BeforeAndAfter) {
    EXPECT_EQ(textBefore("Set-Cookie: a=1", ": "), "Set-Cookie");
    EXPECT_EQ(textBefore("no marker", ": "), "");
    EXPECT_EQ(textBefore(": x", ": "), "");
    EXPECT_EQ(textAfter("Connection: Connection: close", "Connection: "), "close");
    EXPECT_EQ(textAfter("abc", "x"), "");
    EXPECT_EQ(textAfter("abc", "c"), "");
}

TEST(MarkerTest, Between) {
    struct Case {
        std::string_view text;
        std::string_view start;
        std::string_view end;
        std::string_view expected;
    };
    const Case cases[] = {
        {"<a href=\"u\">", "<a href=\"", "\"", "u"},
        {"<a href=\"u\">", "<a href=#引号", "#引号", "u"},
        {"<a href=\"u", "<a href=\"", "\"", ""},  // no end marker behind the start
        {"<b>", "<a href=\"", "\"", ""},          // no start marker
        {"[]", "[", "]", ""},                     // end marker follows at once
        {"x=1;y=2;", "y=", ";", "2"},             // end searched behind the start only
        {"a;b=1", "b=", ";", ""},
        {"价格：100元，运费：5元", "运费：", "元", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textBetween(c.text, c.start, c.end), c.expected) << c.text;
    }
}

// In UTF-8 a marker that is a byte sequence of a character's tail must not match
// inside that character: "中" is E4 B8 AD, "文" is E6 96 87.
TEST(MarkerTest, NeverMatchesInsideAMultiByteCharacter) {
    const std::string text = "中文\xAD" "x";  // a stray continuation byte after 文
    EXPECT_EQ(findMarker("中文", "\xB8\xAD"), std::string::npos);
    EXPECT_EQ(findMarker("中文", "\xAD"), std::string::npos);
    EXPECT_EQ(textBefore("中文", "\xE6\x96"), "");  // the head of 文 alone is not a match
    EXPECT_EQ(textAfter("中文中", "\xB8\xAD"), "");
    EXPECT_EQ(textBetween("中a文", "中", "文"), "a");
    EXPECT_EQ(textBefore("标题：中文", "："), "标题");
    EXPECT_EQ(findLastMarker("文a文", "文"), 4u);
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
        {"a=1; a=2", "", "a=1", ""},            // a sent name twice: the first stays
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
    EXPECT_EQ(uniqueItems("a=1; b=2; a=1", "; "), "a=1; b=2");
    EXPECT_EQ(uniqueItems("a=1; a=2", "; "), "a=1; a=2");
    EXPECT_EQ(uniqueItems("", "; "), "");
    EXPECT_EQ(indexOfItem({"x", "y", "y"}, "y"), 2);
    EXPECT_EQ(indexOfItem({"x"}, "z"), -1);
    EXPECT_EQ(indexOfItem({}, ""), -1);
}

TEST(CaseInsensitiveTest, FindAndRemove) {
    EXPECT_EQ(removeIgnoringCase("Cookie: a=1; COOKIE:b=2", "cookie:"), " a=1; b=2");
    EXPECT_EQ(removeIgnoringCase("abc", ""), "abc");
    EXPECT_EQ(findIgnoringCase("xxACCEPT:", "accept:"), 2U);
}

TEST(SplitTextTest, TrailingSeparatorOpensNoItem) {
    EXPECT_EQ(splitText("", ", "), std::vector<Text>{});
    EXPECT_EQ(splitText("a, b, ", ", "), (std::vector<Text>{"a", "b"}));
    EXPECT_EQ(splitText("a, , b", ", "), (std::vector<Text>{"a", "", "b"}));
    EXPECT_EQ(splitText(", a", ", "), (std::vector<Text>{"", "a"}));
}

}  // namespace
}  // namespace trevolan::http
