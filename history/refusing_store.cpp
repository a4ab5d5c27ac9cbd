/*
 * Answers the whole store interface without touching any storage. The factory at the end wraps a
 * given failure in an object, and each operation passes a purpose to one shared helper, which
 * builds a failed result from that failure. Arguments are ignored and no state changes after
 * construction, so calls may come in any order and a repeated call gives the same answer.
 */
#include <utility>

#include "history/history_messages.h"
#include "history/store_backend.h"

namespace trevolan::history {

namespace {

// A store that is not to be used (a settings file that names no usable
// history): every operation fails with the same cause, worded for what it
// was to do, and nothing is kept.
class RefusingStore final : public StoreBackend {
public:
    explicit RefusingStore(Failure refusal) : m_refusal(std::move(refusal)) {}

    // Fails like the rest, but no operation depends on it: the others refuse whether or not it was
    // called first.
    Result<> open() override { return refused<std::monostate>(messages::Purpose::Read); }
    Result<RecordSummary> record(const AnalysisRecord&) override { return refused<RecordSummary>(messages::Purpose::Save); }
    Result<std::vector<StoredDay>> days(std::string_view) override { return refused<std::vector<StoredDay>>(messages::Purpose::Read); }
    Result<int> dayCount(std::string_view) override { return refused<int>(messages::Purpose::Read); }
    Result<std::optional<TimePoint>> lastFetched(std::string_view) override {
        return refused<std::optional<TimePoint>>(messages::Purpose::Read);
    }
    Result<std::optional<VideoSummary>> video(std::string_view) override {
        return refused<std::optional<VideoSummary>>(messages::Purpose::Read);
    }
    Result<std::vector<VideoSummary>> videos() override { return refused<std::vector<VideoSummary>>(messages::Purpose::Read); }
    Result<std::vector<VideoSummary>> watchedVideos() override { return refused<std::vector<VideoSummary>>(messages::Purpose::Read); }
    // The span is not looked at, so even an empty one gives a failure and not a count of 0.
    Result<int> watch(std::span<const Text>) override { return refused<int>(messages::Purpose::Change); }
    Result<int> unwatch(std::span<const Text>) override { return refused<int>(messages::Purpose::Change); }
    Result<int> deleteVideos(std::span<const Text>) override { return refused<int>(messages::Purpose::Change); }
    Result<std::vector<StoredAlert>> alerts(const AlertQuery&) override { return refused<std::vector<StoredAlert>>(messages::Purpose::Read); }
    Result<std::vector<StoredAlert>> pendingAlerts(AlertChannel, TimePoint) override {
        return refused<std::vector<StoredAlert>>(messages::Purpose::Read);
    }
    Result<int> markDelivered(std::span<const std::int64_t>, TimePoint, AlertChannel) override {
        return refused<int>(messages::Purpose::Change);
    }
    Result<analysis::RuleSettings> ruleSettings(std::string_view) override {
        return refused<analysis::RuleSettings>(messages::Purpose::Read);
    }
    Result<bool> setRuleSettings(std::string_view, const analysis::RuleSettings&) override {
        return refused<bool>(messages::Purpose::Change);
    }
    Result<std::optional<Text>> setting(std::string_view) override { return refused<std::optional<Text>>(messages::Purpose::Read); }
    Result<> setSetting(std::string_view, const std::optional<Text>&) override { return refused<std::monostate>(messages::Purpose::Save); }
    Result<std::int64_t> dataVersion() override { return refused<std::int64_t>(messages::Purpose::Read); }
    Result<Text> integrityCheck() override { return refused<Text>(messages::Purpose::Read); }
    Result<int> putAlerts(std::span<const StoredAlert>) override { return refused<int>(messages::Purpose::Change); }
    // Worded as a read, while endRefresh is worded as a save. The caller gets a failure here and
    // not a turn, whatever the age passed in.
    Result<RefreshTurn> beginRefresh(std::string_view, std::chrono::hours) override {
        return refused<RefreshTurn>(messages::Purpose::Read);
    }
    Result<> endRefresh(std::string_view, bool) override { return refused<std::monostate>(messages::Purpose::Save); }

private:
    // T appears only in the return type and cannot be deduced, so each caller names the value type
    // of its own result.
    template <typename T>
    Result<T> refused(messages::Purpose purpose) const {
        Result<T> result;
        // The kind passes through unchanged, so callers can still branch on it; only the reason is
        // reworded for the purpose.
        result.failure = Failure{.kind = m_refusal.kind, .reason = messages::failureLine(purpose, m_refusal.reason)};
        return result;
    }

    // Holds the reason as it was given. The wording goes into each result and not back in here, so
    // it never piles up over repeated calls.
    Failure m_refusal;
};

}  // namespace

// The caller owns the store, which keeps its own copy of the refusal.
std::unique_ptr<StoreBackend> makeRefusingStore(Failure refusal) {
    return std::make_unique<RefusingStore>(std::move(refusal));
}

}  // namespace trevolan::history
