#pragma once

#include <span>
#include <vector>

#include "analysis/day.h"
#include "history/history_types.h"

namespace trevolan::history {

// The days a video has once `fresh` is recorded over `stored` (in the order
// of HistoryStore::days), as the store would give them back: a day received
// again (the same analysis::DayKey) replaces the stored one and takes its date
// as received now, the last of several days with one key wins, and the days
// stay in key order.
std::vector<StoredDay> mergedDays(std::span<const StoredDay> stored, std::span<const analysis::Day> fresh,
                                  TimePoint fetchedAt);

}  // namespace trevolan::history
