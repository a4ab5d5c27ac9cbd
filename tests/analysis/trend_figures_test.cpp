#include "analysis/trend_figures.h"

#include <gtest/gtest.h>

#include <limits>

namespace trevolan::analysis {
namespace {

TEST(RateTextTest, ThreeDecimalsHalvesAwayFromZero) {
    struct Case {
        std::string_view count;
        std::string_view plays;
        std::string_view expected;
    };
    const Case cases[] = {
        {"250", "10000", "2.5"},
        {"3", "7", "42.857"},
        {"1", "1", "100"},
        {"2", "3", "66.667"},
        {"1", "8", "12.5"},
        {"1", "16", "6.25"},
        {"1", "1600", "0.063"},  // 0.0625 rounds up, not to even
        {"1", "3", "33.333"},
        {"0", "5", "0"},
        {"", "5", "0"},  // a missing count reads as 0
        {"7", "0", ""},  // no plays: no rate
        {"7", "", ""},
        {"7", "0.0000001", ""},  // not above 1e-7
        {"1", "0.0000002", "500000000"},
        {"-1", "8", "-12.5"},
        {"12345678901234", "3", "4.115226300411e+14"},  // large rates take the exponent form
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rateText(c.count, c.plays), c.expected) << c.count << "/" << c.plays;
    }
}

TEST(RoundRateTest, HalvesJustBelowHalfStillRoundUp) {
    // 1.0005 is stored as 1.000499999999999989...; the 1e-12 nudge carries it up.
    EXPECT_DOUBLE_EQ(roundRate(1.0005), 1.001);
    EXPECT_DOUBLE_EQ(roundRate(-1.0005), -1.001);
    EXPECT_DOUBLE_EQ(roundRate(1.00049), 1.0);
}

TEST(TotalsTest, AddsWholePartsIn64BitsWithoutWrapping) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t total;
        std::string_view count;
        std::int64_t expected;
    };
    const Case cases[] = {
        {0, "12", 12},
        {5, "2.9", 7},    // whole part of the sum
        {0, "-2.9", -2},  // truncated toward zero
        {5, "-2.9", 2},   // 2.1
        {-5, "2.9", -2},  // -2.1
        {1, "", 1},
        {2147483647, "1", 2147483648},  // past 32 bits, no wrap
        {0, "4294967296", 4294967296},
        {0, "4294967297", 4294967297},
        {0, "6000000000", 6000000000},
        {-2147483647 - 1, "-1", -2147483649},
        {9007199254740993, "1", 9007199254740994},  // past 2^53: no digit lost
        {3, "9007199254740993", 9007199254740996},  // nor in the count (through a double: ...995)
        {0, "-9007199254740993", -9007199254740993},
        {-3, "-9007199254740993", -9007199254740996},
        {1, "9223372036854775806", kMax},
        {0, "9223372036854775807", kMax},
        {-1, "-9223372036854775807", kMin},
        {0, "-9223372036854775808", kMin},
        {kMax, "-9223372036854775808", -1},
        {kMin, "9223372036854775807", -1},
        {kMax, "9223372036854775807", kMax},  // past 2^63: held at the end
        {kMin, "-2", kMin},
        {0, "9223372036854775808", kMax},  // a count past 64 bits, as a number
        {5, "007", 12},
        {kMax, "1", kMax},                          // the range's ends hold
        {kMin, "-1", kMin},
        {0, "1e300", kMax},
        {0, "-1e300", kMin},
        {0, "1e400", 0},  // no finite number: no total
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addToTotal(c.total, c.count), c.expected) << c.total << " + " << c.count;
    }
}

TEST(TotalsTest, TextUsesTwoSpaceSeparators) {
    EXPECT_EQ(totalsText({}), "总播放:0  总点赞:0  总评论:0  总关注:0  总下载:0  总分享:0");
    EXPECT_EQ(totalsText({.plays = -5, .likes = 1, .comments = 2, .follows = 3, .downloads = 4, .shares = 2147483647}),
              "总播放:-5  总点赞:1  总评论:2  总关注:3  总下载:4  总分享:2147483647");
    EXPECT_EQ(totalsText({.plays = 2147493654, .likes = 12345678901234}),
              "总播放:2147493654  总点赞:12345678901234  总评论:0  总关注:0  总下载:0  总分享:0");
}

}  // namespace
}  // namespace trevolan::analysis
