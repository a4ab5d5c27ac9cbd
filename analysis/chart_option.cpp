#include "analysis/chart_option.h"

#include <array>
#include <string>

#include "analysis/json_writer.h"
#include "analysis/metrics.h"
#include "script/json_tree.h"
#include "text/number_text.h"

namespace trevolan::analysis {
namespace {

// A count as the chart shows it beside the plays: its text read as a
// number, times 100, written as a rate is.
Text timesHundred(const Text& given) {
    return text::numberToText(text::textToNumber(given) * 100.0);
}

}  // namespace

Text jsonArrayOfTexts(const std::vector<Text>& texts) {
    return JsonWriter().strings(texts).take();
}

Text buildChartOption(std::span<const Day> days) {
    script::JsonTree tree;

    std::vector<Text> categories;
    std::array<std::vector<Text>, kMetrics.size()> series;
    for (const Day& day : days) {
        categories.push_back(day.date);
        for (std::size_t k = 0; k < series.size(); ++k) {
            const Text& given = day.count(k).given;
            series[k].push_back(kMetrics[k].chartTimesHundred ? timesHundred(given) : given);
        }
    }

    tree.parse("{}");
    tree.set("title.text", {.text = "为方便对比 除播放量外 其它数值均放大了100倍"});
    tree.set("title.subtext", {.text = ""});
    tree.set("xAxis.data", {.json = jsonArrayOfTexts(categories)});
    tree.set("yAxis.type", {.text = "value"});
    for (std::size_t k = 0; k < series.size(); ++k) {
        const Text element = "series[" + std::to_string(k) + "]";
        tree.push("series", {.raw = "{}"});
        tree.set(element + ".name", {.text = Text(kMetrics[k].name)});
        tree.set(element + ".type", {.text = "bar"});
        tree.set(element + ".smooth", {.boolean = true});
        tree.set(element + ".data", {.json = jsonArrayOfTexts(series[k])});
    }
    const int names = tree.length("series");
    for (int i = 0; i < names; ++i) {
        tree.push("legend.data", {.textList = tree.textAt("series[" + std::to_string(i) + "].name")});
    }
    tree.set("tooltip.trigger", {.text = "axis"});
    return tree.toJson();
}

}  // namespace trevolan::analysis
