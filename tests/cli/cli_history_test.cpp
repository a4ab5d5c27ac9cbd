#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/growth.h"
#include "cli/cli_run.h"
#include "history/history_store.h"
#include "tests/history/dated_radar.h"
#include "tests/history/history_test_support.h"
#include "tests/http/loopback_server.h"
#include "tests/notify/private_bus.h"
#include "tests/support/csv_reader.h"
#include "tests/support/xlsx_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::cli {
namespace {

namespace fs = std::filesystem;
using history::test::DatedRadar;
using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;
using Records = std::vector<std::vector<std::string>>;

// The CSV records of days as trevolan-cli writes them for a video, without
// the rates: the id, the title, the date and the six counts.
Records csvRecordsOf(const std::string& id, const std::vector<analysis::Day>& days) {
    Records records;
    for (const analysis::Day& day : days) {
        std::vector<std::string> record{id, DatedRadar::labelsOf(id).title, day.date};
        for (const analysis::Count& count : day.counts) {
            record.push_back(count.given);
        }
        records.push_back(record);
    }
    return records;
}

// trevolan-cli against the dated fake API, with its history in a temporary
// folder: the default file under XDG_DATA_HOME, or the one --history names.
// Refreshes do not pause unless a test says so.
class CliHistoryTest : public ::testing::Test {
protected:
    CliHistoryTest() {
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", m_radar.origin().c_str(), 1);
        ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", "short.invalid", 1);
        ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "0", 1);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        // No settings file of the user's own names another history.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        // A pipe gets the whole tables.
        ::unsetenv("COLUMNS");
        // Alerts go to a session bus of the test's own, whose notification
        // service records them.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    Run run(const std::vector<std::string>& args, const std::string& tag = "run") {
        std::vector<std::string> argv{TREVOLAN_LOOPBACK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        const fs::path in = m_dir / (tag + ".in");
        const fs::path out = m_dir / (tag + ".out");
        const fs::path err = m_dir / (tag + ".err");
        writeFile(in, "");
        const int status = runProcess(argv, {.stdinFrom = in, .stdoutTo = out, .stderrTo = err});
        return {status, readFile(out), readFile(err)};
    }

    // The day rows of a CSV output, without the header and the rates, as
    // Python reads them; none without the byte-order mark every CSV starts with.
    std::optional<Records> csvDays(const std::string& csv) {
        writeFile(m_dir / "out.csv", csv);
        auto file = trevolan::test::readCsvWithPython(m_dir / "out.csv");
        if (!file || file->records.empty() || !file->byteOrderMark) {
            return std::nullopt;
        }
        Records days;
        for (std::size_t i = 1; i < file->records.size(); ++i) {
            days.emplace_back(file->records[i].begin(), file->records[i].begin() + 9);  // id, title, date, counts
        }
        return days;
    }

    // What a Python program prints about a JSON output read as `data`.
    std::optional<std::string> readJsonWithPython(const std::string& json, const std::string& program) {
        writeFile(m_dir / "out.json", json);
        const int status = runProcess(
            {"python3", "-c", "import json,sys\ndata=json.load(open(sys.argv[1],encoding='utf-8'))\n" + program,
             (m_dir / "out.json").string()},
            {.stdoutTo = m_dir / "summary"});
        return status == 0 ? std::optional(readFile(m_dir / "summary")) : std::nullopt;
    }

    std::string history() const { return (m_dir / "history.sqlite3").string(); }

    DatedRadar m_radar{{"7301", "8888", "7301234567890123456", "7309876543210987654"}};
    TempDir m_dir;
    notify::test::PrivateBus m_bus;
    notify::test::NotificationService m_notices{m_bus.address()};
};

// The same command with its options before, after or among its arguments
// gives the same output and status.
TEST_F(CliHistoryTest, OptionsWorkBeforeOrAfterTheCommand) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "--period", "30", "7301234567890123456"}).status, 0);
    const std::string h = history();
    const std::vector<std::vector<std::vector<std::string>>> sameCommands = {
        {{"--history", h, "--format", "csv", "history", "7301234567890123456"},
         {"history", "--history", h, "--format", "csv", "7301234567890123456"},
         {"history", "7301234567890123456", "--format=csv", "--history=" + h}},
        {{"--history", h, "--format", "json", "history"}, {"history", "--format", "json", "--history", h}},
        {{"--period", "all", "--history", h, "--format", "csv", "7301234567890123456"},
         {"--format", "csv", "7301234567890123456", "--history", h, "--period=all"}},
        {{"--format", "csv", "--history", h, "watch", "list"}, {"watch", "--format", "csv", "list", "--history", h}},
        {{"--history", h, "refresh", "--format", "json"}, {"refresh", "--format=json", "--history", h}},
    };
    for (const auto& commands : sameCommands) {
        SCOPED_TRACE(testing::PrintToString(commands.front()));
        const Run first = run(commands.front());
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_NE(first.out, "");
        for (std::size_t i = 1; i < commands.size(); ++i) {
            const Run other = run(commands[i]);
            EXPECT_EQ(other.status, first.status) << testing::PrintToString(commands[i]);
            EXPECT_EQ(other.out, first.out) << testing::PrintToString(commands[i]);
            EXPECT_EQ(other.err, first.err) << testing::PrintToString(commands[i]);
        }
    }
    // After "--" a command word is a reference like any other.
    const Run reference = run({"--history", h, "--", "history"});
    EXPECT_EQ(reference.status, 1);
    EXPECT_TRUE(reference.err.starts_with("trevolan-cli: history: 无法从地址中读出视频")) << reference.err;

    // Without --history the default file under XDG_DATA_HOME is used.
    ASSERT_EQ(run({"--period", "7", "7309876543210987654"}).status, 0);
    EXPECT_TRUE(fs::exists(m_dir / "data" / "trevolan" / "history.sqlite3"));
    EXPECT_EQ(run({"history", "7309876543210987654"}).status, 0);
    EXPECT_EQ(run({"history", "7309876543210987654", "--history", h}).status, 1);
}

