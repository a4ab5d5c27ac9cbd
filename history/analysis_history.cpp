#include "history/analysis_history.h"

#include <algorithm>
#include <utility>

#include "history/history_messages.h"
#include "history/stored_reads.h"

namespace trevolan::history {

using analysis::VideoFigures;

AnalysisHistory::AnalysisHistory(std::optional<std::filesystem::path> file, const HistoryOptions& options)
    : m_store(std::move(file),
              {.busyTimeout = options.busyTimeout, .clock = options.clock, .setAsideDamaged = options.setAsideDamaged}),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

AnalysisHistory::AnalysisHistory(const std::filesystem::path& file, const HistoryOptions& options)
    : AnalysisHistory(std::optional<std::filesystem::path>(file), options) {}

AnalysisHistory::AnalysisHistory(Failure refusal, const HistoryOptions& options)
    : m_store(std::move(refusal)),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

AnalysisHistory::AnalysisHistory(const StoreAddress& address, const HistoryOptions& options)
    : m_store(address,
              {.busyTimeout = options.busyTimeout, .clock = options.clock, .setAsideDamaged = options.setAsideDamaged}),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

ShownFigures AnalysisHistory::run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request) {
    analysis::AnalysisView nothingShown;
    return run(analysis, request, nothingShown);
}

ShownFigures AnalysisHistory::run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request,
                                  analysis::AnalysisView& view) {
    return runWithStoredReads(analysis, request, view, readsOf(m_store), m_clock);
}

Recorded AnalysisHistory::record(const VideoFigures& fresh) {
    if (!fresh.hasFigures()) {
        return {};
    }
    const Result<RecordSummary> result = m_store.record(recordOf(fresh, m_clock()));
    Text line = messages::lineOf(result);
    // A store this program may only read says so once, not at every analysis.
    if (result.failure && result.failure->kind == FailureKind::ReadOnly) {
        if (line == m_readOnlyLine) {
            line.clear();
        } else {
            m_readOnlyLine = line;
        }
    }
    return {.summary = result.value, .line = std::move(line)};
}

Result<VideoFigures> AnalysisHistory::storedFigures(std::string_view videoId) {
    Result<VideoFigures> result;
    result.value.reference = Text(videoId);
    result.value.id = Text(videoId);
    Result<VideoWithDays> stored = readVideoWithDays(m_store, videoId);
    result.failure = std::move(stored.failure);
    result.notice = std::move(stored.notice);
    if (stored.value.video) {
        fillEmptyLabels(result.value, stored.value.video->labels);
    }
    putStoredDays(result.value, stored.value.days);
    return result;
}

AnalysisRecord recordOf(const VideoFigures& figures, TimePoint analysedAt) {
    return {.videoId = figures.id, .labels = labelsOf(figures), .days = figures.days, .analysedAt = analysedAt};
}

}  // namespace trevolan::history
