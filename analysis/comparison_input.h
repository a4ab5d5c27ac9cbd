#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "analysis/metrics.h"
#include "text/text_types.h"

namespace trevolan::analysis {

// The videos a comparison puts on one chart: as many as a legend can tell apart.
inline constexpr std::size_t kLeastCompared = 2;
inline constexpr std::size_t kMostCompared = 8;

using text::Text;

// One day of a compared video.
struct ComparedDay {
    // "YYYY-MM-DD" where the date is recognisable, otherwise the date as
    // received; days of different videos with the same key are the same day.
    Text dateKey;
    Text date;                                 // as received, for display
    std::array<Text, kMetrics.size()> counts;  // as the API gave them, in kMetrics order
};

// One video of a comparison: its days in date order (recognisable dates by
// date first, then the others).
struct ComparedVideo {
    Text id;
    Text title;
    std::vector<ComparedDay> days;
};

using ComparisonInput = std::vector<ComparedVideo>;

}  // namespace trevolan::analysis
