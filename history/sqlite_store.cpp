/*
 * Keeps a history in one SQLite file, with the SQL work left to functions such as readDays and
 * recordAnalysis. An operation that needs the file hands run() a lambda; run() goes through
 * openAndRun(), which opens the file if necessary, checks for a write refusal and then calls the
 * lambda. Problems travel back as an optional Problem, and run() turns them into the Failure of
 * the Result. The operations share one connection, which stays open between them until a failed
 * opening or damage closes it.
 */
#include <utility>

#include "history/damaged_file.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/store_backend.h"
#include "history/store_connection.h"
#include "history/store_operations.h"

namespace trevolan::history {

namespace fs = std::filesystem;
using messages::Purpose;

namespace {

// Applies when the options leave busyTimeout out.
constexpr std::chrono::milliseconds kDefaultBusyTimeout = std::chrono::seconds(5);

// Whether an operation writes: a store that refuses writes fails it at once.
enum class Access { Read, Write };

// The store in one SQLite file: see HistoryStore for what it does with the
// file. Each operation opens the file when it is not open yet.
class SqliteStore final : public StoreBackend {
public:
    SqliteStore(std::optional<fs::path> file, const StoreOptions& options)
        : m_file(std::move(file)),
          m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })),
          m_setAsideDamaged(options.setAsideDamaged.value_or(false)) {
        // Tests m_file because the parameter has been moved from. Without a file m_connection
        // stays empty, and openFile() later reports NoLocation. Nothing is opened here: the first
        // operation does that.
        if (m_file) {
            m_connection.emplace(*m_file, options.busyTimeout.value_or(kDefaultBusyTimeout));
        }
    }

    Result<> open() override;
    Result<RecordSummary> record(const AnalysisRecord& analysis) override;
    Result<std::vector<StoredDay>> days(std::string_view videoId) override;
    Result<int> dayCount(std::string_view videoId) override;
    Result<std::optional<TimePoint>> lastFetched(std::string_view videoId) override;
    Result<std::optional<VideoSummary>> video(std::string_view videoId) override;
    Result<std::vector<VideoSummary>> videos() override;
    Result<std::vector<VideoSummary>> watchedVideos() override;
    Result<int> watch(std::span<const Text> videoIds) override;
    Result<int> unwatch(std::span<const Text> videoIds) override;
    Result<int> deleteVideos(std::span<const Text> videoIds) override;
    Result<std::vector<StoredAlert>> alerts(const AlertQuery& query) override;
    Result<std::vector<StoredAlert>> pendingAlerts(AlertChannel channel, TimePoint raisedSince) override;
    Result<int> markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) override;
    Result<analysis::RuleSettings> ruleSettings(std::string_view videoId) override;
    Result<bool> setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) override;
    Result<std::optional<Text>> setting(std::string_view name) override;
    Result<> setSetting(std::string_view name, const std::optional<Text>& value) override;
    Result<std::int64_t> dataVersion() override;
    Result<Text> integrityCheck() override;
    Result<int> putAlerts(std::span<const StoredAlert> alerts) override {
        // The history:: prefix is needed: inside the class the plain name finds this member, which
        // hides the free function.
        return run<int>(Purpose::Change, Access::Write,
                        [&](StoreConnection& store, int& added) { return history::putAlerts(store, alerts, added); });
    }
    // One person's file: every refresh is this program's, and nothing is kept of it.
    Result<RefreshTurn> beginRefresh(std::string_view, std::chrono::hours) override {
        Result<RefreshTurn> turn;
        turn.value.mine = true;
        return turn;
    }
    // beginRefresh() keeps no claim, so there is nothing to give back.
    Result<> endRefresh(std::string_view, bool) override { return {}; }

