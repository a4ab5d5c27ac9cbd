// Growth figures and alert rules over 10,000 watched videos of 365 days each,
// as a refresh of every watched video or a reload of the list would judge
// them: the target is 50 ms for all of them.
#include <benchmark/benchmark.h>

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

void BM_GrowthAndRules(benchmark::State& state) {
    const std::vector<std::vector<Day>>& all = videos();
    const Rules rules;
    for (auto _ : state) {
        std::size_t raised = 0;
        for (const std::vector<Day>& days : all) {
            const Growth growth = growthOf(days);
            raised += evaluateRules(days, growth.totalPlays, rules).size();
            benchmark::DoNotOptimize(growth);
        }
        benchmark::DoNotOptimize(raised);
    }
    state.counters["videos"] = kVideos;
}
BENCHMARK(BM_GrowthAndRules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
