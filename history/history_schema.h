#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/day.h"
#include "analysis/metrics.h"
#include "history/store_driver.h"

namespace trevolan::history {

// The layout version, one number for both databases: SQLite keeps it in
// PRAGMA user_version, PostgreSQL in the layout_version table. A store of a
// higher version comes from a newer program and is never written to.
inline constexpr int kSchemaVersion = 4;

// PRAGMA application_id of a SQLite store ("TRVH"), which tells it apart
// from other SQLite files; also the key of the advisory lock under which a
// database's layout is made and migrated.
inline constexpr std::int32_t kApplicationId = 0x54525648;

// The day table's count columns, one per metric in kMetrics order, named as
// the metric's JSON member ("plays", "likes", …); each has a "<name>_text"
// column beside it. A new metric adds its two columns in one migration (the
// build checks it).
inline constexpr std::array<std::string_view, analysis::kMetrics.size()> kDayCountColumns = [] {
    std::array<std::string_view, analysis::kMetrics.size()> columns{};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i] = analysis::kMetrics[i].jsonName;
    }
    return columns;
}();

// The count columns with `prefix` before each and ", " between them:
// "d.plays, d.likes, …".
std::string dayCountList(std::string_view prefix);

enum class Database { Sqlite, Postgres };

// The layout's own SQL up to `version`, in order (no rows are copied): what
// a new SQLite store in memory is made of to compare a file's layout with.
std::vector<const char*> layoutScripts(Database database, int version);

// Brings a store from `version` to kSchemaVersion inside the caller's
// transaction: each migration's SQL for this database, and where a version
// changes the columns' types, its rows copied into the new tables.
std::optional<Problem> migrate(StoreDriver& driver, Database database, int version, std::string_view migratedBy);

// What recording and the migrations share (history_store.cpp): the days of
// one fetch, a video's days with their plays in date order, and its summary
// of its days.
std::optional<Problem> putDays(StoreDriver& driver, std::int64_t video, std::span<const analysis::Day> days,
                               TimePoint fetchedAt, std::string_view fetchedBy);
std::optional<Problem> readPlays(StoreDriver& driver, std::int64_t video, std::vector<analysis::Day>& days);
std::optional<Problem> updateSummary(StoreDriver& driver, std::int64_t video, std::span<const analysis::Day> days,
                                     int& daysStored);

}  // namespace trevolan::history