private:
    // The one way every operation runs: opens the store when needed, runs
    // the operation, and turns what went wrong into one line with the
    // purpose's prefix. Damage met on the way sets the file aside, and the
    // operation runs once more in a new store.
    template <typename T, typename Operation>
    Result<T> run(Purpose purpose, Access access, Operation operation) {
        Result<T> result;
        // Damaged can only come from a connection that exists, since a store without a file fails
        // with NoLocation. That is why the branches below may dereference m_connection and m_file
        // unchecked.
        std::optional<Problem> problem = openAndRun(access, operation, result.value);
        if (problem && problem->kind == FailureKind::Damaged && !m_setAsideDamaged) {
            // Left as it is, and read afresh by the next operation.
            m_connection->closeUntouched();
            // Only the wording changes. The kind stays Damaged, so the caller can still tell this
            // failure from others.
            problem->cause = messages::damagedAndLeft(*m_file, problem->cause);
        } else if (problem && problem->kind == FailureKind::Damaged) {
            // The outcome replaces the damage problem: none means the operation can run again,
            // while a new problem is reported in its place without a second run. The notice is not
            // cleared afterwards, so what is written there reaches the caller even when the second
            // run succeeds.
            problem = setAsideDamaged(*m_connection, m_clock(), result.notice);
            if (!problem) {
                // The first run may have filled part of the value before it met the damage.
                // Starting from T{} keeps, say, three days read from the old file out of the
                // answer from the new one.
                result.value = T{};
                problem = openAndRun(access, operation, result.value);
                // A second damage is reported and not set aside again, so one call makes at most
                // two attempts.
                if (problem && problem->kind == FailureKind::Damaged) {
                    problem->cause = messages::damagedAndKept(*m_file, problem->cause);
                }
            }
        }
        if (problem) {
            // A failed operation hands back a default value, never a partial one: an empty list, 0
            // or false. Callers must therefore look at the failure before they trust such a value.
            result.value = T{};
            result.failure = Failure{.kind = problem->kind, .reason = messages::failureLine(purpose, problem->cause)};
        }
        return result;
    }

    // Takes the operation by reference because run() may call it twice; an operation must not use
    // up what it captured on its first call.
    template <typename T, typename Operation>
    std::optional<Problem> openAndRun(Access access, Operation& operation, T& value) {
        if (auto problem = openFile()) {
            return problem;
        }
        // Asked only after openFile() has succeeded, and only for writes, so a store that refuses
        // writes still answers reads.
        if (access == Access::Write && m_connection->writeRefusal()) {
            return m_connection->writeRefusal();
        }
        return operation(*m_connection, value);
    }

    std::optional<Problem> openFile() {
        if (!m_connection) {
            return Problem{FailureKind::NoLocation, messages::noHomeFolder()};
        }
        // An open connection has already passed prepareStore(), which therefore runs once for each
        // opening, not for each operation.
        if (m_connection->isOpen()) {
            return std::nullopt;
        }
        std::optional<Problem> problem = m_connection->open();
        if (!problem) {
            problem = prepareStore(*m_connection);
        }
        // Both branches close the connection after a failure. Left open, a connection whose
        // preparation failed would pass the isOpen() test next time and skip prepareStore();
        // closed, it is opened and prepared from the start by the next operation.
        if (problem && problem->kind == FailureKind::Damaged) {
            // Closed without a checkpoint, so that it is set aside as it was.
            m_connection->closeUntouched();
        } else if (problem) {
            m_connection->close();
        }
        return problem;
    }

    // Kept beside the connection because the damage messages name the file.
    std::optional<fs::path> m_file;
    // Read only when a damaged file is set aside. Times such as the one in markDelivered() come
    // from the caller.
    std::function<TimePoint()> m_clock;
    // When false, a damaged file stays in place and the operation fails.
    bool m_setAsideDamaged = false;
    std::optional<StoreConnection> m_connection;  // none without a file
};

}  // namespace

Result<> SqliteStore::open() {
    // The operation itself does nothing and reports no problem. What counts is the path through
    // run(), which opens and prepares the file and deals with damage before real work arrives. The
    // monostate fills the place of a value.
    return run<std::monostate>(Purpose::Read, Access::Read,
                                       [](StoreConnection&, std::monostate&) { return std::optional<Problem>(); });
}

Result<RecordSummary> SqliteStore::record(const AnalysisRecord& analysis) {
    // Returns before run(), so an analysis without days succeeds with a default summary and
    // neither opens the file nor meets a write refusal, even when the store has no file at all.
    if (analysis.days.empty()) {
        return {};
    }
    return run<RecordSummary>(
        Purpose::Save, Access::Write,
        [&](StoreConnection& store, RecordSummary& summary) { return recordAnalysis(store, analysis, summary); });
}

Result<std::vector<StoredDay>> SqliteStore::days(std::string_view videoId) {
    // Capturing by reference is enough here and in the operations below: run() calls the lambda
    // before it returns and does not keep it, so videoId need only last for this call.
    return run<std::vector<StoredDay>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::vector<StoredDay>& days) { return readDays(store, videoId, days); });
}

