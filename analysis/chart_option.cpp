#include "analysis/chart_option.h"

#include <algorithm>
#include <array>
#include <chrono>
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

// The category of a day missing from the days, written as the day before it
// was: YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD.
Text gapCategory(CalendarDate day, std::string_view dayBefore) {
    Text written = formatDate(day);
    if (dayBefore.size() == 8) {
        std::erase(written, '-');
    } else if (dayBefore.size() > 4 && dayBefore[4] == '/') {
        std::replace(written.begin(), written.end(), '-', '/');
    }
    return written;
}

// How many days are missing between the dated days that follow one another.
std::size_t missingDays(std::span<const Day> days) {
    std::size_t missing = 0;
    for (std::size_t i = 1; i < days.size(); ++i) {
        const auto* before = std::get_if<CalendarDate>(&days[i - 1].key);
        const auto* after = std::get_if<CalendarDate>(&days[i].key);
        if (before != nullptr && after != nullptr && *after > *before) {
            missing += static_cast<std::size_t>((*after - *before).count() - 1);
        }
    }
    return missing;
}

}  // namespace

Text jsonArrayOfTexts(const std::vector<Text>& texts) {
    return JsonWriter().strings(texts).take();
}

Text buildChartOption(std::span<const Day> days, const TrendChartChoice& choice) {
    script::JsonTree tree;

    const bool fillGaps = choice.calendarGaps.value_or(false) && missingDays(days) <= kMostGapCategories;
    std::vector<Text> categories;
    std::array<std::vector<Text>, kMetrics.size()> series;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const Day& day = days[i];
        const auto* before = i > 0 ? std::get_if<CalendarDate>(&days[i - 1].key) : nullptr;
        const auto* after = std::get_if<CalendarDate>(&day.key);
        if (fillGaps && before != nullptr && after != nullptr) {
            for (CalendarDate missing = *before + std::chrono::days(1); missing < *after;
                 missing += std::chrono::days(1)) {
                categories.push_back(gapCategory(missing, days[i - 1].date));
                for (auto& values : series) {
                    values.push_back("-");  // ECharts' empty value: no bar
                }
            }
        }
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
