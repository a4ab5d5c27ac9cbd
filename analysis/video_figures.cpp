#include "analysis/video_figures.h"

#include <cstdint>

namespace trevolan::analysis {

std::vector<Text> dayRow(const Text& date, const CountTexts& counts) {
    std::vector<Text> cells{date};
    cells.insert(cells.end(), counts.begin(), counts.end());
    const Text& plays = counts[kPlays];
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        if (!kMetrics[i].rateName.empty()) {
            cells.push_back(rateText(counts[i], plays));
        }
    }
    return cells;
}

CountTexts dayCountsOf(const std::vector<Text>& row) {
    CountTexts counts;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const auto column = static_cast<std::size_t>(countColumn(i));
        counts[i] = column < row.size() ? row[column] : Text();
    }
    return counts;
}

void appendDay(VideoFigures& figures, const Text& date, const CountTexts& counts) {
    figures.rows.push_back(dayRow(date, counts));
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        std::int64_t& total = figures.totals.*kMetrics[i].total;
        total = addToTotal(total, counts[i]);
    }
}

Text failureReason(const VideoFigures& figures) {
    const AnalysisOutcome& outcome = figures.outcome;
    if (figures.hasFigures() || outcome.cancelled) {
        return {};
    }
    switch (outcome.reference.result) {
    case ReferenceResult::NoId:
        return "无法从地址中读出视频：请粘贴抖音分享的链接或整段分享文字、视频页地址或视频id";
    case ReferenceResult::ShortLinkFailed:
        return "短链接无法打开：" + networkFailureText(outcome.reference.shortLink);
    case ReferenceResult::Id:
        break;
    }
    return queryFailureText(outcome.trend);
}

}  // namespace trevolan::analysis
