#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_result.h"
#include "history/history_store.h"
#include "history/history_types.h"

namespace trevolan::history {

// The list a front end shows of a store: every stored video and the alerts
// not delivered yet, with the store's data version read before them, so
// that a write landing during the read shows at the next check.
struct VideoListing {
    std::optional<std::int64_t> version;
    bool unchanged = false;  // the version was the one given: nothing more was read
    std::vector<VideoSummary> videos;
    std::vector<StoredAlert> alerts;  // none when they could not be read: they only mark videos
};

// Reads the listing; with `unlessVersion`, only when another program wrote
// to the store since that version was read (HistoryStore::dataVersion). The
// first read that fails ends it, so that a store that cannot be reached
// costs one time-out; the first notice is kept.
Result<VideoListing> readVideoListing(HistoryStore& store, std::optional<std::int64_t> unlessVersion = std::nullopt);

}  // namespace trevolan::history
