#include "history/analysis_history.h"

#include "analysis/grid_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_messages.h"
#include "tests/analysis/memory_view.h"
#include "tests/history/dated_radar.h"
#include "tests/history/history_test_support.h"
#include "tests/http/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

namespace fs = std::filesystem;
using analysis::Period;
using analysis::VideoFigures;
using test::DatedRadar;
using test::secondsAfterEpoch;
using Rows = std::vector<std::vector<Text>>;

// The grid rows of days, as an analysis of them shows them.
Rows rowsOf(const std::vector<analysis::Day>& days) {
    Rows rows;
    for (const analysis::Day& day : days) {
        rows.push_back(analysis::gridCells(day));
    }
    return rows;
}

// The grid rows of figures.
Rows gridRowsOf(const VideoFigures& figures) {
    return rowsOf(figures.days);
}

// Analyses against the dated fake API, recorded into a real SQLite file. The
// clock stands at noon UTC of "today", and local time is UTC.
class AnalysisHistoryTest : public ::testing::Test {
protected:
    AnalysisHistoryTest() {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }

    analysis::AnalysisContext context(const Text& origin) const {
        analysis::AnalysisContext context;
        context.settings = {.radarApiOrigin = origin,
                            .shortLinkHost = "short.invalid",
                            .sharePageHost = "share.test",
                            .sharePageOrigin = "https://www.share.test"};
        context.hooks.timeoutSeconds = 5;
        return context;
    }

    HistoryOptions options() {
        return {.busyTimeout = std::nullopt, .clock = [this] { return m_now; }};
    }

    // "Today" for the fake API and the clock alike.
    void setToday(int offset) {
        m_radar.setToday(offset);
        m_now = secondsAfterEpoch(1'704'067'200 + offset * 86'400 + 12 * 3600);  // 2024-01-01 00:00 UTC + days
    }

    struct Run {
        ShownFigures shown;
        Recorded recorded;
        analysis::test::MemoryView view;
    };

    // One analysis as a front end makes it: run through the view, then record.
    Run analyse(AnalysisHistory& history, Period period, const Text& origin, const Text& reference = "7301") {
        analysis::Analysis analysis(context(origin));
        Run run;
        run.shown = history.run(analysis, {.reference = reference, .period = period}, run.view);
        run.recorded = history.record(run.shown.fresh);
        return run;
    }
    Run analyse(AnalysisHistory& history, Period period) { return analyse(history, period, m_radar.origin()); }

    fs::path file() const { return m_dir / "history.sqlite3"; }

    DatedRadar m_radar;
    TimePoint m_now = secondsAfterEpoch(0);
    trevolan::test::TempDir m_dir;
};

// Two analyses on different days, the API answering each with its own 30
// days: all records shows their union in one longer grid, in date order, a
// day fetched twice with its later counts, and totals and rates over all of it.
TEST_F(AnalysisHistoryTest, AnalysesOnDifferentDaysMergeIntoOneLongerGrid) {
    AnalysisHistory history(file(), options());
    setToday(30);
    const Run first = analyse(history, Period::ThirtyDays);
    EXPECT_EQ(first.recorded.summary, (RecordSummary{.recorded = true, .newDays = 30, .daysStored = 30}));
    EXPECT_EQ(first.recorded.line, "");
    EXPECT_EQ(first.view.rows(), rowsOf(DatedRadar::daysOf(30, 30)));

    setToday(50);
    const Run second = analyse(history, Period::AllRecords);
    const std::vector<analysis::Day> expected =
        DatedRadar::unionOf(DatedRadar::daysOf(30, 30), DatedRadar::daysOf(30, 50));
    ASSERT_EQ(expected.size(), 50u);
    EXPECT_EQ(gridRowsOf(second.shown.shown), rowsOf(expected));
    EXPECT_EQ(second.view.rows(), rowsOf(expected));
    EXPECT_FALSE(second.shown.storedOnly);
    EXPECT_EQ(second.shown.reason, "");
    // The API was asked for 30 days, and its answer is what gets recorded.
    EXPECT_EQ(m_radar.requestLines().back(),
              "GET /creative_radar_api/v1/douyin/trend?item_id=7301&period_type=30 HTTP/1.1");
    EXPECT_EQ(gridRowsOf(second.shown.fresh), rowsOf(DatedRadar::daysOf(30, 50)));
    EXPECT_EQ(second.recorded.summary, (RecordSummary{.recorded = true, .newDays = 20, .daysStored = 50}));

    // Totals over the 50 days, as the analysis adds them up.
    VideoFigures sums;
    for (const analysis::Day& day : expected) {
        analysis::appendDay(sums, day);
    }
    EXPECT_EQ(second.view.totals, analysis::totalsText(sums.totals));
    EXPECT_EQ(second.view.chartPages.size(), 1u);
    EXPECT_NE(second.view.chartPages.back().find("\"" + expected.front().date + "\""), Text::npos);

    // What was shown before recording is what the store now holds.
    const auto stored = history.storedFigures("7301");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value.days, second.shown.shown.days);
    EXPECT_EQ(stored.value.totals.plays, second.shown.shown.totals.plays);
    EXPECT_EQ(stored.value.labels[0], "视频 7301");
}

