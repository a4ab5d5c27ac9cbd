#include "analysis/grid_cells.h"

#include "analysis/trend_figures.h"

namespace trevolan::analysis {

std::vector<Text> gridHeaders() {
    std::vector<Text> headers;
    for (const GridColumn& column : kGridColumns) {
        headers.emplace_back(column.header);
    }
    return headers;
}

Text gridCell(const Day& day, const GridColumn& column) {
    switch (column.kind) {
    case GridColumn::Kind::Date:
        return day.date;
    case GridColumn::Kind::Count:
        return day.count(column.metric).given;
    case GridColumn::Kind::Rate:
        return rateText(day.count(column.metric).given, day.plays().given);
    }
    return {};
}

std::vector<Text> gridCells(const Day& day) {
    std::vector<Text> cells;
    cells.reserve(kGridColumns.size());
    for (const GridColumn& column : kGridColumns) {
        cells.push_back(gridCell(day, column));
    }
    return cells;
}

std::optional<double> gridNumber(const Day& day, const GridColumn& column) {
    switch (column.kind) {
    case GridColumn::Kind::Date:
        return std::nullopt;
    case GridColumn::Kind::Count:
        if (const auto value = day.count(column.metric).value) {
            return static_cast<double>(*value);
        }
        return std::nullopt;
    case GridColumn::Kind::Rate:
        return rateOf(day.count(column.metric).given, day.plays().given);
    }
    return std::nullopt;
}

}  // namespace trevolan::analysis
