#include "history/day_order.h"

#include <map>

namespace trevolan::history {

std::vector<StoredDay> mergedDays(std::span<const StoredDay> stored, std::span<const analysis::Day> fresh,
                                  TimePoint fetchedAt) {
    // DayKey orders calendar days before texts, and texts as unsigned bytes,
    // as the store's keys sort in SQLite.
    std::map<analysis::DayKey, StoredDay> days;
    for (const StoredDay& day : stored) {
        days.insert_or_assign(day.day.key, day);
    }
    for (const analysis::Day& day : fresh) {
        days.insert_or_assign(day.key, StoredDay{.day = day, .fetchedAt = fetchedAt});
    }
    std::vector<StoredDay> merged;
    merged.reserve(days.size());
    for (auto& [key, day] : days) {
        merged.push_back(std::move(day));
    }
    return merged;
}

}  // namespace trevolan::history
