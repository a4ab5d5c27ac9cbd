#pragma once

#include <cstddef>
#include <vector>

#include "analysis/day.h"
#include "text/text_types.h"

namespace trevolan::analysis {

// The videos a comparison puts on one chart: as many as a legend can tell apart.
inline constexpr std::size_t kLeastCompared = 2;
inline constexpr std::size_t kMostCompared = 8;

using text::Text;

// One video of a comparison: its days in the order of their keys (calendar
// days by date first, then the others).
struct ComparedVideo {
    Text id;
    Text title;
    std::vector<Day> days;
};

using ComparisonInput = std::vector<ComparedVideo>;

}  // namespace trevolan::analysis
