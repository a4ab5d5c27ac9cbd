// The chart option and page from days of any texts: days are cut at "\n",
// the date and the counts at "\t". The option stands inside a script element, so the part of
// the page that holds it never closes that element or opens a comment.
#include <cstddef>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/day.h"
#include "fuzz/fuzz_input.h"
#include "text/letter_case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trevolan;
    std::vector<analysis::Day> days;
    const std::string_view input = fuzz::asText(data, size);
    for (const text::Text& line : fuzz::pieces(input, '\n', 64)) {
        if (!line.empty()) {
            const std::vector<text::Text> cells = fuzz::pieces(line, '\t', 1 + analysis::kMetrics.size());
            std::array<text::Text, analysis::kMetrics.size()> counts;
            for (std::size_t i = 0; i < counts.size() && i + 1 < cells.size(); ++i) {
                counts[i] = cells[i + 1];
            }
            days.push_back(analysis::makeDay(cells.empty() ? text::Text() : cells[0], counts));
        }
    }
    const text::Text option = analysis::optionForScript(analysis::buildChartOption(days));
    TREVOLAN_FUZZ_CHECK(text::findIgnoringCase(option, "</script") == text::Text::npos);
    TREVOLAN_FUZZ_CHECK(option.find("<!--") == text::Text::npos);
    const text::Text snippet = analysis::buildChartSnippet("1311px", "304px", option);
    TREVOLAN_FUZZ_CHECK(snippet.find(option) != text::Text::npos);
    const text::Text page = analysis::buildChartPage(snippet);
    TREVOLAN_FUZZ_CHECK(page.find(option) != text::Text::npos);
    return 0;
}
