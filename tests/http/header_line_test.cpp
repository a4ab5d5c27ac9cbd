#include "http/header_line.h"

#include <gtest/gtest.h>

#include "http/api_request.h"
#include "http/object_request.h"

namespace trevolan::http {
namespace {

struct LineCase {
    std::string_view line;
    std::string_view name;
    std::string_view value;
};

TEST(HeaderLineTest, NameAndValue) {
    const LineCase cases[] = {
        {"Accept: */*", "Accept", "*/*"},
        {"  Referer :  http://a.b:8080/c?d=e  ", "Referer", "http://a.b:8080/c?d=e"},  // value keeps its colons
        {"x:", "x", ""},
        {":v", "", "v"},
        {"no colon", "", ""},
        {"", "", ""},
        {"\xE3\x80\x80" "A\xE3\x80\x80: \xE3\x80\x80" "b", "A", "b"},  // full-width spaces are trimmed
        {"A:\tb\t", "A", "\tb\t"},                                      // tabs are not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headerLineName(c.line), c.name) << c.line;
        EXPECT_EQ(headerLineValue(c.line), c.value) << c.line;
    }
}

TEST(HeaderLineTest, Base64) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
        {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"user:pa ss", "dXNlcjpwYSBzcw=="},
        {std::string_view("\0\xff\xfe", 3), "AP/+"},  // zero bytes and the last two alphabet characters
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(base64Encode(bytes), expected);
        EXPECT_EQ(base64Encode(text::ByteBlock(bytes.begin(), bytes.end())), expected);
    }
}

TEST(HeaderLineTest, HeaderValueTakesFirstLineBeginningWithName) {
    const std::string_view headers = "Content-Type: a\r\nConnection: keep-alive\r\nConnection: close";
    EXPECT_EQ(headerValue(headers, "Connection"), "keep-alive");
    EXPECT_EQ(headerValue(headers, "Content"), "");  // the line begins with it, but "Content: " is not in it
    EXPECT_EQ(headerValue(headers, "connection"), "");
    EXPECT_EQ(headerValue(headers, "Missing"), "");
}

TEST(HeaderLineTest, MethodNames) {
    const std::pair<int, std::string_view> cases[] = {
        {0, "GET"},     {1, "POST"},   {2, "HEAD"},  {3, "PUT"}, {4, "OPTIONS"},
        {5, "DELETE"},  {6, "TRACE"},  {7, "CONNECT"}, {8, "GET"}, {-1, "GET"},
    };
    for (const auto& [number, name] : cases) {
        EXPECT_EQ(methodName(number), name) << number;
    }
}

TEST(Utf16TextTest, RoundTrip) {
    EXPECT_TRUE(textToUtf16("").empty());
    const text::ByteBlock ab = textToUtf16("a中");
    EXPECT_EQ(ab, (text::ByteBlock{'a', 0, 0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(utf16ToText(ab), "a中");
    EXPECT_EQ(utf16ToText(text::ByteBlock{'x', 0, 0, 0, 'y', 0}), "x");  // up to the terminator
}

}  // namespace
}  // namespace trevolan::http
