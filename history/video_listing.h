#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "history/history_result.h"
#include "history/history_store.h"
#include "history/history_types.h"

namespace trevolan::history {

// How far back the list's alerts go.
inline constexpr std::chrono::hours kListedAlertsFor{24 * 7};

// The list a front end shows of a store: every stored video and the alerts
// of the last days, with the store's data version read before them, so that
// a write landing during the read shows at the next check.
struct VideoListing {
    std::optional<std::int64_t> version;
    bool unchanged = false;  // the version was the one given: nothing more was read
    std::vector<VideoSummary> videos;
    // The alerts raised in the last kListedAlertsFor, the newest first, and
    // those of them not shown on the desktop yet; none when they could not be
    // read: they only mark videos.
    std::vector<StoredAlert> alerts;
    std::set<std::int64_t> undelivered;
};

struct ListingOptions {
    // Only when another program wrote to the store since this version was
    // read (HistoryStore::dataVersion); else always.
    std::optional<std::int64_t> unlessVersion;
    // What "now" is for the alerts' days: the system clock.
    std::optional<TimePoint> now;
};

// Reads the listing. The first read that fails ends it, so that a store
// that cannot be reached costs one time-out; the first notice is kept.
Result<VideoListing> readVideoListing(HistoryStore& store, const ListingOptions& options = {});

}  // namespace trevolan::history