// Two analyses on different days, the API answering each with its own
// window: `--period all` and `history ID` show their union; `history` lists
// the video; none of the history commands asks the API.
TEST_F(CliHistoryTest, AnalysesOnDifferentDaysMergeInTheHistory) {
    m_radar.setToday(30);
    const Run first = run({"--history", history(), "--period", "30", "--format", "csv", "7301234567890123456"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(csvDays(first.out), csvRecordsOf("7301234567890123456", DatedRadar::daysOf(30, 30)));

    m_radar.setToday(50);
    const Run all = run({"--history", history(), "--period", "all", "--format", "csv", "7301234567890123456"});
    ASSERT_EQ(all.status, 0) << all.err;
    const std::vector<analysis::Day> merged =
        DatedRadar::unionOf(DatedRadar::daysOf(30, 30), DatedRadar::daysOf(30, 50));
    EXPECT_EQ(csvDays(all.out), csvRecordsOf("7301234567890123456", merged));
    EXPECT_EQ(m_radar.requestLines().back(),
              "GET /creative_radar_api/v1/douyin/trend?item_id=7301234567890123456&period_type=30 HTTP/1.1");

    const std::size_t requests = m_radar.requestLines().size();
    const Run days = run({"--history", history(), "--format", "csv", "history", "7301234567890123456"});
    ASSERT_EQ(days.status, 0) << days.err;
    EXPECT_EQ(csvDays(days.out), csvRecordsOf("7301234567890123456", merged));
    // The same days as a workbook: one row each, under the frozen header.
    const fs::path workbook = m_dir / "days.xlsx";
    const Run xlsx = run(
        {"--history", history(), "--format", "xlsx", "--output", workbook.string(), "history", "7301234567890123456"});
    ASSERT_EQ(xlsx.status, 0) << xlsx.err;
    const auto sheets = trevolan::test::readXlsxWithPython(workbook);
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->size(), 1U);
    const auto& cells = sheets->front().cells;
    const std::string last = std::to_string(merged.size() + 1);
    ASSERT_TRUE(cells.contains("A" + last) && cells.contains("C" + last) && cells.contains("D" + last));
    EXPECT_FALSE(cells.contains("A" + std::to_string(merged.size() + 2)));
    EXPECT_EQ(cells.at("A" + last).value, "7301234567890123456");
    EXPECT_EQ(cells.at("B2").value, DatedRadar::labelsOf("7301234567890123456").title);
    EXPECT_EQ(cells.at("C" + last).value, merged.back().date);
    EXPECT_EQ(cells.at("D" + last).kind, "number");
    EXPECT_EQ(std::stoll(cells.at("D" + last).value), merged.back().plays().value);

    const Run list = run({"--history", history(), "--format", "json", "history"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto summary = readJsonWithPython(
        list.out,
        "for v in data:\n  print(v['id'],v['title'],v['author'],v['days'],v['firstDay'],v['lastDay'],"
        "v['lastAnalysed'] is not None,v['watched'])\n");
    EXPECT_EQ(
        summary,
        "7301234567890123456 视频 7301234567890123456 作者 7301234567890123456 50 2024-01-01 2024-02-19 True False\n");
    // The growth of the merged days, numbers as numbers.
    const analysis::Growth growth = analysis::growthOf(merged);
    EXPECT_EQ(readJsonWithPython(list.out, "v=data[0]\nprint(v['newAlerts'],v['latestPlays'],v['change'],"
                                           "v['changePercent'],v['meanOfLast7'],v['peakDay'],v['peakPlays'],"
                                           "v['daysSincePeak'],v['totalPlays'],'latestDay' in v)\n"),
              std::to_string(0) + " " + std::to_string(*growth.latestPlays) + " " + std::to_string(*growth.change) +
                  " " + analysis::oneDecimal(*growth.changePercent) + " " + analysis::oneDecimal(*growth.meanOfLast7) +
                  " " + *growth.peakDay + " " + std::to_string(*growth.peakPlays) + " " +
                  std::to_string(*growth.daysSincePeak) + " " + std::to_string(*growth.totalPlays) + " False\n");
    const Run table = run({"history", "--history", history()});
    EXPECT_TRUE(
        table.out.starts_with("视频id               标题                      作者                      已存天数  "
                              "首日        末日        最后分析"))
        << table.out;

    const Run unknown = run({"--history", history(), "history", "7300000000000000404", "7301234567890123456"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "trevolan-cli: 7300000000000000404: 历史记录里没有这个视频的数据\n");
    EXPECT_NE(unknown.out.find("== 7301234567890123456 =="), std::string::npos);
    EXPECT_EQ(m_radar.requestLines().size(), requests) << "the history commands asked the API";
}

// The API out of reach or without figures: `--period all` prints the stored
// days and says on standard error that they are stored; another period
// prints nothing and says how many days all records would show.
TEST_F(CliHistoryTest, WithoutTheApiAllShowsTheStoredDays) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "--period", "30", "7301"}).status, 0);
    http::test::ClosedPort closed;
    const std::string closedOrigin = "http://127.0.0.1:" + std::to_string(closed.port());
    struct Case {
        const char* what;
        std::string origin;
        const char* period;
        bool daysPrinted;
        const char* errStart;
        const char* errEnd;
    };
    const Case cases[] = {
        {"all, refused", closedOrigin, "all", true, "trevolan-cli: 7301: 无法连接数据接口：连接被拒绝，请检查网络连接后再试（",
         "）；显示的是历史记录里已存的 30 天数据，最后获取于 "},
        {"all, no figures", m_radar.origin(), "all", true, "trevolan-cli: 7301: 数据接口没有这个视频的数据",
         "；显示的是历史记录里已存的 30 天数据，最后获取于 "},
        {"7, refused", closedOrigin, "7", false, "trevolan-cli: 7301: 无法连接数据接口：连接被拒绝，请检查网络连接后再试（",
         "）；“全部”可显示历史记录里已存的 30 天数据\n"},
    };
    m_radar.setAnswering(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", c.origin.c_str(), 1);
        const Run r = run({"--history", history(), "--period", c.period, "--format", "csv", "7301"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(csvDays(r.out), c.daysPrinted ? csvRecordsOf("7301", DatedRadar::daysOf(30, 30)) : Records{});
        EXPECT_TRUE(r.err.starts_with(c.errStart)) << r.err;
        EXPECT_NE(r.err.find(c.errEnd), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A history that cannot be written: the figures are printed as usual, one
// line on standard error says so, and the exit status stays that of the figures.
TEST_F(CliHistoryTest, AHistoryThatCannotBeWrittenIsOneLine) {
    writeFile(m_dir / "a-file", "x");
    const std::string unwritable = (m_dir / "a-file" / "history.sqlite3").string();
    m_radar.setToday(30);
    const Run r = run({"--history", unwritable, "--period", "7", "7301", "8888"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("== 7301 =="), std::string::npos);
    EXPECT_NE(r.out.find("== 8888 =="), std::string::npos);
    EXPECT_TRUE(r.err.starts_with("trevolan-cli: 7301: 历史记录未保存：无法建立文件 " + unwritable)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

// An empty history or monitoring list is said on standard error, so that an
// empty listing is not taken for a failure; the status is 0.
TEST_F(CliHistoryTest, EmptyListsSaySo) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"history"}, "trevolan-cli: history: 历史记录里还没有视频：分析一个视频后，它的数据就记在这里\n"},
        {{"watch", "list"}, "trevolan-cli: watch list: 没有监控的视频：用 trevolan-cli watch add 加入\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args{"--history", history(), "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Run r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(readJsonWithPython(r.out, "print(len(data))\n"), "0\n");
    }
}

TEST_F(CliHistoryTest, WatchAddListAndRemove) {
    const Run added =
        run({"--history", history(), "watch", "add", "7301234567890123456",
             "https://www.share.test/share/video/7309876543210987654/?x=1", "hello", " 7301234567890123456 ", "12",
             "730123456789012", "73012345678901234567", "73012345678901", "https://www.share.test/share/video/12/?x=1",
             "730123456789012345678"});
    EXPECT_EQ(added.status, 1);
    // 15 and 20 digits are taken, 14 and 21 are not, nor 12: a video id has about 19.
    EXPECT_EQ(added.out,
              "已加入监控：7301234567890123456\n已加入监控：7309876543210987654\n已在监控中：7301234567890123456\n"
              "已加入监控：730123456789012\n已加入监控：73012345678901234567\n");
    EXPECT_EQ(added.err,
              "trevolan-cli: hello: 无法从地址中读出视频：请粘贴抖音分享的链接或整段分享文字、视频页地址或视频id\n"
              "trevolan-cli: 12: 不是视频id：抖音的视频id是 19 位左右的数字（15 到 20 位），没有加入监控\n"
              "trevolan-cli: 73012345678901: 不是视频id：抖音的视频id是 19 位左右的数字（15 到 20 位），没有加入监控\n"
              "trevolan-cli: https://www.share.test/share/video/12/?x=1: 12 不是视频id：抖音的视频id是 19 位左右的数字（15 到 "
              "20 位），没有加入监控\n"
              "trevolan-cli: 730123456789012345678: 不是视频id：抖音的视频id是 19 位左右的数字（15 到 20 位），没有加入监控\n");
    ASSERT_EQ(run({"--history", history(), "watch", "remove", "730123456789012", "73012345678901234567"}).status, 0);

    const Run list = run({"--history", history(), "--format", "csv", "watch", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    writeFile(m_dir / "list.csv", list.out);
    const auto csv = trevolan::test::readCsvWithPython(m_dir / "list.csv");
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    const std::vector<std::string> noGrowth(analysis::kGrowthFigures.size() - 1, "");
    std::vector<std::string> header = {"视频id", "标题", "作者", "已存天数", "首日", "末日", "最后分析", "监控", "新提醒"};
    for (const analysis::GrowthDefinition& figure : analysis::kGrowthFigures) {
        if (figure.figure != analysis::GrowthFigure::LatestDay) {
            header.emplace_back(figure.header);
        }
    }
    std::vector<std::string> first = {"7301234567890123456", "", "", "0", "", "", "", "是", "0"};
    first.insert(first.end(), noGrowth.begin(), noGrowth.end());
    std::vector<std::string> second = first;
    second[0] = "7309876543210987654";
    EXPECT_EQ(csv->records, (Records{header, first, second}));

    const Run removed = run({"--history", history(), "watch", "remove", "7309876543210987654", "7300000000000000404"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_EQ(removed.out, "已移出监控：7309876543210987654\n");
    EXPECT_EQ(removed.err, "trevolan-cli: 7300000000000000404: 不在监控中\n");
    const Run json = run({"--history", history(), "--format", "json", "watch", "list"});
    EXPECT_EQ(readJsonWithPython(json.out, "print([v['id'] for v in data])\n"), "['7301234567890123456']\n");
    EXPECT_EQ(run({"--history", history(), "--format", "json", "history"}).out, json.out)
        << "a watched video never analysed is listed; one no longer watched is not kept";
}

// refresh analyses every watched video for 30 days, records them and tells
// per video the new days and how the newest day's plays changed; exit 1 when
// some video gave no figures.
TEST_F(CliHistoryTest, RefreshRecordsEveryWatchedVideo) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "--period", "7", "7301234567890123456"}).status, 0);
    ASSERT_EQ(run({"--history", history(), "watch", "add", "7301234567890123456", "7309876543210987654", "7300000000000000404"}).status, 0);

    m_radar.setToday(32);
    const Run refreshed = run({"--history", history(), "--format", "json", "refresh"});
    EXPECT_EQ(refreshed.status, 1);
    EXPECT_EQ(refreshed.err,
              "trevolan-cli: 7300000000000000404: 数据接口没有这个视频的数据：只能分析热度比较高的视频，最近1天发布的视频也无法查询\n");
    // 7301234567890123456 had days 23 to 29 (the last with 1291 plays); now it has 2 to 31 (1311 plays).
    EXPECT_EQ(readJsonWithPython(refreshed.out, "for v in data:\n  print(v)\n"),
              "{'id': '7301234567890123456', 'title': '视频 7301234567890123456', 'newDays': 23, 'lastDay': '2024-02-01', 'plays': 1311, "
              "'playsChange': 20, 'alerts': '播放创新高'}\n"
              "{'id': '7309876543210987654', 'title': '视频 7309876543210987654', 'newDays': 30, 'lastDay': '2024-02-01', 'plays': 1311, "
              "'playsChange': None, 'alerts': '播放创新高'}\n");
    const std::vector<std::string> trendLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : m_radar.requestLines()) {
            if (line.find("/trend?") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }();
    ASSERT_GE(trendLines.size(), 3u);
    EXPECT_NE(trendLines.back().find("period_type=30"), std::string::npos);

    const Run again = run({"--history", history(), "refresh"});
    EXPECT_EQ(again.status, 1);
    // Nothing raised again for the same day.
    EXPECT_TRUE(again.out.starts_with("视频id               标题                      新增天数  末日        日播放  日播放变化  新提醒\n"))
        << again.out;
    EXPECT_NE(again.out.find("7301234567890123456  视频 7301234567890123456  0         2024-02-01  1311    0"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("创新高"), std::string::npos) << again.out;

    ASSERT_EQ(run({"--history", history(), "watch", "remove", "7300000000000000404"}).status, 0);
    EXPECT_EQ(run({"--history", history(), "refresh"}).status, 0);
}

// The pause between two videos of a refresh is there: three videos take at
// least two pauses.
TEST_F(CliHistoryTest, RefreshPausesBetweenVideos) {
    ASSERT_EQ(run({"--history", history(), "watch", "add", "7301234567890123456", "7309876543210987654", "7300000000000000404"}).status, 0);
    ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "400", 1);
    const auto start = std::chrono::steady_clock::now();
    run({"--history", history(), "refresh"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
}

// Without a pause given, a refresh pauses as the real tool's does: the
// documented 3 s, the constant cli/main.cpp passes too. A refresh of one
// video needs no pause, so the default runs here without a wait.
TEST_F(CliHistoryTest, TheRefreshPausesThreeSecondsUnlessTold) {
    EXPECT_EQ(kRefreshPause, std::chrono::seconds(3));
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "watch", "add", "7301234567890123456"}).status, 0);
    ::unsetenv("TREVOLAN_TEST_REFRESH_PAUSE_MS");
    const Run refreshed = run({"--history", history(), "--format", "csv", "refresh"});
    EXPECT_EQ(refreshed.status, 0) << refreshed.err;
    EXPECT_EQ(refreshed.err, "");
    EXPECT_NE(refreshed.out.find("\n7301234567890123456,"), std::string::npos) << refreshed.out;
}

// Every JSON the tool writes names its members in one scheme, English in
// camelCase: an analysis, the history, the stored days, the refresh and the
// comparison alike, and a count has one name everywhere (plays in a row, in
// the totals and in the latest day).
TEST_F(CliHistoryTest, EveryJsonNamesItsMembersInOneScheme) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "watch", "add", "7301234567890123456"}).status, 0);
    ASSERT_EQ(run({"--history", history(), "--period", "7", "7309876543210987654"}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"--period", "3", "7301234567890123456", "7300000000000000404"}, {"history"}, {"history", "7301234567890123456", "7309876543210987654"}, {"watch", "list"},
        {"refresh"},                      {"compare", "7301234567890123456", "7309876543210987654"},
    };
    std::string names;
    for (const auto& command : commands) {
        SCOPED_TRACE(testing::PrintToString(command));
        std::vector<std::string> args{"--history", history(), "--format", "json"};
        args.insert(args.end(), command.begin(), command.end());
        const Run r = run(args);
        // Every member name, and those of the counts' objects apart.
        const auto keys = readJsonWithPython(r.out,
                                             "import re\n"
                                             "names=set();counts=set()\n"
                                             "def walk(v,within=''):\n"
                                             "  if isinstance(v,dict):\n"
                                             "    for k,x in v.items():\n"
                                             "      names.add(k)\n"
                                             "      if within in ('totals','latest'): counts.add(k)\n"
                                             "      walk(x,k)\n"
                                             "  elif isinstance(v,list):\n"
                                             "    for x in v: walk(x,within)\n"
                                             "walk(data)\n"
                                             "print(sorted(k for k in names if not re.fullmatch('[a-z][A-Za-z0-9]*',k)),"
                                             "sorted(counts))\n");
        ASSERT_TRUE(keys.has_value()) << r.out;
        const std::string counts = "['comments', 'downloads', 'follows', 'likes', 'plays', 'shares']";
        const bool hasCounts = command.front() == "compare" || command.front() == "--period" ||
                               (command.front() == "history" && command.size() > 1);
        EXPECT_EQ(*keys, "[] " + (hasCounts ? counts : std::string("[]")) + "\n") << r.out;
        names += r.out;
    }
    EXPECT_NE(names.find("\"likeRate\":"), std::string::npos) << "the rates are named too";
}

