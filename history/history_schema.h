#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/metrics.h"
#include "history/store_connection.h"

namespace trevolan::history {

// The store's layout version, kept in PRAGMA user_version. A store of a higher
// version comes from a newer program and is never written to.
inline constexpr int kSchemaVersion = 2;

// PRAGMA application_id of a store ("TRVH"), which tells it apart from other
// SQLite files.
inline constexpr std::int32_t kApplicationId = 0x54525648;

// The day table's count columns, one per metric, in kMetrics order. A new
// metric adds its column here and in one migration (the build checks both).
inline constexpr std::array<std::string_view, analysis::kMetrics.size()> kDayCountColumns = {
    "plays", "likes", "comments", "follows", "downloads", "shares"};

// The count columns with `prefix` before each and ", " between them:
// "d.plays, d.likes, …" or ":plays, :likes, …".
std::string dayCountList(std::string_view prefix);

// The migrations, in order: the one at index i brings a store from version i
// to version i + 1. Each is the program's own SQL text and runs inside the
// transaction that then sets the version.
std::span<const char* const> migrations();

// Readies a newly opened file for use: tells a new file, a store and
// another program's file apart, refuses as damaged a store whose version or
// layout (tables, indexes, triggers, views) our migrations do not make or
// whose times the clock cannot hold, refuses writes to a store of a newer version
// or a read-only one, turns the journal to WAL and brings an older store to
// the current version.
std::optional<Problem> prepareStore(StoreConnection& connection);

// Before a write: a store that another program brought to a newer version
// since it was opened takes no more writes; one whose version or layout is
// no longer ours is damaged.
std::optional<Problem> checkWritableVersion(StoreConnection& connection);

}  // namespace trevolan::history
