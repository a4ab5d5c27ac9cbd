#include "analysis/comparison_chart.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/json_string.h"
#include "text/display_width.h"
#include "text/utf8.h"

namespace trevolan::analysis {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// The day of a "YYYY-MM-DD" key; nothing for any other key.
std::optional<sys_days> dayOfKey(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (std::size_t p = 0; p < 3; ++p) {
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (key[i] < '0' || key[i] > '9') {
                return std::nullopt;
            }
            parts[p] = parts[p] * 10 + (key[i] - '0');
        }
    }
    const year_month_day date{std::chrono::year{parts[0]}, std::chrono::month{static_cast<unsigned>(parts[1])},
                              std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return sys_days{date};
}

Text keyOfDay(sys_days day) {
    const year_month_day date{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

ComparisonAlignment alignByCalendar(const ComparisonInput& videos) {
    std::optional<sys_days> first;
    std::optional<sys_days> last;
    std::set<Text> others;
    for (const ComparedVideo& video : videos) {
        for (const ComparedDay& day : video.days) {
            if (const auto date = dayOfKey(day.dateKey)) {
                first = first ? std::min(*first, *date) : *date;
                last = last ? std::max(*last, *date) : *date;
            } else {
                others.insert(day.dateKey);
            }
        }
    }
    ComparisonAlignment alignment;
    std::map<Text, std::size_t> categoryOf;
    if (first) {
        // Every date between the first and the last, so that the axis keeps
        // the calendar's spacing where no video has a day.
        for (sys_days day = *first; day <= *last; day += std::chrono::days{1}) {
            categoryOf.emplace(keyOfDay(day), alignment.categories.size());
            alignment.categories.push_back(keyOfDay(day));
        }
    }
    for (const Text& key : others) {
        categoryOf.emplace(key, alignment.categories.size());
        alignment.categories.push_back(key);
    }
    for (const ComparedVideo& video : videos) {
        auto& row = alignment.dayAt.emplace_back(alignment.categories.size());
        for (std::size_t i = 0; i < video.days.size(); ++i) {
            const auto date = dayOfKey(video.days[i].dateKey);
            row[categoryOf.at(date ? keyOfDay(*date) : video.days[i].dateKey)] = i;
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
        const auto firstDate = video.days.empty() ? std::nullopt : dayOfKey(video.days.front().dateKey);
        for (std::size_t i = 0; i < video.days.size(); ++i) {
            std::size_t offset = i == 0 ? 0 : own.back() + 1;
            if (const auto date = dayOfKey(video.days[i].dateKey); date && firstDate && i > 0) {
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

constexpr std::string_view kEllipsis = "…";

}  // namespace

ComparisonAlignment alignComparison(const ComparisonInput& videos, ComparisonAxis axis) {
    return axis == ComparisonAxis::DaysSinceFirst ? alignByDaysSinceFirst(videos) : alignByCalendar(videos);
}

Text cutTitle(std::string_view title, int maxWidth) {
    const Text whole = collapsedSpaces(title);
    if (text::displayWidth(whole) <= maxWidth) {
        return whole;
    }
    const int room = maxWidth - text::displayWidth(kEllipsis);
    Text out;
    int width = 0;
    for (std::size_t at = 0; at < whole.size();) {
        std::size_t length = 0;
        text::decodeUtf8(std::string_view(whole).substr(at), length);
        const std::string_view character = std::string_view(whole).substr(at, length);
        const int characterWidth = text::displayWidth(character);
        if (width + characterWidth > room) {
            break;
        }
        out.append(character);
        width += characterWidth;
        at += length;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out.append(kEllipsis);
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
    const ComparisonAxis axis = choice.axis.value_or(ComparisonAxis::CalendarDays);
    const ComparisonAlignment alignment = alignComparison(videos, axis);
    const std::vector<Text> names = legendNames(videos);

    Text legend;
    Text series;
    for (std::size_t v = 0; v < videos.size(); ++v) {
        const ComparedVideo& video = videos[v];
        // The legend's own tooltip would show its name as HTML; the whole
        // title goes in as escaped text instead.
        const Text full = video.title.empty() ? video.id : video.title;
        legend += (v > 0 ? "," : "") + Text("{\"name\":") + jsonString(names[v]) +
                  ",\"tooltip\":{\"show\":true,\"formatter\":" + jsonString(tooltipHtml(full)) + "}}";
        std::vector<Text> values;
        for (const auto& at : alignment.dayAt[v]) {
            const Text* value = at ? &video.days[*at].counts[count] : nullptr;
            values.push_back(value != nullptr && !value->empty() ? *value : "-");
        }
        series += (v > 0 ? "," : "") + Text("{\"name\":") + jsonString(names[v]) +
                  ",\"type\":\"line\",\"symbol\":\"circle\",\"symbolSize\":6,\"data\":" + jsonArrayOfTexts(values) +
                  "}";
    }
    const Text axisName = axis == ComparisonAxis::DaysSinceFirst ? "距首日天数" : "日期";
    return "{\"title\":{\"text\":" + jsonString("每日" + Text(kMetrics[count].name)) + "}" +
           ",\"tooltip\":{\"trigger\":\"axis\"}" + ",\"legend\":{\"type\":\"scroll\",\"bottom\":5,\"data\":[" + legend +
           "]}" + ",\"grid\":{\"left\":70,\"right\":90,\"top\":50,\"bottom\":60}" +
           ",\"xAxis\":{\"type\":\"category\",\"name\":" + jsonString(axisName) +
           ",\"boundaryGap\":false,\"data\":" + jsonArrayOfTexts(alignment.categories) + "}" +
           ",\"yAxis\":{\"type\":\"value\"}" + ",\"series\":[" + series + "]}";
}

Text buildComparisonPage(const ComparisonInput& videos, const ComparisonChoice& choice, BrowserSize size) {
    return buildChartPage(buildChartSnippet(std::to_string(size.width) + "px", std::to_string(size.height) + "px",
                                            optionForScript(buildComparisonOption(videos, choice))));
}

}  // namespace trevolan::analysis
