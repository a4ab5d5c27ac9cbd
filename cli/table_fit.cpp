#include "cli/table_fit.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <numeric>
#include <system_error>

#include "text/display_width.h"
#include "text/terminal_text.h"

namespace trevolan::cli {

std::optional<int> tableColumns(std::optional<std::string_view> columnsVariable, std::optional<int> terminalColumns) {
    if (columnsVariable && !columnsVariable->empty() &&
        columnsVariable->find_first_not_of("0123456789") == std::string_view::npos) {
        int columns = 0;
        const auto [end, error] =
            std::from_chars(columnsVariable->data(), columnsVariable->data() + columnsVariable->size(), columns);
        if (error == std::errc() && columns >= 1 && columns <= kMostColumns) {
            return columns;
        }
    }
    if (terminalColumns && *terminalColumns >= 1) {
        return std::min(*terminalColumns, kMostColumns);
    }
    return std::nullopt;
}

std::optional<int> tableColumnsOf(int fd) {
    const char* variable = std::getenv("COLUMNS");
    std::optional<int> terminal;
    winsize size{};
    if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        terminal = size.ws_col;
    }
    return tableColumns(variable != nullptr ? std::optional<std::string_view>(variable) : std::nullopt, terminal);
}

namespace {

int widestLine(std::string_view lines) {
    int widest = 0;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        widest = std::max(widest, text::displayWidth(lines.substr(0, end)));
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    return widest;
}

}  // namespace

Text fittedTable(const analysis::Rows& rows, const TableFit& fit) {
    Text whole = analysis::alignedTable(rows);
    if (!fit.width || widestLine(whole) <= *fit.width) {
        return whole;
    }
    analysis::Rows kept;
    kept.reserve(rows.size());
    for (const auto& row : rows) {
        auto& cells = kept.emplace_back();
        for (const std::size_t column : fit.kept) {
            cells.push_back(column < row.size() ? row[column] : Text());
        }
    }
    const auto cutAt = fit.cut ? std::find(fit.kept.begin(), fit.kept.end(), *fit.cut) : fit.kept.end();
    if (cutAt == fit.kept.end()) {
        return analysis::alignedTable(kept);
    }
    const auto cut = static_cast<std::size_t>(cutAt - fit.kept.begin());
    // Each column as wide as alignedTable shows it; the cut one gets what the
    // others and the two spaces between columns leave.
    std::vector<int> widths(fit.kept.size(), 0);
    for (const auto& row : kept) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], text::displayWidth(text::terminalText(row[c], analysis::kTableCellWidth)));
        }
    }
    const int others = std::accumulate(widths.begin(), widths.end(), 0) - widths[cut] +
                       2 * (static_cast<int>(widths.size()) - 1);
    const int room = std::clamp(*fit.width - others, std::min(kLeastCutWidth, widths[cut]), widths[cut]);
    for (auto& row : kept) {
        row[cut] = text::terminalText(row[cut], room);
    }
    return analysis::alignedTable(kept);
}

}  // namespace trevolan::cli
