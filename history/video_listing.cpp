#include "history/video_listing.h"

#include <utility>

namespace trevolan::history {
namespace {

// Takes a read's failure and, when none came before, its notice.
template <typename T>
bool took(Result<VideoListing>& listing, Result<T>& read) {
    if (!listing.notice) {
        listing.notice = std::move(read.notice);
    }
    listing.failure = std::move(read.failure);
    return listing.ok();
}

}  // namespace

Result<VideoListing> readVideoListing(HistoryStore& store, std::optional<std::int64_t> unlessVersion) {
    Result<VideoListing> listing;
    Result<std::int64_t> version = store.dataVersion();
    if (!took(listing, version)) {
        return listing;
    }
    listing.value.version = version.value;
    if (unlessVersion == version.value) {
        listing.value.unchanged = true;
        return listing;
    }
    Result<std::vector<VideoSummary>> videos = store.videos();
    if (!took(listing, videos)) {
        return listing;
    }
    listing.value.videos = std::move(videos.value);
    // Undelivered alerts only: none is raised in the future.
    Result<std::vector<StoredAlert>> alerts = store.alerts({.raisedSince = TimePoint::max()});
    if (!listing.notice) {
        listing.notice = std::move(alerts.notice);
    }
    listing.value.alerts = std::move(alerts.value);
    return listing;
}

}  // namespace trevolan::history
