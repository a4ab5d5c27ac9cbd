#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/chart_page.h"
#include "analysis/comparison_input.h"

namespace trevolan::analysis {

// How the x axis of the comparison chart lines the videos up.
enum class ComparisonAxis {
    CalendarDays,    // one category per date any video has
    DaysSinceFirst,  // 0, 1, 2…: days since each video's first day
};

struct ComparisonChoice {
    std::optional<std::size_t> metric;   // the count's place in kMetrics; plays when not given
    std::optional<ComparisonAxis> axis;  // calendar days when not given
};

// The categories of the x axis and, per video and category, the index of the
// video's day shown there (nothing where the video has no day).
//
// By calendar day the categories are the date keys of every video, the
// "YYYY-MM-DD" ones in date order, then the others in byte order. By days since
// the first day a video's day sits at its distance in days from the video's
// first day; a day whose date (or whose video's first date) is not
// recognisable sits one after the day before it.
struct ComparisonAlignment {
    std::vector<Text> categories;
    std::vector<std::vector<std::optional<std::size_t>>> dayAt;  // [video][category]
};
ComparisonAlignment alignComparison(const ComparisonInput& videos, ComparisonAxis axis);

// The widest a legend entry gets, in display columns (two for a Chinese character).
inline constexpr int kLegendWidth = 24;

// A title for the legend: runs of spaces, tabs and line breaks as one space,
// cut to `maxWidth` display columns with "…" at the end when it is longer.
Text cutTitle(std::string_view title, int maxWidth = kLegendWidth);

// The legend entry of each video: its title cut (the id for an empty title),
// made unique with the id and then a number, since ECharts joins series that
// share a name.
std::vector<Text> legendNames(const ComparisonInput& videos);

// A text as HTML text that ECharts' tooltip templates leave alone: & < > " '
// and the template braces { } as character references.
Text tooltipHtml(std::string_view text);

// The option of the comparison chart, as compact JSON: one line series per
// video for the chosen count (the count texts as the API gave them, "-" where
// a video has no day), named by its legend entry, whose own tooltip shows the
// whole title; an axis tooltip. Every text is an escaped JSON string.
Text buildComparisonOption(const ComparisonInput& videos, const ComparisonChoice& choice = {});

// The size the comparison window draws the chart at, and the command line's
// chart file with it.
inline constexpr BrowserSize kComparisonChartSize{1100, 420};

// The complete page of the comparison chart, drawn at the size, on the trend
// chart's page template and script.
Text buildComparisonPage(const ComparisonInput& videos, const ComparisonChoice& choice,
                         BrowserSize size = kComparisonChartSize);

}  // namespace trevolan::analysis
