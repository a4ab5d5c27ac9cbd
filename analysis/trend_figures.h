#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// A rate in percent brought to three decimals, halves away from zero. 1e-12 is
// added to the scaled value before its fraction is compared with 0.5, so that a
// half that the floating-point division leaves just below .5 still rounds up.
double roundRate(double rate);

// A count per plays in percent, rounded (roundRate); none when there are no
// plays (plays not above 1e-7). Both are read from their texts as the API gave them.
std::optional<double> rateOf(std::string_view countText, std::string_view playsText);

// The rate cell text of a count per plays, or empty when there are no plays.
Text rateText(std::string_view countText, std::string_view playsText);

// Adds a count read from its text to a 64-bit total: a whole decimal count
// (countOf) as the integer it is, every digit kept; any other as a number,
// the whole part (toward zero) of the sum. A sum beyond the 64-bit range
// (past 2^63 - 1 or below -2^63) stays at that end of it; a count that is no
// finite number gives 0.
std::int64_t addToTotal(std::int64_t total, std::string_view countText);

// The sums of a period's counts. 64 bits, because the videos worth analysing
// are those whose plays add up past 2^31.
struct TrendTotals {
    std::int64_t plays = 0;
    std::int64_t likes = 0;
    std::int64_t comments = 0;
    std::int64_t follows = 0;
    std::int64_t downloads = 0;
    std::int64_t shares = 0;
};

// "总播放:…  总点赞:…  总评论:…  总关注:…  总下载:…  总分享:…": each count's
// total name and total (kMetrics), two spaces apart.
Text totalsText(const TrendTotals& totals);

}  // namespace trevolan::analysis
