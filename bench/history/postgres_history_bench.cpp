// The PostgreSQL store's speed, over the Unix socket of a server of the
// benchmark's own (the tests' server, started in a temporary folder):
// recording one 30-day analysis, and one video's whole history and the list
// of all videos out of a database of 10,000 videos with 365 days each.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/dates.h"
#include "analysis/day.h"
#include "history/history_store.h"
#include "tests/history/postgres_server.h"

namespace {

using namespace trevolan::history;
using trevolan::history::test::PostgresServer;

constexpr int kVideos = 10'000;
constexpr int kDaysPerVideo = 365;
constexpr int kWindow = 30;

// The shared server, or why there is none.
PostgresServer* server(std::string& whyNot) {
    bool missing = false;
    return PostgresServer::shared(whyNot, missing);
}

Text dateAfter(int offset) {
    using namespace std::chrono;
    return trevolan::analysis::formatDate(sys_days{2024y / January / 1} + days{offset});
}

Text videoIdOf(int video) {
    return std::to_string(7'300'000'000'000'000'000LL + video);
}

AnalysisRecord analysisOf(int video, int firstDay, std::uint32_t& seed) {
    AnalysisRecord analysis{.videoId = videoIdOf(video),
                            .labels = {.title = "春节 vlog 第一天 #" + std::to_string(video),
                                       .author = "小明",
                                       .publishTime = "2024-01-01 08:00:00",
                                       .category = "生活",
                                       .musicAuthor = "某人",
                                       .musicTitle = "原声"},
                            .days = {},
                            .analysedAt = std::chrono::system_clock::now()};
    for (int day = firstDay; day < firstDay + kWindow; ++day) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t plays = (seed >> 8) % 3'000'000;
        analysis.days.push_back(trevolan::analysis::makeDay(
            dateAfter(day), {std::to_string(plays), std::to_string(plays / 40), "12", "3", "0", "7"}));
    }
    return analysis;
}

// One 30-day analysis recorded: one transaction over the socket.
void BM_PostgresRecordThirtyDays(benchmark::State& state, bool sameVideo) {
    std::string whyNot;
    PostgresServer* postgres = server(whyNot);
    if (postgres == nullptr) {
        state.SkipWithError(whyNot.c_str());
        return;
    }
    HistoryStore store(PostgresAddress{postgres->socketAddress(postgres->newDatabase())});
    std::uint32_t seed = 12345;
    std::vector<AnalysisRecord> analyses;
    for (int video = 0; video < 1000; ++video) {
        analyses.push_back(analysisOf(sameVideo ? 0 : video, 0, seed));
    }
    store.record(analyses[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        const Result<RecordSummary> result = store.record(analyses[next++ % analyses.size()]);
        if (!result.ok()) {
            state.SkipWithError(result.failure->reason.c_str());
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_PostgresRecordThirtyDays, new_video, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostgresRecordThirtyDays, same_video, true)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10,000 videos with 365 days each, loaded by SQL on the server in the
// store's own layout, the days of one video spread over the table as daily
// use spreads them (day by day across all videos).
class LargeDatabase {
public:
    static LargeDatabase& instance() {
        static LargeDatabase database;
        return database;
    }

    HistoryStore& store() { return *m_store; }
    const std::string& failure() const { return m_failure; }
    double loadSeconds() const { return m_loadSeconds; }

private:
    LargeDatabase() {
        PostgresServer* postgres = server(m_failure);
        if (postgres == nullptr) {
            return;
        }
        const std::string address = postgres->socketAddress(postgres->newDatabase());
        m_store.emplace(PostgresAddress{address});
        if (const Result<> opened = m_store->open(); !opened.ok()) {
            m_failure = opened.failure->reason;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const std::string videos = std::to_string(kVideos - 1);
        const std::string days = std::to_string(kDaysPerVideo - 1);
        const std::optional<std::string> loaded = postgres->psql(
            address,
            "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, "
            "first_analysed, last_analysed, day_count, first_day, last_day, latest_plays, total_plays) "
            "SELECT (7300000000000000000 + g)::text, '春节 vlog 第一天 #' || g, '小明', '2024-01-01 08:00:00', '生活', "
            "'某人', '原声', to_timestamp(1700000000), to_timestamp(1700000000 + g), " +
                std::to_string(kDaysPerVideo) +
                ", '2024-01-01', '2024-12-30', 1000, 365000 FROM generate_series(0, " + videos +
                ") AS g; "
                "INSERT INTO day (video, day, plays, likes, comments, follows, downloads, shares, fetched_at, "
                "fetched_by) SELECT v.id, date '2024-01-01' + d, (v.id * 7919 + d * 104729) % 3000000, 2500, 12, 3, "
                "0, 7, to_timestamp(1700000000 + d * 86400), 'bench@localhost' FROM generate_series(0, " +
                days + ") AS d CROSS JOIN video AS v ORDER BY d, v.id; ANALYZE");
        if (!loaded) {
            m_failure = "the load failed";
        }
        m_loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::optional<HistoryStore> m_store;
    std::string m_failure;
    double m_loadSeconds = 0;
};

// One video's whole history (365 days), a different video each time.
void BM_PostgresOneVideoHistory(benchmark::State& state) {
    LargeDatabase& large = LargeDatabase::instance();
    if (!large.failure().empty()) {
        state.SkipWithError(large.failure().c_str());
        return;
    }
    int video = 0;
    for (auto _ : state) {
        video = (video + 7919) % kVideos;
        const auto days = large.store().days(videoIdOf(video));
        if (days.value.size() != kDaysPerVideo) {
            state.SkipWithError("not every day came back");
            break;
        }
    }
    state.counters["load_seconds"] = large.loadSeconds();
}
BENCHMARK(BM_PostgresOneVideoHistory)->UseRealTime()->Unit(benchmark::kMillisecond);

// The list of all 10,000 videos with their latest day's plays.
void BM_PostgresVideoList(benchmark::State& state) {
    LargeDatabase& large = LargeDatabase::instance();
    if (!large.failure().empty()) {
        state.SkipWithError(large.failure().c_str());
        return;
    }
    for (auto _ : state) {
        const auto videos = large.store().videos();
        if (videos.value.size() != kVideos) {
            state.SkipWithError("not every video came back");
            break;
        }
    }
}
BENCHMARK(BM_PostgresVideoList)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