// Two trevolan-cli processes recording into one new history at once: both
// finish without a word on standard error, and every day of both is there.
// compare: the stored days of several videos side by side, with no request
// to the API; an id without stored days is named and the others still shown.
TEST_F(CliHistoryTest, CompareShowsTheStoredDaysOfSeveralVideos) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "--period", "30", "7301234567890123456"}).status, 0);
    m_radar.setToday(40);
    ASSERT_EQ(run({"--history", history(), "--period", "7", "7309876543210987654"}).status, 0);
    const std::size_t requestsBefore = m_radar.requestLines().size();

    const std::string chart = (m_dir / "compare.html").string();
    const Run csv = run({"compare", "7301234567890123456", "7309876543210987654", "7300000000000009999", "--history",
                         history(), "--format", "csv", "--chart", chart});
    EXPECT_EQ(csv.status, 1);
    EXPECT_NE(csv.err.find("trevolan-cli: 7300000000000009999: "), std::string::npos) << csv.err;
    Records expected = csvRecordsOf("7301234567890123456", DatedRadar::daysOf(30, 30));
    const Records second = csvRecordsOf("7309876543210987654", DatedRadar::daysOf(7, 40));
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(csvDays(csv.out), expected);
    // The chart page holds one line series per compared video.
    const std::string page = readFile(chart);
    std::size_t series = 0;
    for (std::size_t at = page.find("\"type\":\"line\""); at != std::string::npos;
         at = page.find("\"type\":\"line\"", at + 1)) {
        ++series;
    }
    EXPECT_EQ(series, 2U);
    // Drawn as the window draws it: every legend entry shown, the value axis in 万 and 亿.
    EXPECT_NE(page.find(R"("legend":{"show":true,"type":"plain")"), std::string::npos);
    EXPECT_NE(page.find("comparisonOption({"), std::string::npos);

    // The workbook: the comparison table, then every day of both videos.
    const fs::path workbook = m_dir / "compare.xlsx";
    const Run xlsx = run({"compare", "7301234567890123456", "7309876543210987654", "--history", history(), "--format",
                          "xlsx", "--output", workbook.string()});
    EXPECT_EQ(xlsx.status, 0) << xlsx.err;
    const auto sheets = trevolan::test::readXlsxWithPython(workbook);
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->size(), 2U);
    const auto& compared = (*sheets)[0].cells;
    ASSERT_TRUE(compared.contains("A3") && compared.contains("B3") && compared.contains("C3"));
    EXPECT_EQ(compared.at("A3").value, DatedRadar::labelsOf("7309876543210987654").title);
    EXPECT_EQ(compared.at("B3").value, "7309876543210987654");
    EXPECT_EQ(compared.at("C3").kind, "number");
    EXPECT_EQ(compared.at("C3").value, "7");
    const auto& days = (*sheets)[1].cells;
    ASSERT_TRUE(days.contains("A31") && days.contains("A32") && days.contains("A38"));
    EXPECT_EQ(days.at("A31").value, "7301234567890123456");
    EXPECT_EQ(days.at("A32").value, "7309876543210987654");
    EXPECT_EQ(days.at("A38").value, "7309876543210987654");
    EXPECT_FALSE(days.contains("A39"));

    const Run json =
        run({"--history", history(), "--format", "json", "compare", "7301234567890123456", "7309876543210987654"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(readJsonWithPython(json.out, "print(' '.join(f\"{v['id']}:{v['days']}\" for v in data))"),
              "7301234567890123456:30 7309876543210987654:7\n");
    const Run table = run({"--history", history(), "compare", "7301234567890123456", "7309876543210987654"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find(DatedRadar::labelsOf("7309876543210987654").title), std::string::npos) << table.out;
    EXPECT_EQ(m_radar.requestLines().size(), requestsBefore);

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"compare", "7301234567890123456"},
          {"compare", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
          {"compare", "7301234567890123456", "7309876543210987654", "--period", "30"}}) {
        EXPECT_EQ(run(wrong).status, 2) << testing::PrintToString(wrong);
    }
    // The most ids a comparison takes: the six without stored days are named,
    // the two with them compared.
    const Run eight = run({"--history", history(), "--format", "csv", "compare", "7301234567890123456",
                           "7309876543210987654", "7300000000000000003", "7300000000000000004", "7300000000000000005",
                           "7300000000000000006", "7300000000000000007", "7300000000000000008"});
    EXPECT_EQ(eight.status, 1) << eight.err;
    EXPECT_EQ(eight.err.find("usage:"), std::string::npos) << eight.err;
    EXPECT_EQ(std::count(eight.err.begin(), eight.err.end(), '\n'), 6) << eight.err;
    EXPECT_EQ(csvDays(eight.out), expected);
    // An id given twice (spaces around it aside) is a usage error in one line.
    for (const std::vector<std::string>& twice :
         {std::vector<std::string>{"compare", "7301234567890123456", "7301234567890123456"},
          {"compare", "7301234567890123456", "7309876543210987654", " 7309876543210987654 "},
          {"compare", "7309876543210987654", "7301234567890123456", "7309876543210987654", "7301234567890123456"}}) {
        std::vector<std::string> args{"--history", history()};
        args.insert(args.end(), twice.begin(), twice.end());
        const Run wrong = run(args);
        EXPECT_EQ(wrong.status, 2) << testing::PrintToString(twice);
        EXPECT_EQ(wrong.out, "");
        const std::string first = wrong.err.substr(0, wrong.err.find('\n') + 1);
        EXPECT_TRUE(first.starts_with("trevolan-cli: compare 的每个视频id只能给一次：")) << wrong.err;
        EXPECT_TRUE(first.ends_with(" 给了不止一次\n")) << wrong.err;
        EXPECT_EQ(wrong.err.substr(first.size()), "用法见 trevolan-cli --help\n");
    }
    // Too few or too many ids: the limit in the error and in the usage lines.
    for (const std::vector<std::string>& count : {std::vector<std::string>{"compare", "7301234567890123456"},
                                                  {"compare", "1", "2", "3", "4", "5", "6", "7", "8", "9"}}) {
        const Run wrong = run(count);
        EXPECT_EQ(wrong.err, "trevolan-cli: compare 要 2 到 8 个视频id\n用法见 trevolan-cli --help\n");
    }
    const Run help = run({"--help"});
    EXPECT_NE(help.out.find("\n      trevolan-cli [选项...] compare ID...     并排对比 2 到 8 个视频存下的每一天\n"),
              std::string::npos)
        << help.out;
}

