#pragma once

#include <memory>

#include "history/history_store.h"
#include "history/store_backend.h"

namespace trevolan::history {

// The store in a PostgreSQL database: see HistoryStore.
std::unique_ptr<StoreBackend> makePostgresStore(const PostgresAddress& address, const StoreOptions& options);

// The layout version the program makes in a database, kept in layout_version.
inline constexpr int kPostgresSchemaVersion = 2;

// The key of the advisory lock under which a database's layout is made and
// migrated ("TRVH"), so that programs starting at once migrate it once.
inline constexpr std::int64_t kLayoutLockKey = 0x54525648;

}  // namespace trevolan::history
