#pragma once

#include "history/history_result.h"
#include "history/history_store.h"

namespace trevolan::history {

// What merging one store into another changed.
struct CopySummary {
    int videos = 0;        // videos of the source
    int newDays = 0;       // days the target did not hold
    int replacedDays = 0;  // days the source fetched later than the target
    int keptDays = 0;      // days the target fetched later, left as they are
    int watched = 0;       // videos the target watches now and did not before
    int alerts = 0;        // alerts the target did not hold
};

// Merges every video of `source` into `target`: its labels, its days (a
// day's later fetch wins, as recording does; one fetched at the same time is
// left), its watch flag (a video watched in either stays watched), its rule
// settings when the target overrides none for it (the target's own are
// kept), and its alerts with the webhook's mark and every person's desktop
// marks, each still that person's. The program's settings are not copied.
// Merging twice changes nothing the second time. Stops at the first failure;
// what was merged before stays.
Result<CopySummary> copyHistory(HistoryStore& source, HistoryStore& target);

}  // namespace trevolan::history
