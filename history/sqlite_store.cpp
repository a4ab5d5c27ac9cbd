#include "history/history_store.h"

#include <utility>

#include "history/damaged_file.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/store_connection.h"
#include "history/store_operations.h"

namespace trevolan::history {

namespace fs = std::filesystem;
using messages::Purpose;

namespace {

constexpr std::chrono::milliseconds kDefaultBusyTimeout = std::chrono::seconds(5);

// Whether an operation writes: a store that refuses writes fails it at once.
enum class Access { Read, Write };

}  // namespace

class HistoryStore::Impl {
public:
    Impl(std::optional<fs::path> file, const StoreOptions& options)
        : m_file(std::move(file)),
          m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })),
          m_setAsideDamaged(options.setAsideDamaged.value_or(false)) {
        if (m_file) {
            m_connection.emplace(*m_file, options.busyTimeout.value_or(kDefaultBusyTimeout));
        }
    }

    const std::optional<fs::path>& file() const { return m_file; }

    // The one way every operation runs: opens the store when needed, runs
    // the operation, and turns what went wrong into one line with the
    // purpose's prefix. Damage met on the way sets the file aside, and the
    // operation runs once more in a new store.
    template <typename T, typename Operation>
    Result<T> run(Purpose purpose, Access access, Operation operation) {
        Result<T> result;
        std::optional<Problem> problem = openAndRun(access, operation, result.value);
        if (problem && problem->kind == FailureKind::Damaged && !m_setAsideDamaged) {
            // Left as it is, and read afresh by the next operation.
            m_connection->closeUntouched();
            problem->cause = messages::damagedAndLeft(*m_file, problem->cause);
        } else if (problem && problem->kind == FailureKind::Damaged) {
            problem = setAsideDamaged(*m_connection, m_clock(), result.notice);
            if (!problem) {
                result.value = T{};
                problem = openAndRun(access, operation, result.value);
                if (problem && problem->kind == FailureKind::Damaged) {
                    problem->cause = messages::damagedAndKept(*m_file, problem->cause);
                }
            }
        }
        if (problem) {
            result.value = T{};
            result.failure = Failure{.kind = problem->kind, .reason = messages::failureLine(purpose, problem->cause)};
        }
        return result;
    }

private:
    template <typename T, typename Operation>
    std::optional<Problem> openAndRun(Access access, Operation& operation, T& value) {
        if (auto problem = open()) {
            return problem;
        }
        if (access == Access::Write && m_connection->writeRefusal()) {
            return m_connection->writeRefusal();
        }
        return operation(*m_connection, value);
    }

    std::optional<Problem> open() {
        if (!m_connection) {
            return Problem{FailureKind::NoLocation, messages::noHomeFolder()};
        }
        if (m_connection->isOpen()) {
            return std::nullopt;
        }
        std::optional<Problem> problem = m_connection->open();
        if (!problem) {
            problem = prepareStore(*m_connection);
        }
        if (problem && problem->kind == FailureKind::Damaged) {
            // Closed without a checkpoint, so that it is set aside as it was.
            m_connection->closeUntouched();
        } else if (problem) {
            m_connection->close();
        }
        return problem;
    }

    std::optional<fs::path> m_file;
    std::function<TimePoint()> m_clock;
    bool m_setAsideDamaged = false;
    std::optional<StoreConnection> m_connection;  // none without a file
};

HistoryStore::HistoryStore(std::optional<fs::path> file, const StoreOptions& options)
    : m_impl(std::make_unique<Impl>(std::move(file), options)) {}

HistoryStore::~HistoryStore() = default;
HistoryStore::HistoryStore(HistoryStore&& other) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&& other) noexcept = default;

const std::optional<fs::path>& HistoryStore::file() const {
    return m_impl->file();
}

Result<> HistoryStore::open() {
    return m_impl->run<std::monostate>(Purpose::Read, Access::Read,
                                       [](StoreConnection&, std::monostate&) { return std::optional<Problem>(); });
}

Result<RecordSummary> HistoryStore::record(const AnalysisRecord& analysis) {
    if (analysis.days.empty()) {
        return {};
    }
    return m_impl->run<RecordSummary>(
        Purpose::Save, Access::Write,
        [&](StoreConnection& store, RecordSummary& summary) { return recordAnalysis(store, analysis, summary); });
}

