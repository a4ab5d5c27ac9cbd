#include "analysis/comparison_chart.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/dates.h"
#include "analysis/file_names.h"
#include "analysis/json_writer.h"
#include "resources/comparisonChartScript.h"
#include "text/display_width.h"
#include "text/number_text.h"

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

// ECharts' legend: 25 px icons with the text 5 px after them, 10 px between
// entries and between rows, 5 px of padding; here 10 px from the chart's sides
// and 5 px from its bottom. Its 12 px text is reckoned at 7 px a column, which
// no Latin or Chinese text of the default fonts passes.
constexpr int kLegendIcon = 25;
constexpr int kLegendTextGap = 5;
constexpr int kLegendGap = 10;
constexpr int kLegendPadding = 5;
constexpr int kLegendSide = 10;
constexpr int kLegendBottom = 5;
constexpr int kLegendColumn = 7;
constexpr int kLegendRowHeight = 24;
// Below the axis labels when the legend is hidden.
constexpr int kGridBottom = 20;

// The whole title as one line, for the table that names the lines.
Text fullTitle(const ComparedVideo& video) {
    const Text title = collapsedSpaces(video.title);
    return title.empty() ? video.id : title;
}

}  // namespace

ComparisonAlignment alignComparison(const ComparisonInput& videos, ComparisonAxis axis) {
    return axis == ComparisonAxis::DaysSinceFirst ? alignByDaysSinceFirst(videos) : alignByCalendar(videos);
}

Text cutTitle(std::string_view title, int maxWidth) {
    return text::cutToWidth(collapsedSpaces(title), maxWidth);
}

namespace {

// The fewest of an id's last characters that name it beside a shared title.
constexpr std::size_t kLeastIdEnd = 4;

// The last `length` characters of an id, or all of it; never from inside a
// UTF-8 character.
std::string_view idEnd(std::string_view id, std::size_t length) {
    if (id.size() <= length) {
        return id;
    }
    std::size_t from = id.size() - length;
    while (from > 0 && (static_cast<unsigned char>(id[from]) & 0xC0) == 0x80) {
        --from;
    }
    return id.substr(from);
}

}  // namespace

std::vector<Text> withIdEnds(std::vector<Text> shown, const ComparisonInput& videos) {
    std::map<Text, std::vector<std::size_t>> sharing;
    for (std::size_t v = 0; v < shown.size() && v < videos.size(); ++v) {
        if (!shown[v].empty()) {
            sharing[shown[v]].push_back(v);
        }
    }
    for (const auto& [title, group] : sharing) {
        if (group.size() < 2) {
            continue;
        }
        std::size_t longest = 0;
        for (const std::size_t v : group) {
            longest = std::max(longest, videos[v].id.size());
        }
        std::size_t length = kLeastIdEnd;
        for (; length < longest; ++length) {
            std::set<std::string_view> ends;
            for (const std::size_t v : group) {
                ends.insert(idEnd(videos[v].id, length));
            }
            if (ends.size() == group.size()) {
                break;
            }
        }
        for (const std::size_t v : group) {
            const std::string_view end = idEnd(videos[v].id, length);
            shown[v] += (end.size() == videos[v].id.size() ? " (" : " (…") + Text(end) + ")";
        }
    }
    return shown;
}

std::vector<Text> legendNames(const ComparisonInput& videos) {
    std::vector<Text> cuts;
    for (const ComparedVideo& video : videos) {
        Text cut = cutTitle(video.title);
        cuts.push_back(cut.empty() ? video.id : std::move(cut));
    }
    std::vector<Text> names = withIdEnds(cuts, videos);
    std::set<Text> taken;
    for (std::size_t v = 0; v < names.size(); ++v) {
        // Only a title that reads like another's name with its id's end, or
        // the same id twice, is still taken.
        if (taken.contains(names[v]) && cuts[v] != videos[v].id) {
            names[v] = cuts[v] + " (" + videos[v].id + ")";
        }
        const Text base = names[v];
        for (int n = 2; taken.contains(names[v]); ++n) {
            names[v] = base + " #" + std::to_string(n);
        }
        taken.insert(names[v]);
    }
    return names;
}

