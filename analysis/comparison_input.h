#pragma once

#include <vector>

#include "analysis/day.h"
#include "text/text_types.h"

namespace trevolan::analysis {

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
