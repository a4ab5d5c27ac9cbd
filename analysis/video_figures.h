#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "analysis/day.h"
#include "analysis/info_labels.h"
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
    std::vector<Day> days;                        // in the order the answer gave them
    TrendTotals totals;
    AnalysisOutcome outcome;

    bool hasFigures() const { return !days.empty(); }
};

// Appends one day to the figures, and its counts to the totals.
void appendDay(VideoFigures& figures, Day day);

// The totals of days, summed as an analysis sums its period.
TrendTotals totalsOf(std::span<const Day> days);

// Why the analysis gave no days, from the first stage that failed: the line
// for the user, and the transfer's own words (libcurl's, in English) where a
// transfer failed. Both empty when there are days, and for a cancelled
// analysis, which the user stopped.
struct FailureLine {
    Text line;
    Text detail;
};
FailureLine failureLine(const VideoFigures& figures);

// The line with its detail in brackets after it, where there is one.
Text failureReason(const VideoFigures& figures);

// What a window shows in that line's place after the user stopped an analysis.
inline constexpr std::string_view kCancelledNotice = "分析已取消";

}  // namespace trevolan::analysis
