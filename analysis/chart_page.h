#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "analysis/chart_option.h"
#include "analysis/day.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

struct BrowserSize {
    int width = 0;
    int height = 0;
};

// The size of the window's chart browser, which the chart page is drawn for;
// trevolan-cli's chart pages have it too.
inline constexpr BrowserSize kChartSize{1311, 304};

// The minified ECharts browser build, carried inside the program.
std::string_view chartScriptText();

struct ChartSnippetSetup {
    // The title the page takes once ECharts has drawn the option (its
    // "finished" event, after any animation); the title stays when not given.
    std::optional<std::string_view> drawnTitle;
};

// The chart's div and the script that draws it: ECharts with no theme on a
// canvas, sized width × height (texts such as "1311px"), showing the option.
Text buildChartSnippet(std::string_view width, std::string_view height, std::string_view option,
                       const ChartSnippetSetup& setup = {});

// The complete, self-contained UTF-8 page around a filled snippet: the chart
// script in its head, no scroll bars, the snippet as its body.
Text buildChartPage(std::string_view body);

// The option JSON made safe to stand inside a script element: every "<" is
// written as the JSON escape \u003c, so no text in it can close the element.
Text optionForScript(std::string_view optionJson);

// The whole chart page of the days (buildChartOption), drawn at the size.
Text trendChartPage(std::span<const Day> days, BrowserSize size, const TrendChartChoice& choice = {});

// The chart page of a week of made-up figures, drawn out of sight. Given to
// the chart browser as soon as it exists, it has the engine compile and run
// the chart library, bars and all, once at the address every chart page uses,
// so that the first analysis's chart costs what later ones cost, while the
// browser still looks blank.
Text hiddenChartPage(BrowserSize size);

}  // namespace trevolan::analysis
