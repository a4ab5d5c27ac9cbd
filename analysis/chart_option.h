#pragma once

#include <vector>

#include "analysis/grid_model.h"

namespace trevolan::analysis {

// "[" the texts, each as a JSON string, separated by "," "]"; "[]" for none.
// Quotes, backslashes and control characters are escaped, so a grid text can
// never leave its string.
Text jsonArrayOfTexts(const std::vector<Text>& texts);

// The option of the trend chart, as compact JSON: one category per grid row,
// six bar series (plays as in the grid, every other count × 100), a legend of
// the six names and an axis tooltip.
Text buildChartOption(const GridModel& grid);

}  // namespace trevolan::analysis
