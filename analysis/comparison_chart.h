#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/chart_page.h"
#include "analysis/comparison_input.h"
#include "analysis/dates.h"

namespace trevolan::analysis {

// How the x axis of the comparison chart lines the videos up.
enum class ComparisonAxis {
    CalendarDay,     // one category per date any video has
    DaysSinceFirst,  // 0, 1, 2…: days since each video's first day
};

struct ComparisonChoice {
    std::optional<std::size_t> metric;   // the count's place in kMetrics; plays when not given
    std::optional<ComparisonAxis> axis;  // calendar days when not given
    // A logarithmic value axis, on which a day of 0 is a gap in its line;
    // linear when not given.
    std::optional<bool> logarithmic;
    // Each day as a percentage of the most its video has on one day; the
    // counts when not given. A video whose days are all 0 has no line then.
    std::optional<bool> percentOfPeak;
};

// How the page draws the chart: lines growing in, as the window shows it, or
// at once, the page's title then becoming kChartDrawnTitle, for a picture.
enum class ChartDrawing { Animated, ForPicture };
inline constexpr std::string_view kChartDrawnTitle = "chart drawn";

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

// Each video's title as shown (`shown`, in the order of the videos), with the
// end of its id where another video's shows the same, so that the two can be
// told apart: "春节 vlog (…4567)", the id's last four characters or as many
// more as tell those ids apart, or " (7302)", the whole id when it is no
// longer. Empty titles are left alone.
std::vector<Text> withIdEnds(std::vector<Text> shown, const ComparisonInput& videos);

// The legend entry of each video: its title cut (the id for an empty title),
// with its id's end where the cut titles are the same (withIdEnds), and unique
// at last with the whole id and then a number, since ECharts joins series that
// share a name.
std::vector<Text> legendNames(const ComparisonInput& videos);

// Each video's whole title on one line (the id for an empty title), with its
// id's end where these are the same: for the legend's tooltips and the table
// that names the lines.
std::vector<Text> wholeTitles(const ComparisonInput& videos);

// A text as HTML text that ECharts' tooltip templates leave alone: & < > " '
// and the template braces { } as character references.
Text tooltipHtml(std::string_view text);

// The colours of the lines, by series: Okabe and Ito's palette, which readers
// with any common colour-blindness tell apart, with its yellow (too pale to
// see on white) darkened.
inline constexpr std::array<std::string_view, kMostCompared> kComparisonColours{
    "#000000", "#E69F00", "#56B4E9", "#009E73", "#9A8700", "#0072B2", "#D55E00", "#CC79A7"};

// The size the comparison window draws the chart at, and the command line's
// chart file with it.
inline constexpr BrowserSize kComparisonChartSize{1100, 420};

// The most rows the legend may take under the chart; when its entries need
// more, a table beside the chart names the lines instead.
inline constexpr int kMostLegendRows = 2;

// The rows ECharts lays the legend entries out in, in a chart `width` pixels
// wide, the text's width reckoned generously from its display columns.
int legendRows(const std::vector<Text>& names, int width);

// The width of the table that names the lines when the legend would not fit.
inline constexpr int kLineTableWidth = 320;

// The option of the comparison chart drawn at `size`, as compact JSON: one
// line series per video for the chosen count (the count texts as the API gave
// them, "-" where a video has no day), named by its legend entry, whose own
// tooltip shows the whole title, in the colours above; an axis tooltip headed
// by the day. The legend shows every entry at once, the grid keeping room for
// its rows; when it would take more than kMostLegendRows rows it is hidden.
// Every text is an escaped JSON string.
//
// On a logarithmic axis a count that is no number above 0 is a gap ("-"). As
// percentages of the peak the data are numbers, and the value axis reads in
// %. Either way each series carries its counts as "counts", which the page's
// tooltip shows beside the values, and the title names the view. Drawn for a
// picture, nothing animates.
Text buildComparisonOption(const ComparisonInput& videos, const ComparisonChoice& choice = {},
                           BrowserSize size = kComparisonChartSize, ChartDrawing drawing = ChartDrawing::Animated);

// The script the comparison page carries: chineseAxisNumber(value), the value
// axis' labels in 万 and 亿, comparisonTooltip(option), the axis tooltip of a
// logarithmic or percentage view, and comparisonOption(option), which wires
// them in.
std::string_view comparisonChartScript();

// The complete page of the comparison chart, drawn at the size, on the trend
// chart's page template and script. When the legend would not fit, the chart
// is narrower and a table beside it ("lineTable") gives each line's colour and
// whole title (wholeTitles).
Text buildComparisonPage(const ComparisonInput& videos, const ComparisonChoice& choice,
                         BrowserSize size = kComparisonChartSize, ChartDrawing drawing = ChartDrawing::Animated);

// The file name suggested for the chart's picture and the comparison's
// exports: the first two titles, cut and with the characters file systems
// refuse as "_", "等N个" when there are more videos, the day and the suffix,
// e.g. "春节 vlog_第二个_等8个_2024-02-10.png".
Text comparisonFileName(const ComparisonInput& videos, CalendarDate today, std::string_view suffix);

}  // namespace trevolan::analysis
