#include "analysis/comparison_chart.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/dates.h"
#include "analysis/json_writer.h"
#include "text/display_width.h"

namespace trevolan::analysis {
namespace {

using std::chrono::sys_days;

ComparisonAlignment alignByCalendar(const ComparisonInput& videos) {
    std::optional<sys_days> first;
    std::optional<sys_days> last;
    std::set<Text> others;
    for (const ComparedVideo& video : videos) {
        for (const Day& day : video.days) {
            if (const auto* date = std::get_if<CalendarDate>(&day.key)) {
                first = first ? std::min(*first, *date) : *date;
                last = last ? std::max(*last, *date) : *date;
            } else {
                others.insert(std::get<Text>(day.key));
            }
        }
    }
    ComparisonAlignment alignment;
    std::map<DayKey, std::size_t> categoryOf;
    if (first) {
        // Every date between the first and the last, so that the axis keeps
        // the calendar's spacing where no video has a day.
        for (sys_days day = *first; day <= *last; day += std::chrono::days{1}) {
            categoryOf.emplace(day, alignment.categories.size());
            alignment.categories.push_back(formatDate(day));
        }
    }
    for (const Text& key : others) {
        categoryOf.emplace(key, alignment.categories.size());
        alignment.categories.push_back(key);
    }
    for (const ComparedVideo& video : videos) {
        auto& row = alignment.dayAt.emplace_back(alignment.categories.size());
        for (std::size_t i = 0; i < video.days.size(); ++i) {
            row[categoryOf.at(video.days[i].key)] = i;
        }
    }
    return alignment;
}

ComparisonAlignment alignByDaysSinceFirst(const ComparisonInput& videos) {
    ComparisonAlignment alignment;
    std::vector<std::vector<std::size_t>> offsets;
    std::size_t span = 0;
    for (const ComparedVideo& video : videos) {
        auto& own = offsets.emplace_back();
        const CalendarDate* firstDate = video.days.empty() ? nullptr : std::get_if<CalendarDate>(&video.days.front().key);
        for (std::size_t i = 0; i < video.days.size(); ++i) {
            std::size_t offset = i == 0 ? 0 : own.back() + 1;
            if (const auto* date = std::get_if<CalendarDate>(&video.days[i].key); date && firstDate && i > 0) {
                const auto distance = (*date - *firstDate).count();
                offset = std::max(offset, static_cast<std::size_t>(std::max<decltype(distance)>(distance, 0)));
            }
            own.push_back(offset);
            span = std::max(span, offset + 1);
        }
    }
    for (std::size_t n = 0; n < span; ++n) {
        alignment.categories.push_back(std::to_string(n));
    }
    for (const auto& own : offsets) {
        auto& row = alignment.dayAt.emplace_back(span);
        for (std::size_t i = 0; i < own.size(); ++i) {
            row[own[i]] = i;
        }
    }
    return alignment;
}

bool isLayoutSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

Text collapsedSpaces(std::string_view title) {
    Text out;
    bool pendingSpace = false;
    for (const char c : title) {
        if (isLayoutSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

ComparisonAlignment alignComparison(const ComparisonInput& videos, ComparisonAxis axis) {
    return axis == ComparisonAxis::DaysSinceFirst ? alignByDaysSinceFirst(videos) : alignByCalendar(videos);
}

Text cutTitle(std::string_view title, int maxWidth) {
    return text::cutToWidth(collapsedSpaces(title), maxWidth);
}

std::vector<Text> legendNames(const ComparisonInput& videos) {
    std::vector<Text> names;
    std::set<Text> taken;
    for (const ComparedVideo& video : videos) {
        const Text cut = cutTitle(video.title);
        Text name = cut.empty() ? video.id : cut;
        if (taken.contains(name)) {
            name = cut.empty() ? video.id : cut + " (" + video.id + ")";
        }
        for (int n = 2; taken.contains(name); ++n) {
            name = (cut.empty() ? video.id : cut + " (" + video.id + ")") + " #" + std::to_string(n);
        }
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

Text tooltipHtml(std::string_view text) {
    Text out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '{':
            out += "&#123;";
            break;
        case '}':
            out += "&#125;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

Text buildComparisonOption(const ComparisonInput& videos, const ComparisonChoice& choice) {
    const std::size_t asked = choice.metric.value_or(kPlays);
    const std::size_t count = asked < kMetrics.size() ? asked : kPlays;
    const ComparisonAxis axis = choice.axis.value_or(ComparisonAxis::CalendarDay);
    const ComparisonAlignment alignment = alignComparison(videos, axis);
    const std::vector<Text> names = legendNames(videos);

    JsonWriter json;
    json.beginObject();
    json.key("title").beginObject().key("text").string("每日" + Text(kMetrics[count].name)).endObject();
    json.key("tooltip").beginObject().key("trigger").string("axis").endObject();
    json.key("legend").beginObject().key("type").string("scroll").key("bottom").integer(5);
    json.key("data").beginArray();
    for (std::size_t v = 0; v < videos.size(); ++v) {
        // The legend's own tooltip would show its name as HTML; the whole
        // title goes in as escaped text instead.
        const ComparedVideo& video = videos[v];
        const Text full = video.title.empty() ? video.id : video.title;
        json.beginObject().key("name").string(names[v]);
        json.key("tooltip").beginObject().key("show").boolean(true).key("formatter").string(tooltipHtml(full));
        json.endObject().endObject();
    }
    json.endArray().endObject();
    json.key("grid").beginObject().key("left").integer(70).key("right").integer(90);
    json.key("top").integer(50).key("bottom").integer(60).endObject();
    json.key("xAxis").beginObject().key("type").string("category");
    json.key("name").string(axis == ComparisonAxis::DaysSinceFirst ? "距首日天数" : "日期");
    json.key("boundaryGap").boolean(false).key("data").strings(alignment.categories).endObject();
    json.key("yAxis").beginObject().key("type").string("value").endObject();
    json.key("series").beginArray();
    for (std::size_t v = 0; v < videos.size(); ++v) {
        const ComparedVideo& video = videos[v];
        std::vector<Text> values;
        for (const auto& at : alignment.dayAt[v]) {
            const Text* value = at ? &video.days[*at].count(count).given : nullptr;
            values.push_back(value != nullptr && !value->empty() ? *value : "-");
        }
        json.beginObject().key("name").string(names[v]).key("type").string("line");
        json.key("symbol").string("circle").key("symbolSize").integer(6).key("data").strings(values).endObject();
    }
    json.endArray().endObject();
    return json.take();
}

Text buildComparisonPage(const ComparisonInput& videos, const ComparisonChoice& choice, BrowserSize size) {
    return buildChartPage(buildChartSnippet(std::to_string(size.width) + "px", std::to_string(size.height) + "px",
                                            optionForScript(buildComparisonOption(videos, choice))));
}

}  // namespace trevolan::analysis
