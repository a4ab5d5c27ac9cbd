#include "history/stored_comparison.h"

#include <algorithm>
#include <utility>

namespace trevolan::history {

analysis::ComparedVideo comparedVideo(std::string_view videoId, const VideoLabels& labels,
                                      const std::vector<StoredDay>& days) {
    analysis::ComparedVideo video{.id = Text(videoId), .title = labels.title, .days = {}};
    video.days.reserve(days.size());
    for (const StoredDay& stored : days) {
        video.days.push_back(stored.day);
    }
    return video;
}

Result<StoredComparison> storedComparison(HistoryStore& store, std::span<const VideoSummary> videos) {
    Result<StoredComparison> result;
    for (const VideoSummary& summary : videos) {
        auto days = store.days(summary.videoId);
        if (days.notice) {
            result.notice = days.notice;
        }
        if (!days.ok()) {
            result.failure = std::move(days.failure);
            return result;
        }
        if (days.value.empty()) {
            result.value.missing.push_back(summary.videoId);
            continue;
        }
        result.value.videos.push_back(comparedVideo(summary.videoId, summary.labels, days.value));
    }
    return result;
}

Result<StoredComparison> storedComparison(HistoryStore& store, std::span<const Text> videoIds) {
    auto stored = store.videos();
    if (!stored.ok()) {
        return {.failure = std::move(stored.failure), .notice = std::move(stored.notice)};
    }
    std::vector<VideoSummary> asked;
    for (const Text& id : videoIds) {
        const auto found = std::find_if(stored.value.begin(), stored.value.end(),
                                        [&](const VideoSummary& video) { return video.videoId == id; });
        asked.push_back(found != stored.value.end() ? *found : VideoSummary{.videoId = id});
    }
    auto result = storedComparison(store, asked);
    if (!result.notice) {
        result.notice = std::move(stored.notice);
    }
    return result;
}

}  // namespace trevolan::history
