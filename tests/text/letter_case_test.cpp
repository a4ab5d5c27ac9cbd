#include "text/letter_case.h"

#include <gtest/gtest.h>

namespace trevolan::text {
namespace {

TEST(CaseInsensitiveTest, FindAndRemove) {
    EXPECT_EQ(removeIgnoringCase("Cookie: a=1; COOKIE:b=2", "cookie:"), " a=1; b=2");
    EXPECT_EQ(removeIgnoringCase("abc", ""), "abc");
    EXPECT_EQ(findIgnoringCase("xxACCEPT:", "accept:"), 2U);
}

TEST(CaseInsensitiveTest, StartsWith) {
    EXPECT_TRUE(startsWithIgnoringCase("HTTPS://v.douyin.com/", "https://"));
    EXPECT_TRUE(startsWithIgnoringCase("http://", "HTTP://"));
    EXPECT_FALSE(startsWithIgnoringCase("http:", "http://"));
    EXPECT_FALSE(startsWithIgnoringCase(" http://", "http://"));
}

}  // namespace
}  // namespace trevolan::text
