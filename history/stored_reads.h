#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/analysis_view.h"
#include "analysis/video_figures.h"
#include "history/analysis_history.h"
#include "history/history_store.h"

namespace trevolan::history {

// A figures' labels as the store keeps them; the labels the figures have no
// value for filled as stored (recording keeps a stored label that an
// analysis leaves empty); and stored days as the figures' rows and totals.
VideoLabels labelsOf(const analysis::VideoFigures& figures);
void fillEmptyLabels(analysis::VideoFigures& figures, const VideoLabels& stored);
void putStoredDays(analysis::VideoFigures& figures, std::span<const StoredDay> days);

// What the store holds of one video: none and no days for an unknown one.
struct VideoWithDays {
    std::optional<VideoSummary> video;
    std::vector<StoredDay> days;
};
Result<VideoWithDays> readVideoWithDays(HistoryStore& store, std::string_view videoId);

// The two reads of the store an analysis's showing needs, made by whoever
// holds the store: directly, or through a store thread (the window, whose
// reads wait in its event loop).
struct StoredReads {
    // How many days "all records" would show, for the line of another
    // period without fresh figures.
    std::function<Result<int>(const Text& videoId)> dayCount;
    // All records: the video's stored labels and days.
    std::function<Result<VideoWithDays>(const Text& videoId)> video;
};

// The reads made directly on a store, on the caller's thread.
StoredReads readsOf(HistoryStore& store);

// Runs the analysis through the view as AnalysisHistory::run does, with the
// store read through `reads` and "now" from `clock`; records nothing.
ShownFigures runWithStoredReads(analysis::Analysis& analysis, const analysis::AnalysisRequest& request,
                                analysis::AnalysisView& view, const StoredReads& reads,
                                const std::function<TimePoint()>& clock);

}  // namespace trevolan::history
