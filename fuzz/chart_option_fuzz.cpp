// The chart option and page from a grid of any texts: rows are cut at "\n",
// cells at "\t". The option stands inside a script element, so the part of
// the page that holds it never closes that element or opens a comment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/grid_model.h"
#include "fuzz/fuzz_input.h"
#include "text/letter_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trevolan;
    analysis::GridModel grid;
    analysis::resetGrid(grid);
    const std::string_view input = fuzz::asText(data, size);
    for (const text::Text& line : fuzz::pieces(input, '\n', 64)) {
        if (line.empty()) {
            continue;
        }
        const int row = grid.gridRowCount();
        grid.appendRow();
        const auto cells = fuzz::pieces(line, '\t', static_cast<std::size_t>(grid.gridColumnCount()));
        for (int column = 0; column < grid.gridColumnCount(); ++column) {
            grid.setCell(row, column, cells[static_cast<std::size_t>(column)]);
        }
    }
    const text::Text option = analysis::optionForScript(analysis::buildChartOption(grid));
    TREVOLAN_FUZZ_CHECK(text::findIgnoringCase(option, "</script") == text::Text::npos);
    TREVOLAN_FUZZ_CHECK(option.find("<!--") == text::Text::npos);
    const text::Text snippet = analysis::buildChartSnippet("1311px", "304px", option);
    TREVOLAN_FUZZ_CHECK(snippet.find(option) != text::Text::npos);
    const text::Text page = analysis::buildChartPage(snippet);
    TREVOLAN_FUZZ_CHECK(page.find(option) != text::Text::npos);
    return 0;
}