Result<std::vector<StoredDay>> HistoryStore::days(std::string_view videoId) {
    return m_impl->run<std::vector<StoredDay>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::vector<StoredDay>& days) { return readDays(store, videoId, days); });
}

Result<int> HistoryStore::dayCount(std::string_view videoId) {
    return m_impl->run<int>(Purpose::Read, Access::Read,
                            [&](StoreConnection& store, int& count) { return readDayCount(store, videoId, count); });
}

Result<std::optional<TimePoint>> HistoryStore::lastFetched(std::string_view videoId) {
    return m_impl->run<std::optional<TimePoint>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<TimePoint>& time) { return readLastFetched(store, videoId, time); });
}

Result<std::optional<VideoSummary>> HistoryStore::video(std::string_view videoId) {
    return m_impl->run<std::optional<VideoSummary>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<VideoSummary>& video) { return readVideo(store, videoId, video); });
}

Result<std::vector<VideoSummary>> HistoryStore::videos() {
    return m_impl->run<std::vector<VideoSummary>>(Purpose::Read, Access::Read,
                                                  [](StoreConnection& store, std::vector<VideoSummary>& videos) {
                                                      return readVideos(store, VideoList::All, videos);
                                                  });
}

Result<std::vector<VideoSummary>> HistoryStore::watchedVideos() {
    return m_impl->run<std::vector<VideoSummary>>(Purpose::Read, Access::Read,
                                                  [](StoreConnection& store, std::vector<VideoSummary>& videos) {
                                                      return readVideos(store, VideoList::Watched, videos);
                                                  });
}

Result<int> HistoryStore::watch(std::span<const Text> videoIds) {
    return m_impl->run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return watchVideos(store, videoIds, changed);
    });
}

Result<int> HistoryStore::unwatch(std::span<const Text> videoIds) {
    return m_impl->run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return unwatchVideos(store, videoIds, changed);
    });
}

Result<int> HistoryStore::deleteVideos(std::span<const Text> videoIds) {
    return m_impl->run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return history::deleteVideos(store, videoIds, changed);
    });
}

Result<std::vector<StoredAlert>> HistoryStore::alerts(const AlertQuery& query) {
    return m_impl->run<std::vector<StoredAlert>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::vector<StoredAlert>& alerts) { return readAlerts(store, query, alerts); });
}

Result<std::vector<StoredAlert>> HistoryStore::pendingAlerts(AlertChannel channel, TimePoint raisedSince) {
    return m_impl->run<std::vector<StoredAlert>>(
        Purpose::Read, Access::Read, [&](StoreConnection& store, std::vector<StoredAlert>& alerts) {
            return readPendingAlerts(store, channel, raisedSince, alerts);
        });
}

Result<int> HistoryStore::markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) {
    return m_impl->run<int>(Purpose::Change, Access::Write, [&](StoreConnection& store, int& changed) {
        return markAlertsDelivered(store, alertIds, at, channel, changed);
    });
}

Result<analysis::RuleSettings> HistoryStore::ruleSettings(std::string_view videoId) {
    return m_impl->run<analysis::RuleSettings>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, analysis::RuleSettings& settings) { return readRuleSettings(store, videoId, settings); });
}

Result<bool> HistoryStore::setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) {
    return m_impl->run<bool>(Purpose::Change, Access::Write, [&](StoreConnection& store, bool& found) {
        return writeRuleSettings(store, videoId, settings, found);
    });
}

Result<std::optional<Text>> HistoryStore::setting(std::string_view name) {
    return m_impl->run<std::optional<Text>>(
        Purpose::Read, Access::Read,
        [&](StoreConnection& store, std::optional<Text>& value) { return readSetting(store, name, value); });
}

Result<> HistoryStore::setSetting(std::string_view name, const std::optional<Text>& value) {
    return m_impl->run<std::monostate>(Purpose::Change, Access::Write, [&](StoreConnection& store, std::monostate&) {
        return writeSetting(store, name, value);
    });
}

Result<std::int64_t> HistoryStore::dataVersion() {
    return m_impl->run<std::int64_t>(Purpose::Read, Access::Read, [](StoreConnection& store, std::int64_t& version) {
        return readDataVersion(store, version);
    });
}

Result<Text> HistoryStore::integrityCheck() {
    return m_impl->run<Text>(Purpose::Read, Access::Read,
                             [](StoreConnection& store, Text& answer) { return checkIntegrity(store, answer); });
}

}  // namespace trevolan::history
