#include "text/letter_case.h"

#include <gtest/gtest.h>

namespace trevolan::text {
namespace {

TEST(CaseInsensitiveTest, FindAndRemove) {
    EXPECT_EQ(removeIgnoringCase("Cookie: a=1; COOKIE:b=2", "cookie:"), " a=1; b=2");
    EXPECT_EQ(removeIgnoringCase("abc", ""), "abc");
    EXPECT_EQ(findIgnoringCase("xxACCEPT:", "accept:"), 2U);
}

}  // namespace
}  // namespace trevolan::text
