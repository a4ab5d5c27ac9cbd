#include "text/trim.h"

#include <gtest/gtest.h>

namespace trevolan::text {
namespace {

TEST(TrimSpacesTest, RemovesAsciiAndFullWidthSpacesOnly) {
    struct Case {
        std::string_view input;
        std::string_view expected;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {"\xE3\x80\x80 a\xE3\x80\x80", "a"},
        {"\ta\n", "\ta\n"},            // tabs and line breaks stay
        {"\xE3\x80 a", "\xE3\x80 a"},  // a cut-off full-width space is not one
        {" 中文 ", "中文"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimSpaces(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace trevolan::text
