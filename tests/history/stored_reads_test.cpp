#include "history/stored_reads.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/grid_cells.h"
#include "tests/analysis/memory_view.h"
#include "tests/history/dated_radar.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

namespace fs = std::filesystem;
using analysis::Period;
using test::DatedRadar;
using test::secondsAfterEpoch;

// What one run showed: its figures and line, and what its view was given.
struct Showing {
    Text reason;
    Text detail;
    Text reasonWithDetail;
    bool storedOnly = false;
    std::vector<analysis::Day> freshDays;
    std::vector<analysis::Day> shownDays;
    std::array<Text, analysis::kInfoFields.size()> shownLabels;
    std::vector<std::vector<Text>> viewRows;
    std::map<analysis::InfoLabel, Text> viewLabels;
    Text viewTotals;
    std::vector<Text> chartPages;
    std::vector<Text> shareUrls;

    friend bool operator==(const Showing&, const Showing&) = default;
};

Showing showingOf(const ShownFigures& shown, const analysis::test::MemoryView& view) {
    return {.reason = shown.reason,
            .detail = shown.detail,
            .reasonWithDetail = shown.reasonWithDetail,
            .storedOnly = shown.storedOnly,
            .freshDays = shown.fresh.days,
            .shownDays = shown.shown.days,
            .shownLabels = shown.shown.labels,
            .viewRows = view.rows(),
            .viewLabels = view.labels,
            .viewTotals = view.totals,
            .chartPages = view.chartPages,
            .shareUrls = view.shareUrls};
}

void PrintTo(const Showing& showing, std::ostream* out) {
    *out << "reason \"" << showing.reason << "\", " << showing.shownDays.size() << " days shown of "
         << showing.freshDays.size() << " fresh, " << showing.viewRows.size() << " rows in the view";
}

enum class Stored { Nothing, ThirtyDays, Unreadable };

// The window runs its analyses with the store's reads on the store's thread;
// trevolan-cli runs them through AnalysisHistory::run. Both show the same,
// case by case: a run with its reads made directly on the store matches
// run's, against the dated fake API, the clock standing at noon UTC.
TEST(StoredReadsTest, AnAnalysisShowsWhatTheHistoryShows) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const struct {
        const char* what;
        Stored stored;
        Period period;
        bool answering;  // else the API answers without figures
        Text reference;
        int dayCountReads;  // the reads the analysis waits for
        int videoReads;
    } cases[] = {
        {"30 days over stored days", Stored::ThirtyDays, Period::ThirtyDays, true, "7301", 0, 0},
        {"all records over stored days", Stored::ThirtyDays, Period::AllRecords, true, "7301", 0, 1},
        {"all records, nothing stored", Stored::Nothing, Period::AllRecords, true, "7301", 0, 1},
        {"all records without figures: the stored days", Stored::ThirtyDays, Period::AllRecords, false, "7301", 0, 1},
        {"7 days without figures: what all records holds", Stored::ThirtyDays, Period::SevenDays, false, "7301", 1, 0},
        {"7 days without figures, nothing stored", Stored::Nothing, Period::SevenDays, false, "7301", 1, 0},
        {"all records, the history unreadable", Stored::Unreadable, Period::AllRecords, true, "7301", 0, 1},
        {"7 days without figures, the history unreadable", Stored::Unreadable, Period::SevenDays, false, "7301", 1, 0},
        {"an empty address", Stored::ThirtyDays, Period::AllRecords, true, "", 0, 0},
    };
    DatedRadar radar;
    const auto noonOf = [](int day) { return secondsAfterEpoch(1'704'067'200 + day * 86'400 + 12 * 3600); };
    TimePoint now = noonOf(30);
    const HistoryOptions options{.busyTimeout = std::nullopt, .clock = [&now] { return now; }};
    analysis::AnalysisContext context;
    context.settings = {.radarApiOrigin = radar.origin(),
                        .shortLinkHost = "short.invalid",
                        .sharePageHost = "share.test",
                        .sharePageOrigin = "https://www.share.test"};
    context.hooks.timeoutSeconds = 5;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        trevolan::test::TempDir dir;
        std::optional<fs::path> file = dir / "history.sqlite3";
        if (c.stored == Stored::Unreadable) {
            trevolan::test::writeFile(dir / "a-file", "x");
            file = dir / "a-file" / "history.sqlite3";
        }
        AnalysisHistory history(file, options);
        radar.setAnswering(true);
        if (c.stored == Stored::ThirtyDays) {
            radar.setToday(30);
            now = noonOf(30);
            analysis::Analysis analysis(context);
            ASSERT_TRUE(history.record(history.run(analysis, {.reference = "7301", .period = Period::ThirtyDays}).fresh)
                            .summary.recorded);
        }
        radar.setToday(40);
        now = noonOf(40);
        radar.setAnswering(c.answering);
        const analysis::AnalysisRequest request{.reference = c.reference, .period = c.period};

        analysis::Analysis byHistory(context);
        analysis::test::MemoryView historyView;
        const ShownFigures expected = history.run(byHistory, request, historyView);

        int dayCountReads = 0;
        int videoReads = 0;
        const StoredReads direct = readsOf(history.store());
        const StoredReads counted{.dayCount =
                                      [&](const Text& id) {
                                          ++dayCountReads;
                                          return direct.dayCount(id);
                                      },
                                  .video =
                                      [&](const Text& id) {
                                          ++videoReads;
                                          return direct.video(id);
                                      }};
        analysis::Analysis byReads(context);
        analysis::test::MemoryView readsView;
        const ShownFigures shown = runWithStoredReads(byReads, request, readsView, counted, [&now] { return now; });

        EXPECT_EQ(showingOf(shown, readsView), showingOf(expected, historyView));
        EXPECT_EQ(dayCountReads, c.dayCountReads);
        EXPECT_EQ(videoReads, c.videoReads);
    }
}

}  // namespace
}  // namespace trevolan::history
