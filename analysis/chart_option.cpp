#include "analysis/chart_option.h"

#include "analysis/json_writer.h"

#include <array>
#include <string>

#include "script/json_tree.h"
#include "text/number_text.h"

namespace trevolan::analysis {
namespace {

Text timesHundred(const Text& cell) {
    return text::numberToText(text::textToNumber(cell) * 100.0);
}

Text cellOf(const std::vector<Text>& row, int column) {
    const auto at = static_cast<std::size_t>(column);
    return at < row.size() ? row[at] : Text();
}

}  // namespace

Text jsonArrayOfTexts(const std::vector<Text>& texts) {
    Text out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out += jsonString(texts[i]);
    }
    out.push_back(']');
    return out;
}

Text buildChartOption(const Rows& dayRows) {
    script::JsonTree tree;

    std::vector<Text> categories;
    std::array<std::vector<Text>, kMetrics.size()> series;
    for (const auto& row : dayRows) {
        categories.push_back(cellOf(row, kColumnDate));
        for (std::size_t k = 0; k < series.size(); ++k) {
            const Text cell = cellOf(row, countColumn(k));
            series[k].push_back(kMetrics[k].chartTimesHundred ? timesHundred(cell) : cell);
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