Result<int> SqliteStore::dayCount(std::string_view videoId) {
    return run<int>(Purpose::Read, Access::Read,
                            [&](StoreConnection& store, int& count) { return readDayCount(store, videoId, count); });
}

Result<std::optional<TimePoint>> SqliteStore::lastFetched(std::string_view videoId) {
    // The optional is empty after a failure too, so an empty one means no time was found only when
    // the Result carries no failure.
    return run<std::optional<TimePoint>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<TimePoint>& time) { return readLastFetched(store, videoId, time); });
}

Result<std::optional<VideoSummary>> SqliteStore::video(std::string_view videoId) {
    return run<std::optional<VideoSummary>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<VideoSummary>& video) { return readVideo(store, videoId, video); });
}

Result<std::vector<VideoSummary>> SqliteStore::videos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read,
                                                  [](StoreConnection& store, std::vector<VideoSummary>& videos) {
                                                      // Shares readVideos() with watchedVideos(); the
                                                      // VideoList value alone tells the two apart.
                                                      return readVideos(store, VideoList::All, videos);
                                                  });
}

Result<std::vector<VideoSummary>> SqliteStore::watchedVideos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read,
                                                  [](StoreConnection& store, std::vector<VideoSummary>& videos) {
                                                      return readVideos(store, VideoList::Watched, videos);
                                                  });
}

Result<int> SqliteStore::watch(std::span<const Text> videoIds) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return watchVideos(store, videoIds, changed);
    });
}

Result<int> SqliteStore::unwatch(std::span<const Text> videoIds) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return unwatchVideos(store, videoIds, changed);
    });
}

Result<int> SqliteStore::deleteVideos(std::span<const Text> videoIds) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        // Qualified for the same reason as putAlerts(): the member would hide the free function.
        return history::deleteVideos(store, videoIds, changed);
    });
}

Result<std::vector<StoredAlert>> SqliteStore::alerts(const AlertQuery& query) {
    return run<std::vector<StoredAlert>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::vector<StoredAlert>& alerts) { return readAlerts(store, query, alerts); });
}

Result<std::vector<StoredAlert>> SqliteStore::pendingAlerts(AlertChannel channel, TimePoint raisedSince) {
    return run<std::vector<StoredAlert>>(
        Purpose::Read, Access::Read, [&](StoreConnection& store, std::vector<StoredAlert>& alerts) {
            return readPendingAlerts(store, channel, raisedSince, alerts);
        });
}

Result<int> SqliteStore::markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return markAlertsDelivered(store, alertIds, at, channel, changed);
    });
}

Result<analysis::RuleSettings> SqliteStore::ruleSettings(std::string_view videoId) {
    return run<analysis::RuleSettings>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, analysis::RuleSettings& settings) { return readRuleSettings(store, videoId, settings); });
}

Result<bool> SqliteStore::setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) {
    // False is also the value after a failure, so it means "not found" only when no failure is
    // set.
    return run<bool>(Purpose::Change, Access::Write, [&](StoreConnection& store, bool& found) {
        return writeRuleSettings(store, videoId, settings, found);
    });
}

Result<std::optional<Text>> SqliteStore::setting(std::string_view name) {
    return run<std::optional<Text>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<Text>& value) { return readSetting(store, name, value); });
}

Result<> SqliteStore::setSetting(std::string_view name, const std::optional<Text>& value) {
    return run<std::monostate>(Purpose::Change, Access::Write, [&](StoreConnection& store, std::monostate&) {
        return writeSetting(store, name, value);
    });
}

Result<std::int64_t> SqliteStore::dataVersion() {
    return run<std::int64_t>(Purpose::Read, Access::Read, [](StoreConnection& store, std::int64_t& version) {
        return readDataVersion(store, version);
    });
}

Result<Text> SqliteStore::integrityCheck() {
    // Damage reported as a Problem is handled as in any other operation. If m_setAsideDamaged is
    // true, the check runs again in the new store, and the answer then describes that store and
    // not the file set aside.
    return run<Text>(Purpose::Read, Access::Read,
                             [](StoreConnection& store, Text& answer) { return checkIntegrity(store, answer); });
}

// SqliteStore is local to this source, so callers get it only as a StoreBackend. Passing no file
// still gives a store, whose operations fail with NoLocation once they reach openFile().
std::unique_ptr<StoreBackend> makeSqliteStore(std::optional<fs::path> file, const StoreOptions& options) {
    return std::make_unique<SqliteStore>(std::move(file), options);
}

}  // namespace trevolan::history
