// Growth figures and alert rules over 10,000 watched videos of 365 days each,
// as a refresh of every watched video or a reload of the list would judge
// them: the target is 50 ms for all of them. Timed on the days' plays
// (DayPlays), and beside it on whole days, which carry every count's text.
#include <benchmark/benchmark.h>

#include <span>
#include <string>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/dates.h"
#include "analysis/growth.h"

namespace {

using namespace trevolan::analysis;

constexpr int kVideos = 10'000;
constexpr int kDays = 365;

// The days of each video, plays rising with a weekly swing and a jump at the end.
const std::vector<std::vector<Day>>& videos() {
    static const std::vector<std::vector<Day>> all = [] {
        std::vector<std::vector<Day>> made;
        const CalendarDate first = *parseDate("2024-01-01");
        for (int v = 0; v < kVideos; ++v) {
            std::vector<Day>& days = made.emplace_back();
            for (int d = 0; d < kDays; ++d) {
                const int plays = 1000 + v % 97 + d * 3 + (d % 7) * 40 + (d == kDays - 1 ? 5000 * (v % 3) : 0);
                days.push_back(
                    makeDay(formatDate(first + std::chrono::days(d)), {std::to_string(plays), "1", "2", "3", "4", "5"}));
            }
        }
        return made;
    }();
    return all;
}

template <typename DayType>
void judgeAll(benchmark::State& state, const std::vector<std::vector<DayType>>& all) {
    const Rules rules;
    for (auto _ : state) {
        std::size_t raised = 0;
        for (const std::vector<DayType>& days : all) {
            const Growth growth = growthOf(std::span<const DayType>(days));
            raised += evaluateRules(std::span<const DayType>(days), growth.totalPlays, rules).size();
            benchmark::DoNotOptimize(growth);
        }
        benchmark::DoNotOptimize(raised);
    }
    state.counters["videos"] = kVideos;
}

void BM_GrowthAndRules(benchmark::State& state) {
    static const std::vector<std::vector<DayPlays>> plays = [] {
        std::vector<std::vector<DayPlays>> made;
        for (const std::vector<Day>& days : videos()) {
            made.push_back(playsOf(days));
        }
        return made;
    }();
    judgeAll(state, plays);
}
BENCHMARK(BM_GrowthAndRules)->Unit(benchmark::kMillisecond);

void BM_GrowthAndRulesOfWholeDays(benchmark::State& state) {
    judgeAll(state, videos());
}
BENCHMARK(BM_GrowthAndRulesOfWholeDays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
