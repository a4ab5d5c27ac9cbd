// history_writer STORE TAG COUNT DAYS
//
// A second program writing the history, for the tests of writers running at
// once and of a writer killed in the middle. STORE is a file or a
// PostgreSQL connection string. For i from 0 to COUNT-1 it
// records an analysis of the video TAG-i with DAYS days, then one day of the
// video "shared" dated "TAG/i", and prints "committed i" once both are in.
// At the first failure it prints "failed i: <reason>" and exits 1.
//
// With TAG "alerts" it records COUNT times instead the same eight days of the
// watched video "hot", whose last day spikes, and prints "raised N" with the
// number of alerts each recording raised.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"

using namespace trevolan::history;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: history_writer STORE TAG COUNT DAYS\n");
        return 2;
    }
    const std::string tag = argv[2];
    const int count = std::atoi(argv[3]);
    const int days = std::atoi(argv[4]);
    HistoryStore store{parseStoreAddress(argv[1])};
    if (tag == "alerts") {
        AnalysisRecord hot{.videoId = "hot", .labels = {}, .days = {}, .analysedAt = std::chrono::system_clock::now()};
        for (int d = 0; d < 8; ++d) {
            hot.days.push_back(
                trevolan::analysis::makeDay(test::dateAfterNewYear(d), {d < 7 ? "1000" : "9000", "0", "0", "0", "0", "0"}));
        }
        for (int i = 0; i < count; ++i) {
            const Result<RecordSummary> result = store.record(hot);
            if (!result.ok()) {
                std::printf("failed %d: %s\n", i, result.failure->reason.c_str());
                return 1;
            }
            std::printf("raised %zu\n", result.value.alerts.size());
            std::fflush(stdout);
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const TimePoint now = std::chrono::system_clock::now();
        const std::vector<AnalysisRecord> analyses = {
            test::analysisOf(tag + "-" + std::to_string(i), i % 30, days, now, i),
            {.videoId = "shared",
             .labels = {},
             .days = {test::dayRow(tag + "/" + std::to_string(i), i)},
             .analysedAt = now},
        };
        for (const AnalysisRecord& analysis : analyses) {
            const Result<RecordSummary> result = store.record(analysis);
            if (!result.ok() || result.notice) {
                std::printf("failed %d: %s\n", i,
                            result.ok() ? result.notice->c_str() : result.failure->reason.c_str());
                return 1;
            }
        }
        std::printf("committed %d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
