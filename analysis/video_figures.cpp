#include "analysis/video_figures.h"

#include <cstdint>

namespace trevolan::analysis {

namespace {

void addToTotals(TrendTotals& totals, const Day& day) {
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        std::int64_t& total = totals.*kMetrics[i].total;
        total = addToTotal(total, day.count(i).given);
    }
}

}  // namespace

void appendDay(VideoFigures& figures, Day day) {
    addToTotals(figures.totals, day);
    figures.days.push_back(std::move(day));
}

TrendTotals totalsOf(std::span<const Day> days) {
    TrendTotals totals;
    for (const Day& day : days) {
        addToTotals(totals, day);
    }
    return totals;
}

FailureLine failureLine(const VideoFigures& figures) {
    const AnalysisOutcome& outcome = figures.outcome;
    if (figures.hasFigures() || outcome.cancelled) {
        return {};
    }
    switch (outcome.reference.result) {
    case ReferenceResult::NoId:
        return {.line = "无法从地址中读出视频：请粘贴抖音分享的链接或整段分享文字、视频页地址或视频id", .detail = {}};
    case ReferenceResult::ShortLinkFailed:
        return {.line = "短链接无法打开：" + networkCauseText(outcome.reference.shortLink.cause) +
                        "，请检查网络连接，或直接输入视频id",
                .detail = outcome.reference.shortLink.message};
    case ReferenceResult::Id:
        break;
    }
    return {.line = queryFailureText(outcome.trend),
            .detail = outcome.trend.result == QueryResult::Unreachable ? outcome.trend.exchange.message : Text()};
}

Text failureReason(const VideoFigures& figures) {
    const FailureLine failure = failureLine(figures);
    return failure.detail.empty() ? failure.line : failure.line + "（" + failure.detail + "）";
}

}  // namespace trevolan::analysis
