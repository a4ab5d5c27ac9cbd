#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "analysis/grid_model.h"
#include "analysis/info_labels.h"
#include "analysis/metrics.h"
#include "analysis/trend_figures.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// What one analysis found out about a video: the figures that the window and
// trevolan-cli show, each in its own way, and what each stage came to.
struct VideoFigures {
    Text reference;                               // what was typed or passed, as it was
    Text id;                                      // the video id read from it
    std::array<Text, kInfoFields.size()> labels;  // the description values, without names, in InfoLabel order
    Rows rows;                                    // the day rows, kGridColumns cells each, as the grid shows them
    TrendTotals totals;
    AnalysisOutcome outcome;

    bool hasFigures() const { return !rows.empty(); }
};

// The six counts of one day as texts, in kMetrics order.
using CountTexts = std::array<Text, kMetrics.size()>;

// The grid row of one day: the date, the counts as given, then the rates. A
// day without plays gets empty rate cells: there is no rate to show.
std::vector<Text> dayRow(const Text& date, const CountTexts& counts);

// The counts of a grid row made by dayRow; empty texts for missing cells.
CountTexts dayCountsOf(const std::vector<Text>& row);

// Appends one day to the figures: its row, and its counts to the totals.
void appendDay(VideoFigures& figures, const Text& date, const CountTexts& counts);

// One line saying why the analysis gave no day rows, from the first stage
// that failed; empty when there are rows, and for a cancelled analysis, which
// the user stopped.
Text failureReason(const VideoFigures& figures);

// What a window shows in that line's place after the user stopped an analysis.
inline constexpr std::string_view kCancelledNotice = "分析已取消";

}  // namespace trevolan::analysis
