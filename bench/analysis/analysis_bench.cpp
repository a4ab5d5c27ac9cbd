/*
 * Times the local work of an analysis on canned answers, so no network delay enters the figures.
 * One benchmark runs the whole path from address to finished chart page, with a view in memory in
 * place of the window. The other two time single stages of it, the chart option and the page
 * build, to show where a change in the total comes from. Inputs are built before each timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/analysis.h"
#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/radar_queries.h"
#include "analysis/video_reference.h"
#include "tests/analysis/memory_view.h"

namespace {

using namespace trevolan::analysis;

// The title mixes ASCII, Chinese characters and an emoji of four UTF-8 bytes, so reading it is
// timed on multi-byte text.
const Text kInfo = R"({"code":0,"data":{"item_title":"春节 vlog 😀 第一天","author_nickname":"小明",)"
                   R"("create_time":1700000000,"first_level_label_name":"生活","music_author_name":"某人",)"
                   R"("music_title":"原声","vid":"v0200"}})";

// Counts are made by joining digits to the day's number: day 1 gives 18734 plays, 112 likes, 31
// comments and 15 shares. Comments are sent as a quoted string, the other counts as numbers. The
// dates all fall in January, so `days` must not exceed 31.
Text trendAnswer(int days) {
    Text answer = R"({"code":0,"data":[)";
    for (int day = 0; day < days; ++day) {
        if (day > 0) {
            answer += ",";
        }
        const std::string n = std::to_string(day + 1);
        answer += R"({"date":"2024-01-)" + std::string(day < 9 ? "0" : "") + n + R"(","vv":)" + n + "8734" +
                  R"(,"like_cnt":)" + n + "12" + R"(,"comment_cnt":"3)" + n + R"(","follow_cnt":)" + n +
                  R"(,"download_cnt":2,"share_cnt":)" + n + "5}";
    }
    return answer + "]}";
}

// Everything an analysis does on its own once the answers are in: the id from a
// share-page address, the labels, a 30-day grid with totals, the option and the page.
void BM_LocalCostOfOneAnalysis(benchmark::State& state) {
    const AnalysisSettings settings{.radarApiOrigin = "https://cc.oceanengine.com",
                                    .shortLinkHost = "v.douyin.com",
                                    .sharePageHost = "iesdouyin.com",
                                    .sharePageOrigin = "https://www.iesdouyin.com"};
    const AnalysisContext context{.settings = settings};
    const Text trend = trendAnswer(30);
    const Text address = settings.sharePageOrigin + "/share/video/7301234567890123456/?region=CN&mid=1";
    test::MemoryView view;
    for (auto _ : state) {
        // Starts afresh each round, so no labels or days carry over from the round before.
        VideoFigures figures{.reference = address};
        view.resetGrid();
        figures.id = resolveVideoId(address, context);
        readVideoInfoAnswer(figures, kInfo);
        view.showVideoInfo(figures);
        readTrendAnswer(figures, trend);
        view.fillTrendGrid(figures);
        view.loadShareUrl(sharePageUrl(figures.id, settings));
        view.showTrendChart(figures);
        // back() needs a page in the list; showTrendChart has just added this round's.
        benchmark::DoNotOptimize(view.chartPages.back().data());
        // The view outlives the loop, so without clearing, its pages and addresses would pile up
        // over the rounds and memory growth would distort the time.
        view.chartPages.clear();
        view.shareUrls.clear();
    }
}
BENCHMARK(BM_LocalCostOfOneAnalysis)->Unit(benchmark::kMillisecond);

void BM_ChartOptionOf30Days(benchmark::State& state) {
    VideoFigures figures;
    // Parsed once outside the loop: only the building of the option is timed.
    readTrendAnswer(figures, trendAnswer(30));
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildChartOption(figures.days));
    }
}
BENCHMARK(BM_ChartOptionOf30Days)->Unit(benchmark::kMicrosecond);

void BM_ChartPageBuild(benchmark::State& state) {
    // The option holds no days, which keeps the cost of chart data out of this figure.
    const Text snippet = buildChartSnippet("1311px", "304px", R"({"xAxis":{"data":[]}})");
    buildChartPage(snippet);  // the page frame is made once per process
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildChartPage(snippet));
    }
    // The rate counts the chart script's bytes alone, leaving out the snippet and the page frame.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chartScriptText().size()));
}
BENCHMARK(BM_ChartPageBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
