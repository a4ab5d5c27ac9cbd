#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/day.h"
#include "analysis/metrics.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// One column of the statistics grid.
struct GridColumn {
    enum class Kind { Date, Count, Rate };
    Kind kind = Kind::Date;
    std::size_t metric = 0;  // counts and rates: the metric's place in kMetrics
    std::string_view header;
    std::string_view jsonName;  // its member in a JSON row
};

// The grid's columns: the date, the six counts in list order, then a rate for
// each count that has one, in the same order.
inline constexpr std::size_t kGridColumnCount = [] {
    std::size_t columns = 1 + kMetrics.size();
    for (const Metric& metric : kMetrics) {
        columns += metric.rateName.empty() ? 0U : 1U;
    }
    return columns;
}();

inline constexpr std::array<GridColumn, kGridColumnCount> kGridColumns = [] {
    std::array<GridColumn, kGridColumnCount> columns{};
    std::size_t at = 0;
    columns[at++] = {GridColumn::Kind::Date, 0, kDateName, kDateJsonName};
    for (std::size_t m = 0; m < kMetrics.size(); ++m) {
        columns[at++] = {GridColumn::Kind::Count, m, kMetrics[m].name, kMetrics[m].jsonName};
    }
    for (std::size_t m = 0; m < kMetrics.size(); ++m) {
        if (!kMetrics[m].rateName.empty()) {
            columns[at++] = {GridColumn::Kind::Rate, m, kMetrics[m].rateName, kMetrics[m].rateJsonName};
        }
    }
    return columns;
}();

// The grid's column titles, in column order.
std::vector<Text> gridHeaders();

// What the grid shows of a day in a column: the date and the counts as
// received, a rate as the analysis computes it (empty for a day without plays,
// which has no rate to show).
Text gridCell(const Day& day, const GridColumn& column);

// The grid row of a day, kGridColumnCount cells.
std::vector<Text> gridCells(const Day& day);

// The number a column of a day sorts by: a count's whole value, a rate; none
// for the date and for a count that is no whole number.
std::optional<double> gridNumber(const Day& day, const GridColumn& column);

}  // namespace trevolan::analysis
