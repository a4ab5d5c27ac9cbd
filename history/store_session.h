#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "history/history_store.h"
#include "history/store_driver.h"

namespace trevolan::history {

// Whether an operation writes: a store that takes no writes fails it at once.
enum class Access { Read, Write };

// The store as one kind of database keeps it: how it is opened, made and
// migrated, how a failed operation is tried again, and the few operations
// that only one kind can do its own way. HistoryStore runs every operation,
// written once, through one of these.
class StoreSession {
public:
    using Operation = std::function<std::optional<Problem>(StoreDriver&)>;

    virtual ~StoreSession() = default;

    // Opens the store when it is not open yet and runs `operation` on it. The
    // operation may run again (a file set aside and started anew, a
    // connection made again), so it starts its answer afresh each time. A
    // notice for the user (a damaged file set aside) is set once.
    virtual std::optional<Problem> attempt(Access access, const Operation& operation, std::optional<Text>& notice) = 0;

    // A number that changes when another program wrote to the store.
    virtual std::optional<Problem> readDataVersion(StoreDriver& driver, std::int64_t& version) = 0;
    virtual std::optional<Problem> checkIntegrity(StoreDriver& driver, Text& answer) = 0;
    // A team's refresh turn (see HistoryStore::beginRefresh).
    virtual std::optional<Problem> beginRefresh(StoreDriver& driver, std::string_view videoId,
                                                std::chrono::hours skipWithin, RefreshTurn& turn) = 0;
    virtual std::optional<Problem> endRefresh(StoreDriver& driver, std::string_view videoId, bool recorded) = 0;
};

// One SQLite file; without a file every operation fails and says why.
std::unique_ptr<StoreSession> makeSqliteSession(std::optional<std::filesystem::path> file, const StoreOptions& options);
// A PostgreSQL database; `fetchedBy` (user@host) is kept with each migration and refresh.
std::unique_ptr<StoreSession> makePostgresSession(const PostgresAddress& address, const StoreOptions& options,
                                                  Text fetchedBy);
// Every operation fails with the refusal.
std::unique_ptr<StoreSession> makeRefusingSession(Failure refusal);

}  // namespace trevolan::history
