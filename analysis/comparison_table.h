#pragma once

#include <array>
#include <vector>

#include "analysis/comparison_input.h"
#include "analysis/figures_export.h"
#include "analysis/growth.h"
#include "analysis/trend_figures.h"

namespace trevolan::analysis {

// One row of the comparison table: a video's totals over its days (summed as
// the analysis sums its periods) and its latest day (the last in date order).
struct ComparisonRow {
    Text id;
    Text title;
    int days = 0;
    Text firstDay;  // as received; empty without days
    Text lastDay;
    TrendTotals totals;
    std::array<Text, kMetrics.size()> latest;  // the latest day's counts as given
    Growth growth;                             // of the plays of its days
};

std::vector<ComparisonRow> comparisonRows(const ComparisonInput& videos);

// The widest title in the table's texts, in display columns.
inline constexpr int kTableTitleWidth = 40;

// The table's texts: the header row ("标题", "视频id", "天数", "首日", "最新日",
// each count's total name "总播放"…, then "最新播放"…, then the growth figures
// other than the latest day and its plays, shown already), then one row per
// video, its title on one line and cut to kTableTitleWidth, with its id's end
// where another's reads the same (withIdEnds).
Rows comparisonTableRows(const ComparisonInput& videos);

// The table as text columns aligned for Chinese text, for the command line.
Text comparisonTableText(const ComparisonInput& videos);

// The days of every video as trevolan-cli writes analyses in CSV: the
// byte-order mark and the header ("视频id", "标题" and the grid's headers),
// then one record per video and day: the id, the title and the day's grid row.
Text comparisonCsv(const ComparisonInput& videos);

// The table as JSON for the command line: an array with one object per video
// (id, title, days, firstDay, lastDay, "totals" by the totals' names,
// "latest" by the counts' names, counts that are numbers as numbers, as the
// figures' JSON writes them, and "growth" by the growth figures' keys, null
// for a figure the days do not give).
Text comparisonJson(const ComparisonInput& videos);

}  // namespace trevolan::analysis
