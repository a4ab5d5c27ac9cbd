// The history store's speed and size: recording one 30-day analysis, one
// video's whole history and the list of all videos out of a store of 10,000
// videos with 365 days each, and that store's size per video-day.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/dates.h"
#include "analysis/day.h"
#include "history/history_store.h"

namespace {

namespace fs = std::filesystem;
using namespace trevolan::history;

constexpr int kVideos = 10'000;
constexpr int kDaysPerVideo = 365;
constexpr int kWindow = 30;  // the days of one analysis

// A fresh folder, removed with its contents at the end: on the disk of the
// temporary folder, or in memory (/dev/shm, where a sync costs nothing).
class Folder {
public:
    explicit Folder(bool inMemory) {
        const fs::path parent =
            inMemory && fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (parent / "trevolan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    fs::path file() const { return m_path / "history.sqlite3"; }

private:
    fs::path m_path;
};

// Counts of the size the API gives: plays up to millions, the others smaller.
class Counts {
public:
    std::array<Text, trevolan::analysis::kMetrics.size()> next() {
        const std::uint32_t plays = draw() % 3'000'000;
        return {std::to_string(plays),        std::to_string(plays / 40 + draw() % 100),
                std::to_string(draw() % 900), std::to_string(draw() % 300),
                std::to_string(draw() % 50),  std::to_string(draw() % 400)};
    }

private:
    std::uint32_t draw() {
        m_state = m_state * 1664525u + 1013904223u;
        return m_state >> 8;
    }
    std::uint32_t m_state = 12345;
};

Text dateAfter(int offset) {
    using namespace std::chrono;
    return trevolan::analysis::formatDate(sys_days{2024y / January / 1} + days{offset});
}

AnalysisRecord analysisOf(int video, int firstDay, int days, Counts& counts) {
    AnalysisRecord analysis{.videoId = std::to_string(7'300'000'000'000'000'000LL + video),
                            .labels = {.title = "春节 vlog 第一天 #" + std::to_string(video),
                                       .author = "小明",
                                       .publishTime = "2024-01-01 08:00:00",
                                       .category = "生活",
                                       .musicAuthor = "某人",
                                       .musicTitle = "原声"},
                            .days = {},
                            .analysedAt = std::chrono::system_clock::now()};
    for (int day = firstDay; day < firstDay + days; ++day) {
        analysis.days.push_back(trevolan::analysis::makeDay(dateAfter(day), counts.next()));
    }
    return analysis;
}

struct RecordCase {
    bool inMemory;
    bool sameVideo;  // the same video again (its 30 days replaced), or a new one each time
};

// One 30-day analysis recorded: one transaction, synchronous=FULL.
void BM_RecordThirtyDays(benchmark::State& state, RecordCase c) {
    Folder folder(c.inMemory);
    HistoryStore store(folder.file());
    Counts counts;
    std::vector<AnalysisRecord> analyses;
    for (int video = 0; video < 1000; ++video) {
        analyses.push_back(analysisOf(c.sameVideo ? 0 : video, 0, kWindow, counts));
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
BENCHMARK_CAPTURE(BM_RecordThirtyDays, new_video_on_disk, RecordCase{false, false})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordThirtyDays, same_video_on_disk, RecordCase{false, true})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordThirtyDays, new_video_in_memory, RecordCase{true, false})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecordThirtyDays, same_video_in_memory, RecordCase{true, true})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 10,000 videos with 365 days each, grown as use grows it: 30-day analyses,
// every video's first 30 days, then every video's next 30, and so on, so that
// the days of one video are spread over the file. Built once, in memory.
class LargeStore {
public:
    static LargeStore& instance() {
        static LargeStore store;
        return store;
    }

    HistoryStore& store() { return m_store; }
    double bytesPerVideoDay() const { return m_bytesPerVideoDay; }
    double buildSeconds() const { return m_buildSeconds; }
    const Text& failure() const { return m_failure; }

private:
    LargeStore() : m_folder(/*inMemory=*/true), m_store(std::nullopt) {
        const auto start = std::chrono::steady_clock::now();
        {
            HistoryStore builder(m_folder.file());
            Counts counts;
            for (int first = 0; first < kDaysPerVideo && m_failure.empty(); first += kWindow) {
                for (int video = 0; video < kVideos && m_failure.empty(); ++video) {
                    const Result<RecordSummary> result =
                        builder.record(analysisOf(video, first, std::min(kWindow, kDaysPerVideo - first), counts));
                    if (!result.ok()) {
                        m_failure = result.failure->reason;
                    }
                }
            }
        }  // closed: the WAL is folded into the file
        m_buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_bytesPerVideoDay =
            static_cast<double>(fs::file_size(m_folder.file())) / (double{kVideos} * double{kDaysPerVideo});
        m_store = HistoryStore(m_folder.file());
    }

    Folder m_folder;
    HistoryStore m_store;
    double m_bytesPerVideoDay = 0;
    double m_buildSeconds = 0;
    Text m_failure;
};

void BM_StoreSizePerVideoDay(benchmark::State& state) {
    LargeStore& large = LargeStore::instance();
    if (!large.failure().empty()) {
        state.SkipWithError(large.failure().c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(large.bytesPerVideoDay());
    }
    state.counters["bytes_per_video_day"] = large.bytesPerVideoDay();
    state.counters["build_seconds"] = large.buildSeconds();
}
BENCHMARK(BM_StoreSizePerVideoDay)->Iterations(1);

// One video's whole history (365 days), a different video each time.
void BM_OneVideoHistory(benchmark::State& state) {
    LargeStore& large = LargeStore::instance();
    int video = 0;
    for (auto _ : state) {
        video = (video + 7919) % kVideos;
        const auto days = large.store().days(std::to_string(7'300'000'000'000'000'000LL + video));
        if (days.value.size() != kDaysPerVideo) {
            state.SkipWithError("not every day came back");
            break;
        }
    }
}
BENCHMARK(BM_OneVideoHistory)->Unit(benchmark::kMillisecond);

// The list of all 10,000 videos with their latest day's plays.
void BM_VideoList(benchmark::State& state) {
    LargeStore& large = LargeStore::instance();
    for (auto _ : state) {
        const auto videos = large.store().videos();
        if (videos.value.size() != kVideos) {
            state.SkipWithError("not every video came back");
            break;
        }
    }
}
BENCHMARK(BM_VideoList)->Unit(benchmark::kMillisecond);

}  // namespace
