#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/figures_export.h"
#include "text/text_types.h"

namespace trevolan::cli {

using text::Text;

// The columns a table on standard output is fitted to: COLUMNS when it is a
// whole number from 1 to kMostColumns, else the terminal's width when
// standard output is one (`terminalColumns`, from TIOCGWINSZ); none without
// either, as for a pipe or a file that scripts read: they get the whole table.
inline constexpr int kMostColumns = 10000;
std::optional<int> tableColumns(std::optional<std::string_view> columnsVariable, std::optional<int> terminalColumns);

// tableColumns of this process: its COLUMNS, and the width of the terminal
// that `fd` is, when it is one.
std::optional<int> tableColumnsOf(int fd);

// How a table meets a width.
struct TableFit {
    std::optional<int> width;  // none: the whole table, however wide
    // The columns shown when the whole table is wider than `width`, in the
    // table's order: the essential ones.
    std::vector<std::size_t> kept;
    // The one of them cut to the room the others leave (a title), down to
    // kLeastCutWidth; none: none is cut.
    std::optional<std::size_t> cut;
};

inline constexpr int kLeastCutWidth = 12;

// The rows as analysis::alignedTable lays them out: whole when every line of
// that fits the width, else only the kept columns, the cut one's cells cut by
// display width with "…" so that the lines fit (they may not when even
// kLeastCutWidth columns are more than is left).
Text fittedTable(const analysis::Rows& rows, const TableFit& fit);

}  // namespace trevolan::cli