TEST_F(CliHistoryTest, TwoProcessesRecordAtOnce) {
    m_radar.setToday(30);
    const std::vector<std::vector<std::string>> commands = {
        {"--history", history(), "--period", "30", "7301", "7301", "7301"},
        {"--history", history(), "--period", "all", "8888", "8888", "8888"},
    };
    std::vector<Run> runs(commands.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        threads.emplace_back([&, i] { runs[i] = run(commands[i], "process" + std::to_string(i)); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Run& r : runs) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    history::HistoryStore store{fs::path(history())};
    EXPECT_EQ(store.dayCount("7301").value, 30);
    EXPECT_EQ(store.dayCount("8888").value, 30);
    EXPECT_EQ(store.integrityCheck().value, "ok");
    EXPECT_EQ(history::test::sqliteShell(history(), "PRAGMA integrity_check"), "ok");
}

// A watched video's alerts: raised by refresh once per day and rule, with the
// video's own settings, listed by `alerts`; the webhook's address kept and
// never shown beyond its host.
TEST_F(CliHistoryTest, AlertsAreRaisedOnceAndListed) {
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "watch", "add", "7301234567890123456"}).status, 0);
    ASSERT_EQ(run({"--history", history(), "refresh"}).status, 0);
    const Run set = run({"--history", history(), "watch", "set", "7301234567890123456", "milestones=36000,50000", "floor=500"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "已设定 7301234567890123456 的提醒规则：floor=500 milestones=36000,50000\n");
    const Run unknown = run({"--history", history(), "watch", "set", "7300000000000000404", "spike=4"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "trevolan-cli: 7300000000000000404: 历史记录里没有这个视频：先用 trevolan-cli watch add 加入监控\n");

    // The next day: a new peak again, and the stored total passes 36000.
    m_radar.setToday(31);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(run({"--history", history(), "refresh"}).status, 0);
    }
    // Each shown on the desktop by the refresh that raised it.
    const std::string listed =
        "for a in data:\n  print(a['id'], a['day'], a['rule'], a['value'], a['delivered'] is not None)\n";
    const std::string expected =
        "7301234567890123456 2024-01-31 milestone 36145 True\n"
        "7301234567890123456 2024-01-31 peak 1301 True\n"
        "7301234567890123456 2024-01-30 peak 1291 True\n";
    const Run alerts = run({"--history", history(), "--format", "json", "alerts"});
    EXPECT_EQ(alerts.status, 0) << alerts.err;
    EXPECT_EQ(readJsonWithPython(alerts.out, listed), expected);
    EXPECT_EQ(readJsonWithPython(run({"--history", history(), "--format", "json", "alerts", "--all"}).out, listed),
              expected);
    EXPECT_EQ(readJsonWithPython(alerts.out, "print([a['text'] for a in data])\n"),
              "['已存总播放突破 36000', '创新高', '创新高']\n");
    EXPECT_EQ(readJsonWithPython(run({"--history", history(), "--format", "json", "history"}).out,
                                 "print(data[0]['newAlerts'])\n"),
              "0\n")
        << "none waits to be delivered";

    const Run plain = run({"--history", history(), "alerts", "webhook", "http://hooks.example.test/robot?key=SECRET"});
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "trevolan-cli: webhook: webhook 只能用 https（http 只限本机 127.0.0.1）：hooks.example.test 不是本机\n");
    const Run kept = run({"--history", history(), "alerts", "webhook", "https://hooks.example.test/robot?key=SECRET"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.out,
              "提醒将另发到 webhook（主机 hooks.example.test）\n"
              "注意：完整地址连同其中的密钥（key=…）明文存在历史记录里，能读这份历史记录的人都能看到；"
              "共用这份历史记录的每个人 refresh 时都会发往这个 webhook\n");
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(history::test::sqliteShell(history(), "SELECT value FROM setting WHERE name = 'webhook_url'"),
              "https://hooks.example.test/robot?key=SECRET");
    const Run off = run({"--history", history(), "alerts", "webhook", "off"});
    EXPECT_EQ(off.out, "已关闭 webhook：提醒不再另发\n");
    EXPECT_EQ(history::test::sqliteShell(history(), "SELECT count(*) FROM setting"), "0");
}

