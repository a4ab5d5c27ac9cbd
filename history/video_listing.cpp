#include "history/video_listing.h"

#include <algorithm>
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

Result<VideoListing> readVideoListing(HistoryStore& store, const ListingOptions& options) {
    Result<VideoListing> listing;
    Result<std::int64_t> version = store.dataVersion();
    if (!took(listing, version)) {
        return listing;
    }
    listing.value.version = version.value;
    if (options.unlessVersion == version.value) {
        listing.value.unchanged = true;
        return listing;
    }
    Result<std::vector<VideoSummary>> videos = store.videos();
    if (!took(listing, videos)) {
        return listing;
    }
    listing.value.videos = std::move(videos.value);

    // The alerts of the last days, delivered or not (the query gives older
    // undelivered ones too), and which of them still wait for the desktop:
    // the store's own word for that, as the delivery reads it.
    const TimePoint since = options.now.value_or(std::chrono::system_clock::now()) - kListedAlertsFor;
    Result<std::vector<StoredAlert>> alerts = store.alerts({.raisedSince = since});
    Result<std::vector<StoredAlert>> waiting;
    if (alerts.ok()) {
        waiting = store.pendingAlerts(AlertChannel::Desktop, since);
    }
    for (Result<std::vector<StoredAlert>>* read : {&alerts, &waiting}) {
        if (!listing.notice) {
            listing.notice = std::move(read->notice);
        }
    }
    if (!alerts.ok() || !waiting.ok()) {
        return listing;
    }
    std::erase_if(alerts.value, [since](const StoredAlert& alert) { return alert.raisedAt < since; });
    listing.value.alerts = std::move(alerts.value);
    for (const StoredAlert& alert : waiting.value) {
        listing.value.undelivered.insert(alert.id);
    }
    return listing;
}

}  // namespace trevolan::history
