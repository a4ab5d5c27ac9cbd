#include "analysis/chart_page.h"

#include <array>
#include <string>
#include <vector>

#include "analysis/chart_option.h"
#include "analysis/json_writer.h"
#include "analysis/metrics.h"
#include "resources/chartPageTemplate.h"
#include "resources/chartScriptText.h"
#include "resources/chartSnippetTemplate.h"
#include "text/markers.h"

namespace trevolan::analysis {
namespace {

using text::replaceAll;

// The page and the chart's snippet are templates carried from resources/pages/;
// each "%…%" in them is a placeholder filled here.
constexpr std::string_view kBodyPlaceholder = "%主体代码%";
constexpr std::string_view kOptionPlaceholder = "%配置信息%";
// The script's name for the chart object.
constexpr std::string_view kChartObject = "myChart";

// The page around its body, split at the body's place. The fixed placeholders
// are filled once per process; the page is then the head, the body and the tail.
// Filling them before the body goes in also means that no text of the body is
// ever taken for a placeholder.
struct PageFrame {
    Text head;
    Text tail;
};

const PageFrame& pageFrame() {
    static const PageFrame frame = [] {
        Text page = replaceAll(resources::chartPageTemplate(), "%CSS代码%",
                               "body{\r\n\toverflow-x:hidden;\r\n\toverflow-y: hidden;\r\n}");
        page = replaceAll(page, "%编码%", "utf-8");
        page = replaceAll(page, "%Echart代码%", chartScriptText());
        const std::size_t at = page.find(kBodyPlaceholder);
        return PageFrame{page.substr(0, at), page.substr(at + kBodyPlaceholder.size())};
    }();
    return frame;
}

}  // namespace

std::string_view chartScriptText() {
    return resources::chartScriptText();
}

Text buildChartSnippet(std::string_view width, std::string_view height, std::string_view option,
                       const ChartSnippetSetup& setup) {
    Text snippet = replaceAll(resources::chartSnippetTemplate(), "%主题名%", "null");
    snippet = replaceAll(snippet, "%class名称%", "");
    snippet = replaceAll(snippet, "%渲染器%", "canvas");
    snippet = replaceAll(snippet, "%高度%", height);
    snippet = replaceAll(snippet, "%宽度%", width);
    snippet = replaceAll(snippet, "%折线图div名称%", "container1");
    snippet = replaceAll(snippet, "%折线图对象名称%", kChartObject);
    snippet = replaceAll(snippet, "%是否要显示loading%", "");
    // The option goes in last, so that nothing in it is taken for a placeholder.
    Text shown(option);
    if (setup.drawnTitle) {
        // The listener goes on before the option: setOption draws at once, and
        // says "finished" before it returns when nothing animates.
        const Text title = optionForScript(jsonString(*setup.drawnTitle));
        shown = "(function (option) {\r\n\t\t" + Text(kChartObject) + ".on('finished', function () {\r\n" +
                "\t\t\tdocument.title = " + title + ";\r\n\t\t});\r\n\t\treturn option;\r\n\t})(" + shown + ")";
    }
    const std::size_t at = snippet.find(kOptionPlaceholder);
    snippet.replace(at, kOptionPlaceholder.size(), shown);
    return snippet;
}

Text buildChartPage(std::string_view body) {
    const PageFrame& frame = pageFrame();
    Text page;
    page.reserve(frame.head.size() + body.size() + frame.tail.size());
    page.append(frame.head).append(body).append(frame.tail);
    return page;
}

Text optionForScript(std::string_view optionJson) {
    return replaceAll(optionJson, "<", "\\u003c");
}

namespace {

Text trendChartSnippet(std::span<const Day> days, BrowserSize size, const TrendChartChoice& choice = {}) {
    const Text option = optionForScript(buildChartOption(days, choice));
    return buildChartSnippet(std::to_string(size.width) + "px", std::to_string(size.height) + "px", option);
}

}  // namespace

Text trendChartPage(std::span<const Day> days, BrowserSize size, const TrendChartChoice& choice) {
    return buildChartPage(trendChartSnippet(days, size, choice));
}

Text hiddenChartPage(BrowserSize size) {
    std::vector<Day> week;
    for (std::size_t day = 1; day <= 7; ++day) {
        std::array<Text, kMetrics.size()> counts;
        for (std::size_t metric = 0; metric < kMetrics.size(); ++metric) {
            counts[metric] = std::to_string(day * (metric + 1));
        }
        week.push_back(makeDay("2024-01-0" + std::to_string(day), counts));
    }
    // Laid out and drawn like any chart, but not shown.
    return buildChartPage("<div style=\"visibility:hidden\">" + trendChartSnippet(week, size) + "</div>");
}

}  // namespace trevolan::analysis
