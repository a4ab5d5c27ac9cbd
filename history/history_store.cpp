#include "history/history_store.h"

#include <utility>

#include "history/postgres_store.h"
#include "history/store_backend.h"

namespace trevolan::history {

namespace fs = std::filesystem;

HistoryStore::HistoryStore(std::optional<fs::path> file, const StoreOptions& options)
    : m_file(std::move(file)),
      m_description(m_file ? m_file->string() : Text()),
      m_backend(makeSqliteStore(m_file, options)) {}

HistoryStore::HistoryStore(const fs::path& file, const StoreOptions& options)
    : HistoryStore(std::optional<fs::path>(file), options) {}

HistoryStore::HistoryStore(const StoreAddress& address, const StoreOptions& options)
    : m_description(describeAddress(address)) {
    if (const auto* file = std::get_if<fs::path>(&address)) {
        m_file = *file;
        m_backend = makeSqliteStore(m_file, options);
    } else {
        m_backend = makePostgresStore(std::get<PostgresAddress>(address), options);
    }
}

HistoryStore::HistoryStore(Failure refusal) : m_backend(makeRefusingStore(std::move(refusal))) {}

HistoryStore::~HistoryStore() = default;
HistoryStore::HistoryStore(HistoryStore&& other) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&& other) noexcept = default;

const std::optional<fs::path>& HistoryStore::file() const {
    return m_file;
}

Text HistoryStore::description() const {
    return m_description;
}

Result<> HistoryStore::open() {
    return m_backend->open();
}

Result<RecordSummary> HistoryStore::record(const AnalysisRecord& analysis) {
    if (analysis.days.empty()) {
        return {};
    }
    return m_backend->record(analysis);
}

Result<std::vector<StoredDay>> HistoryStore::days(std::string_view videoId) {
    return m_backend->days(videoId);
}

Result<int> HistoryStore::dayCount(std::string_view videoId) {
    return m_backend->dayCount(videoId);
}

Result<std::optional<TimePoint>> HistoryStore::lastFetched(std::string_view videoId) {
    return m_backend->lastFetched(videoId);
}

Result<std::optional<VideoSummary>> HistoryStore::video(std::string_view videoId) {
    return m_backend->video(videoId);
}

Result<std::vector<VideoSummary>> HistoryStore::videos() {
    return m_backend->videos();
}

Result<std::vector<VideoSummary>> HistoryStore::watchedVideos() {
    return m_backend->watchedVideos();
}

Result<int> HistoryStore::watch(std::span<const Text> videoIds) {
    return m_backend->watch(videoIds);
}

Result<int> HistoryStore::unwatch(std::span<const Text> videoIds) {
    return m_backend->unwatch(videoIds);
}

Result<int> HistoryStore::deleteVideos(std::span<const Text> videoIds) {
    return m_backend->deleteVideos(videoIds);
}

Result<std::vector<StoredAlert>> HistoryStore::alerts(const AlertQuery& query) {
    return m_backend->alerts(query);
}

Result<std::vector<StoredAlert>> HistoryStore::pendingAlerts(AlertChannel channel, TimePoint raisedSince) {
    return m_backend->pendingAlerts(channel, raisedSince);
}

Result<int> HistoryStore::markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) {
    return m_backend->markDelivered(alertIds, at, channel);
}

Result<analysis::RuleSettings> HistoryStore::ruleSettings(std::string_view videoId) {
    return m_backend->ruleSettings(videoId);
}

Result<bool> HistoryStore::setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) {
    return m_backend->setRuleSettings(videoId, settings);
}

Result<std::optional<Text>> HistoryStore::setting(std::string_view name) {
    return m_backend->setting(name);
}

Result<> HistoryStore::setSetting(std::string_view name, const std::optional<Text>& value) {
    return m_backend->setSetting(name, value);
}

Result<std::int64_t> HistoryStore::dataVersion() {
    return m_backend->dataVersion();
}

Result<int> HistoryStore::putAlerts(std::span<const StoredAlert> alerts) {
    return m_backend->putAlerts(alerts);
}

Result<RefreshTurn> HistoryStore::beginRefresh(std::string_view videoId, std::chrono::hours skipWithin) {
    return m_backend->beginRefresh(videoId, skipWithin);
}

Result<> HistoryStore::endRefresh(std::string_view videoId, bool recorded) {
    return m_backend->endRefresh(videoId, recorded);
}

Result<Text> HistoryStore::integrityCheck() {
    return m_backend->integrityCheck();
}

}  // namespace trevolan::history