std::vector<Text> wholeTitles(const ComparisonInput& videos) {
    std::vector<Text> titles;
    for (const ComparedVideo& video : videos) {
        titles.push_back(fullTitle(video));
    }
    return withIdEnds(std::move(titles), videos);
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

int legendRows(const std::vector<Text>& names, int width) {
    const int room = width - 2 * (kLegendSide + kLegendPadding);
    int rows = 0;
    int x = 0;
    for (const Text& name : names) {
        const int entry = kLegendIcon + kLegendTextGap + text::displayWidth(name) * kLegendColumn;
        // A new row when the entry would pass the right edge, as ECharts' box layout does.
        if (rows == 0 || (x > 0 && x + entry > room)) {
            ++rows;
            x = 0;
        }
        x += entry + kLegendGap;
    }
    return rows;
}

namespace {

// A count text as the number the chart plots: none for an empty count or a
// text that is no JSON number, which ECharts would not plot either.
std::optional<double> plotted(const Text& given) {
    if (!isJsonNumber(given)) {
        return std::nullopt;
    }
    return text::textToNumber(given);
}

// The most of the count a video has on one day, when it has any number.
std::optional<double> peakOf(const ComparedVideo& video, std::size_t count) {
    std::optional<double> peak;
    for (const Day& day : video.days) {
        if (const auto value = plotted(day.count(count).given)) {
            peak = std::max(peak.value_or(*value), *value);
        }
    }
    return peak;
}

// The chart's title: the count, and the view where it is not the plain counts.
Text chartTitle(std::size_t count, bool logarithmic, bool percentOfPeak) {
    Text view;
    if (percentOfPeak) {
        view = "占各自峰值 %";
    }
    if (logarithmic) {
        view += Text(view.empty() ? "" : "，") + "对数坐标";
    }
    return "每日" + Text(kMetrics[count].name) + (view.empty() ? "" : "（" + view + "）");
}

}  // namespace

Text buildComparisonOption(const ComparisonInput& videos, const ComparisonChoice& choice, BrowserSize size,
                           ChartDrawing drawing) {
    const std::size_t asked = choice.metric.value_or(kPlays);
    const std::size_t count = asked < kMetrics.size() ? asked : kPlays;
    const ComparisonAxis axis = choice.axis.value_or(ComparisonAxis::CalendarDay);
    const bool logarithmic = choice.logarithmic.value_or(false);
    const bool percentOfPeak = choice.percentOfPeak.value_or(false);
    const ComparisonAlignment alignment = alignComparison(videos, axis);
    const std::vector<Text> names = legendNames(videos);
    const std::vector<Text> titles = wholeTitles(videos);

    const int rows = legendRows(names, size.width);
    const bool legendShown = rows <= kMostLegendRows;

    JsonWriter json;
    json.beginObject();
    if (drawing == ChartDrawing::ForPicture) {
        json.key("animation").boolean(false);
    }
    json.key("color").beginArray();
    for (const std::string_view colour : kComparisonColours) {
        json.string(colour);
    }
    json.endArray();
    json.key("title").beginObject().key("text").string(chartTitle(count, logarithmic, percentOfPeak)).endObject();
    json.key("tooltip").beginObject().key("trigger").string("axis").endObject();
    // A plain legend, never one that pages: all its entries show at once.
    json.key("legend").beginObject().key("show").boolean(legendShown).key("type").string("plain");
    json.key("left").integer(kLegendSide).key("right").integer(kLegendSide).key("bottom").integer(kLegendBottom);
    json.key("data").beginArray();
    for (std::size_t v = 0; v < videos.size(); ++v) {
        // The legend's own tooltip would show its name as HTML; the whole
        // title goes in as escaped text instead.
        json.beginObject().key("name").string(names[v]);
        json.key("tooltip").beginObject().key("show").boolean(true).key("formatter").string(tooltipHtml(titles[v]));
        json.endObject().endObject();
    }
    json.endArray().endObject();
    // The value axis' labels count in the grid (no digit cut at the left), and
    // the grid ends above the legend's rows.
    const int gridBottom =
        legendShown ? kLegendBottom + 2 * kLegendPadding + rows * kLegendRowHeight : kGridBottom;
    json.key("grid").beginObject().key("left").integer(20).key("right").integer(90);
    json.key("top").integer(50).key("bottom").integer(gridBottom).key("containLabel").boolean(true).endObject();
    json.key("xAxis").beginObject().key("type").string("category");
    json.key("name").string(axis == ComparisonAxis::DaysSinceFirst ? "距首日天数" : "日期");
    json.key("boundaryGap").boolean(false).key("data").strings(alignment.categories);
    if (axis == ComparisonAxis::DaysSinceFirst) {
        // The tooltip's heading is the axis pointer's label: the day, not a bare number.
        json.key("axisPointer").beginObject().key("label").beginObject();
        json.key("formatter").string("第 {value} 天").endObject().endObject();
    }
    json.endObject();
    json.key("yAxis").beginObject().key("type").string(logarithmic ? "log" : "value");
    if (percentOfPeak) {
        json.key("max").integer(100);
        json.key("axisLabel").beginObject().key("formatter").string("{value}%").endObject();
    }
    json.endObject();
    json.key("series").beginArray();
    for (std::size_t v = 0; v < videos.size(); ++v) {
        const ComparedVideo& video = videos[v];
        std::vector<Text> counts;
        for (const auto& at : alignment.dayAt[v]) {
            const Text* value = at ? &video.days[*at].count(count).given : nullptr;
            counts.push_back(value != nullptr && !value->empty() ? *value : "-");
        }
        json.beginObject().key("name").string(names[v]).key("type").string("line");
        json.key("symbol").string("circle").key("symbolSize").integer(6);
        if (!logarithmic && !percentOfPeak) {
            json.key("data").strings(counts).endObject();
            continue;
        }
        // Another view of the counts: a gap wherever the view has no value,
        // and the counts beside, for the tooltip.
        const std::optional<double> peak = peakOf(video, count);
        json.key("data").beginArray();
        for (const Text& given : counts) {
            std::optional<double> value = plotted(given);
            if (percentOfPeak) {
                value = value && peak && *peak > 0 ? std::optional(*value / *peak * 100) : std::nullopt;
            }
            if (!value || (logarithmic && *value <= 0)) {
                json.string("-");
            } else if (percentOfPeak) {
                json.count(text::numberToText(*value));
            } else {
                json.string(given);
            }
        }
        json.endArray();
        json.key("counts").strings(counts);
        if (percentOfPeak) {
            json.key("percentOfPeak").boolean(true);
        }
        json.endObject();
    }
    json.endArray().endObject();
    return json.take();
}

std::string_view comparisonChartScript() {
    return resources::comparisonChartScript();
}

namespace {

// Each line's colour beside the video's whole title, escaped for HTML.
Text lineTable(const ComparisonInput& videos, int height) {
    const std::vector<Text> titles = wholeTitles(videos);
    Text html = "<div id=\"lineTable\" style=\"flex:none;box-sizing:border-box;width:" +
                std::to_string(kLineTableWidth) + "px;height:" + std::to_string(height) +
                "px;overflow-y:auto;padding:40px 10px 10px 0;font:12px sans-serif;color:#333\">"
                "<table style=\"border-collapse:collapse\">";
    for (std::size_t v = 0; v < videos.size(); ++v) {
        html += "<tr><td style=\"vertical-align:top;padding:4px 8px 4px 0\"><span style=\"display:inline-block;"
                "width:25px;height:4px;margin-top:5px;border-radius:2px;background:";
        html += kComparisonColours[v % kComparisonColours.size()];
        html +=
            "\"></span></td><td style=\"padding:3px 0;word-break:break-all\">" + tooltipHtml(titles[v]) + "</td></tr>";
    }
    return html + "</table></div>";
}

}  // namespace

Text buildComparisonPage(const ComparisonInput& videos, const ComparisonChoice& choice, BrowserSize size,
                         ChartDrawing drawing) {
    const bool tableNamesLines = legendRows(legendNames(videos), size.width) > kMostLegendRows;
    const BrowserSize chartSize{tableNamesLines ? size.width - kLineTableWidth : size.width, size.height};
    const Text script = "<script type=\"text/javascript\">" + Text(comparisonChartScript()) + "</script>";
    ChartSnippetSetup setup;
    if (drawing == ChartDrawing::ForPicture) {
        setup.drawnTitle = kChartDrawnTitle;
    }
    const Text chart = buildChartSnippet(
        std::to_string(chartSize.width) + "px", std::to_string(chartSize.height) + "px",
        "comparisonOption(" + optionForScript(buildComparisonOption(videos, choice, chartSize, drawing)) + ")", setup);
    if (!tableNamesLines) {
        return buildChartPage(script + chart);
    }
    return buildChartPage(script + "<div style=\"display:flex;width:" + std::to_string(size.width) +
                          "px\"><div style=\"flex:none\">" + chart + "</div>" + lineTable(videos, size.height) +
                          "</div>");
}

namespace {

// The widest a title gets in the picture's file name, in display columns.
constexpr int kFileNameTitleWidth = 20;

// A video's title as a part of a file name, or its id when that leaves nothing.
Text videoNamePart(const ComparedVideo& video) {
    const Text part = fileNamePart(video.title, kFileNameTitleWidth);
    return part.empty() ? video.id : part;
}

}  // namespace

Text comparisonFileName(const ComparisonInput& videos, CalendarDate today, std::string_view suffix) {
    constexpr std::size_t kNamedTitles = 2;
    Text name;
    for (std::size_t v = 0; v < videos.size() && v < kNamedTitles; ++v) {
        name += videoNamePart(videos[v]) + "_";
    }
    if (videos.size() > kNamedTitles) {
        name += "等" + std::to_string(videos.size()) + "个_";
    }
    return name + formatDate(today) + "." + Text(suffix);
}

}  // namespace trevolan::analysis
