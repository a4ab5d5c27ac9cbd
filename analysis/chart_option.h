#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/day.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// "[" the texts, each as a JSON string, separated by "," "]"; "[]" for none.
// Quotes, backslashes and control characters are escaped, so a grid text can
// never leave its string.
Text jsonArrayOfTexts(const std::vector<Text>& texts);

struct TrendChartChoice {
    // Days missing between two dated days get categories of their own, with
    // empty bars, so that a gap in the stored days shows as one (a span of
    // more than kMostGapCategories days is drawn closed up): false.
    std::optional<bool> calendarGaps;
};

// The most categories the days missing in a chart's gaps add.
inline constexpr std::size_t kMostGapCategories = 3660;

// The option of the trend chart, as compact JSON: one category per day, six
// bar series (kMetrics: plays as the API gave them, every other count read as
// a number × 100), a legend of the six names and an axis tooltip.
Text buildChartOption(std::span<const Day> days, const TrendChartChoice& choice = {});

}  // namespace trevolan::analysis