// The API out of reach or without figures, with days stored: all records
// shows the stored days and says they are stored and when they were fetched;
// another period shows nothing and says how many days all records would show.
TEST_F(AnalysisHistoryTest, WithoutTheApiAllRecordsShowsTheStoredDays) {
    http::test::ClosedPort closed;
    const Text closedOrigin = "http://127.0.0.1:" + std::to_string(closed.port());
    struct Case {
        const char* what;
        bool closed;  // else the API answers without figures
        Period period;
        bool storedShown;
        const char* reasonStart;
        const char* reasonEnd;
    };
    const Case cases[] = {
        {"all records, API refused", true, Period::AllRecords, true, "无法连接数据接口：连接被拒绝",
         "；显示的是历史记录里已存的 30 天数据，最后获取于 2024-01-31 12:00"},
        {"all records, no figures", false, Period::AllRecords, true, "数据接口没有这个视频的数据",
         "；显示的是历史记录里已存的 30 天数据，最后获取于 2024-01-31 12:00"},
        {"7 days, API refused", true, Period::SevenDays, false, "无法连接数据接口：连接被拒绝",
         "；“全部”可显示历史记录里已存的 30 天数据"},
        {"30 days, no figures", false, Period::ThirtyDays, false, "数据接口没有这个视频的数据",
         "；“全部”可显示历史记录里已存的 30 天数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trevolan::test::TempDir dir;
        AnalysisHistory history(dir / "history.sqlite3", options());
        m_radar.setAnswering(true);
        setToday(30);
        analyse(history, Period::ThirtyDays);

        setToday(40);
        m_radar.setAnswering(false);  // for the API that answers without figures
        const Run run = analyse(history, c.period, c.closed ? closedOrigin : Text(m_radar.origin()));
        EXPECT_TRUE(run.shown.reason.starts_with(c.reasonStart)) << run.shown.reason;
        EXPECT_TRUE(run.shown.reason.ends_with(c.reasonEnd)) << run.shown.reason;
        EXPECT_EQ(run.shown.storedOnly, c.storedShown);
        EXPECT_EQ(run.view.rows(), c.storedShown ? rowsOf(DatedRadar::daysOf(30, 30)) : Rows{});
        // The stored labels stand in for those the API did not give.
        EXPECT_EQ(run.view.labels.at(analysis::InfoLabel::Title), c.storedShown ? "标题：视频 7301" : "标题：");
        EXPECT_FALSE(run.recorded.summary.recorded);
        EXPECT_EQ(run.recorded.line, "");
    }
}

// Nothing stored: the reason is the analysis's own, whatever the period.
TEST_F(AnalysisHistoryTest, WithNothingStoredTheReasonIsTheAnalysisAlone) {
    AnalysisHistory history(file(), options());
    for (const Period period : {Period::AllRecords, Period::SevenDays}) {
        const Run run = analyse(history, period, m_radar.origin(), "404");
        EXPECT_EQ(run.shown.reason, analysis::failureReason(run.shown.fresh));
        EXPECT_FALSE(run.shown.storedOnly);
        EXPECT_TRUE(run.view.rows().empty());
    }
    EXPECT_TRUE(history.store().videos().value.empty()) << "an analysis without figures records nothing";
}

// A history that cannot be written: the figures are shown as ever, and the
// one line says the history was not saved.
TEST_F(AnalysisHistoryTest, AFailedWriteIsOneLineAfterTheFigures) {
    trevolan::test::writeFile(m_dir / "a-file", "x");
    const fs::path newer = m_dir / "newer.sqlite3";
    {
        AnalysisHistory history(newer, options());
        setToday(20);
        analyse(history, Period::ThirtyDays);
    }
    ASSERT_EQ(test::sqliteShell(newer, "PRAGMA user_version = 99"), "");

    struct Case {
        const char* what;
        std::optional<fs::path> file;
        const char* lineStart;
        std::size_t rowsShown;  // all records: 30 fresh days, and stored ones readable
    };
    const Case cases[] = {
        {"no place for the file", std::nullopt, "历史记录未保存：找不到存放历史记录的文件夹", 30},
        {"folder is a file", m_dir / "a-file" / "history.sqlite3", "历史记录未保存：无法建立文件", 30},
        {"newer store", newer, "历史记录未保存：历史文件由较新版本的 Trevolan 写成", 40},
    };
    setToday(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisHistory history(c.file, options());
        const Run week = analyse(history, Period::SevenDays);
        EXPECT_EQ(week.view.rows(), rowsOf(DatedRadar::daysOf(7, 30)));
        EXPECT_EQ(week.shown.reason, "");
        EXPECT_FALSE(week.recorded.summary.recorded);
        EXPECT_TRUE(week.recorded.line.starts_with(c.lineStart)) << week.recorded.line;

        const Run all = analyse(history, Period::AllRecords);
        EXPECT_EQ(all.view.rows().size(), c.rowsShown);
        EXPECT_TRUE(all.recorded.line.starts_with(c.lineStart)) << all.recorded.line;
    }
}

// A database that cannot be reached (nothing listens on its port) fails the
// history in one line after the figures, as a file does: the figures are the
// API's, and the line names host, port and database, not the password.
TEST_F(AnalysisHistoryTest, AnUnreachableDatabaseIsOneLineAfterTheFigures) {
    const http::test::ClosedPort closed;
    const std::string port = std::to_string(closed.port());
    AnalysisHistory history(PostgresAddress{"postgresql://team:Pa55word@127.0.0.1:" + port + "/trevolan"}, options());
    setToday(30);
    const Run week = analyse(history, Period::SevenDays);
    EXPECT_EQ(week.view.rows(), rowsOf(DatedRadar::daysOf(7, 30)));
    EXPECT_FALSE(week.recorded.summary.recorded);
    EXPECT_EQ(week.recorded.line, "历史记录未保存：无法连接 PostgreSQL（主机 127.0.0.1，端口 " + port +
                                      "，数据库 trevolan）：服务器没有运行或拒绝连接");

    // All records shows the fresh days, and says why the stored ones are not there.
    const Run all = analyse(history, Period::AllRecords);
    EXPECT_EQ(all.view.rows(), rowsOf(DatedRadar::daysOf(30, 30)));
    EXPECT_NE(all.shown.reason.find("历史记录无法读取：无法连接 PostgreSQL"), Text::npos) << all.shown.reason;
    EXPECT_EQ(all.shown.reason.find("Pa55word"), Text::npos);
}

// A stored file that is damaged is set aside on the first read, and the line
// under the figures says so once.
TEST_F(AnalysisHistoryTest, ADamagedStoreIsSetAsideAndToldOnce) {
    trevolan::test::writeFile(file(), std::string(4096, 'x'));
    HistoryOptions defaultFile = options();
    defaultFile.setAsideDamaged = true;
    AnalysisHistory history(file(), defaultFile);
    setToday(30);
    const Run first = analyse(history, Period::AllRecords);
    EXPECT_EQ(first.view.rows().size(), 30u);
    EXPECT_NE(first.shown.reason.find("已改名为 history.sqlite3.broken-"), Text::npos) << first.shown.reason;
    EXPECT_TRUE(first.recorded.summary.recorded);
    const Run second = analyse(history, Period::AllRecords);
    EXPECT_EQ(second.shown.reason, "");
    EXPECT_EQ(second.recorded.line, "");
}

// A cancelled analysis shows and records nothing.
TEST_F(AnalysisHistoryTest, ACancelledAnalysisRecordsNothing) {
    AnalysisHistory history(file(), options());
    analysis::AnalysisContext cancelled = context(m_radar.origin());
    cancelled.hooks.cancelRequested = [] { return true; };
    analysis::Analysis analysis(cancelled);
    analysis::test::MemoryView view;
    const ShownFigures shown = history.run(analysis, {.reference = "7301", .period = Period::AllRecords}, view);
    EXPECT_TRUE(shown.fresh.outcome.cancelled);
    EXPECT_EQ(shown.reason, "");
    EXPECT_FALSE(history.record(shown.fresh).summary.recorded);
    EXPECT_FALSE(fs::exists(file()));
}

// The record of figures: the video id, its labels and the counts of each
// day as the grid holds them.
TEST_F(AnalysisHistoryTest, RecordOfFiguresKeepsLabelsDatesAndCounts) {
    VideoFigures figures{.reference = " 7301 ", .id = "7301"};
    figures.labels = {"标题", "作者", "发布时间", "分类", "音乐作者", "音乐名称"};
    analysis::appendDay(figures, analysis::makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}));
    analysis::appendDay(figures, analysis::makeDay("d2", {"", "1.5", "x", "-1", "007", "2147483648"}));
    const AnalysisRecord record = recordOf(figures, secondsAfterEpoch(5));
    EXPECT_EQ(record.videoId, "7301");
    EXPECT_EQ(record.labels, (VideoLabels{.title = "标题",
                                          .author = "作者",
                                          .publishTime = "发布时间",
                                          .category = "分类",
                                          .musicAuthor = "音乐作者",
                                          .musicTitle = "音乐名称"}));
    EXPECT_EQ(record.days,
              (std::vector<analysis::Day>{analysis::makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                                          analysis::makeDay("d2", {"", "1.5", "x", "-1", "007", "2147483648"})}));
    EXPECT_EQ(record.analysedAt, secondsAfterEpoch(5));
}

}  // namespace
}  // namespace trevolan::history
