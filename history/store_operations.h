#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/history_types.h"
#include "history/store_connection.h"

namespace trevolan::history {

// What HistoryStore does with an open store, one function per operation, each
// with its SQL beside it. Each fills its answer and gives the problem it met;
// HistoryStore opens the store, sets damaged files aside and words failures.

// Records an analysis with at least one day in one transaction.
std::optional<Problem> recordAnalysis(StoreConnection& store, const AnalysisRecord& analysis, RecordSummary& summary);

std::optional<Problem> readDays(StoreConnection& store, std::string_view videoId, std::vector<StoredDay>& days);
std::optional<Problem> readDayCount(StoreConnection& store, std::string_view videoId, int& count);
std::optional<Problem> readLastFetched(StoreConnection& store, std::string_view videoId,
                                       std::optional<TimePoint>& time);

std::optional<Problem> readVideo(StoreConnection& store, std::string_view videoId, std::optional<VideoSummary>& video);
enum class VideoList { All, Watched };
std::optional<Problem> readVideos(StoreConnection& store, VideoList which, std::vector<VideoSummary>& videos);

// Each in one transaction; `changed` counts the videos changed.
std::optional<Problem> watchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed);
std::optional<Problem> unwatchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed);
std::optional<Problem> deleteVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed);

// Alerts, the newest first, then by video and rule.
std::optional<Problem> readAlerts(StoreConnection& store, const AlertQuery& query, std::vector<StoredAlert>& alerts);
// The alerts raised since a time that have not gone out on a channel yet.
std::optional<Problem> readPendingAlerts(StoreConnection& store, AlertChannel channel, TimePoint raisedSince,
                                         std::vector<StoredAlert>& alerts);
std::optional<Problem> markAlertsDelivered(StoreConnection& store, std::span<const std::int64_t> ids, TimePoint at,
                                           AlertChannel channel, int& changed);

// Alerts of another store, in one transaction (HistoryStore::putAlerts).
std::optional<Problem> putAlerts(StoreConnection& store, std::span<const StoredAlert> alerts, int& added);

// A video's rule settings; `found` false for a video the store does not hold.
std::optional<Problem> readRuleSettings(StoreConnection& store, std::string_view videoId,
                                        analysis::RuleSettings& settings);
std::optional<Problem> writeRuleSettings(StoreConnection& store, std::string_view videoId,
                                         const analysis::RuleSettings& settings, bool& found);

// The program's settings by name; none for one not set.
std::optional<Problem> readSetting(StoreConnection& store, std::string_view name, std::optional<Text>& value);
std::optional<Problem> writeSetting(StoreConnection& store, std::string_view name, const std::optional<Text>& value);

// Brings every video's growth figures up to date from its days, as a store
// of version 1 needs once.
std::optional<Problem> refreshGrowth(StoreConnection& store);

std::optional<Problem> checkIntegrity(StoreConnection& store, Text& answer);

// SQLite's PRAGMA data_version of this connection.
std::optional<Problem> readDataVersion(StoreConnection& store, std::int64_t& version);

}  // namespace trevolan::history