// A watched video whose figures raise alerts: the refresh shows them on the
// desktop once, in one notification naming the video's title, id and share
// page (the session bus's notification service receives it), and when no
// notification service is there the alerts wait, one line says so, and the
// next refresh that finds one delivers them.
TEST_F(CliHistoryTest, AlertsReachTheDesktopOnceAndWaitWhenTheyCannot) {
    const std::string id = "7301234567890123456";
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "watch", "add", id}).status, 0);
    const Run first = run({"--history", history(), "refresh"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const auto received = m_notices.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].appName, "Trevolan");
    EXPECT_EQ(received[0].summary, "播放提醒：1 个视频（2024-01-30）");
    EXPECT_TRUE(received[0].body.starts_with("「视频 " + id + "」播放")) << received[0].body;
    EXPECT_TRUE(received[0].body.ends_with("\n" + id + " https://www.share.test/share/video/" + id))
        << received[0].body;
    const auto undelivered = [&] {
        return history::test::sqliteShell(history(), "SELECT count(*) FROM alert AS a WHERE NOT EXISTS "
                                                     "(SELECT 1 FROM alert_shown AS s WHERE s.alert = a.id)");
    };
    EXPECT_EQ(undelivered(), "0");
    // Asked again the same day: nothing new is raised, nothing shown twice.
    EXPECT_EQ(run({"--history", history(), "refresh"}).err, "");
    EXPECT_EQ(m_notices.received().size(), received.size());

    // The next day on a bus without a notification service: the new alert waits.
    notify::test::PrivateBus serviceless;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", serviceless.address().c_str(), 1);
    m_radar.setToday(31);
    const Run waiting = run({"--history", history(), "refresh"});
    EXPECT_EQ(waiting.status, 0) << waiting.err;
    EXPECT_EQ(waiting.err, "trevolan-cli: 提醒: 桌面没有通知服务，提醒留待下次发送\n");
    EXPECT_NE(undelivered(), "0");
    // And without any bus: the same, in one line.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_dir / "no-bus").string()).c_str(), 1);
    EXPECT_EQ(run({"--history", history(), "refresh"}).err, "trevolan-cli: 提醒: 没有桌面会话总线，提醒留待下次发送\n");

    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().c_str(), 1);
    EXPECT_EQ(run({"--history", history(), "refresh"}).err, "");
    EXPECT_EQ(undelivered(), "0");
    EXPECT_GT(m_notices.received().size(), received.size());
}

