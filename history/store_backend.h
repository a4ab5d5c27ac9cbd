#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/history_result.h"
#include "history/history_store.h"
#include "history/history_types.h"

namespace trevolan::history {

// What a store does, whatever keeps it: HistoryStore passes every operation
// to one of these, a SQLite file or a PostgreSQL database. Each operation
// opens the store when it is not open yet and answers as HistoryStore's
// operation of the same name says; nothing throws.
class StoreBackend {
public:
    virtual ~StoreBackend() = default;

    virtual Result<> open() = 0;
    virtual Result<RecordSummary> record(const AnalysisRecord& analysis) = 0;
    virtual Result<std::vector<StoredDay>> days(std::string_view videoId) = 0;
    virtual Result<int> dayCount(std::string_view videoId) = 0;
    virtual Result<std::optional<TimePoint>> lastFetched(std::string_view videoId) = 0;
    virtual Result<std::optional<VideoSummary>> video(std::string_view videoId) = 0;
    virtual Result<std::vector<VideoSummary>> videos() = 0;
    virtual Result<std::vector<VideoSummary>> watchedVideos() = 0;
    virtual Result<int> watch(std::span<const Text> videoIds) = 0;
    virtual Result<int> unwatch(std::span<const Text> videoIds) = 0;
    virtual Result<int> deleteVideos(std::span<const Text> videoIds) = 0;
    virtual Result<std::vector<StoredAlert>> alerts(const AlertQuery& query) = 0;
    virtual Result<std::vector<StoredAlert>> pendingAlerts(AlertChannel channel, TimePoint raisedSince) = 0;
    virtual Result<int> markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) = 0;
    virtual Result<analysis::RuleSettings> ruleSettings(std::string_view videoId) = 0;
    virtual Result<bool> setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) = 0;
    virtual Result<std::optional<Text>> setting(std::string_view name) = 0;
    virtual Result<> setSetting(std::string_view name, const std::optional<Text>& value) = 0;
    virtual Result<std::int64_t> dataVersion() = 0;
    virtual Result<Text> integrityCheck() = 0;
    virtual Result<int> putAlerts(std::span<const StoredAlert> alerts) = 0;
    virtual Result<RefreshTurn> beginRefresh(std::string_view videoId, std::chrono::hours skipWithin) = 0;
    virtual Result<> endRefresh(std::string_view videoId, bool recorded) = 0;
};

// The store in a SQLite file; without a file every operation fails and says why.
std::unique_ptr<StoreBackend> makeSqliteStore(std::optional<std::filesystem::path> file, const StoreOptions& options);

// A store that fails every operation with the given failure.
std::unique_ptr<StoreBackend> makeRefusingStore(Failure refusal);

}  // namespace trevolan::history