// With a webhook set, the alerts are also posted to it once, as the JSON that
// chat robots take; a webhook that fails keeps its alerts for the next run and
// is named by its host alone.
TEST_F(CliHistoryTest, AlertsArePostedToTheWebhookOnceAndKeptWhenItFails) {
    using http::test::RawServer;
    const std::string id = "7301234567890123456";
    RawServer failing(RawServer::reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"));
    RawServer robot(RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"));
    m_radar.setToday(30);
    ASSERT_EQ(run({"--history", history(), "watch", "add", id}).status, 0);
    ASSERT_EQ(run({"--history", history(), "alerts", "webhook", failing.url("/robot?key=SECRET")}).status, 0);
    const Run failed = run({"--history", history(), "refresh"});
    EXPECT_EQ(failed.status, 0) << failed.err;
    EXPECT_EQ(failed.err, "trevolan-cli: 提醒: Webhook（127.0.0.1）回答 HTTP 500，提醒留待下次发送\n");
    EXPECT_EQ(failed.err.find("SECRET"), std::string::npos);
    EXPECT_EQ(failing.requests().size(), 1U) << "one post a run";
    const std::string unposted =
        history::test::sqliteShell(history(), "SELECT count(*) FROM alert WHERE posted IS NULL").value_or("?");
    EXPECT_NE(unposted, "0");
    EXPECT_EQ(history::test::sqliteShell(history(), "SELECT count(*) FROM alert AS a WHERE NOT EXISTS "
                                                    "(SELECT 1 FROM alert_shown AS s WHERE s.alert = a.id)"),
              "0")
        << "the desktop had them all the same";

    ASSERT_EQ(run({"--history", history(), "alerts", "webhook", robot.url("/robot?key=SECRET")}).status, 0);
    EXPECT_EQ(run({"--history", history(), "refresh"}).err, "");
    EXPECT_EQ(run({"--history", history(), "refresh"}).err, "");
    const std::vector<std::string> posts = robot.requests();
    ASSERT_EQ(posts.size(), 1U) << "the waiting alerts in one post, once";
    EXPECT_TRUE(posts[0].starts_with("POST /robot?key=SECRET HTTP/1.1\r\n")) << posts[0];
    const std::string body = posts[0].substr(posts[0].find("\r\n\r\n") + 4);
    EXPECT_EQ(readJsonWithPython(body, "print(data['msgtype'], data['text']['content'].count('「视频 " + id + "」'))\n"),
              "text 1\n")
        << body;
    EXPECT_EQ(history::test::sqliteShell(history(), "SELECT count(*) FROM alert WHERE posted IS NULL"), "0");
}

}  // namespace
}  // namespace trevolan::cli
