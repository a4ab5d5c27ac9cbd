#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <optional>

#include "analysis/figures_export.h"
#include "cli/cli_command.h"
#include "tests/analysis/fake_radar_api.h"
#include "tests/cli/tmux_terminal.h"
#include "tests/support/csv_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_reader.h"
#include "text/display_width.h"

namespace trevolan::cli {
namespace {

using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

using analysis::makeDay;
using analysis::test::FakeRadarApi;

const FakeRadarApi::Labels kLabels{.title = "春节 vlog",
                                   .author = "小明",
                                   .publishTime = "1700000000",
                                   .category = "生活",
                                   .musicAuthor = "某人",
                                   .musicTitle = "原声"};

// Two days, the first day's comments sent as a string.
FakeRadarApi::Video twoDays() {
    return {.labels = kLabels,
            .days = {makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                     makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"})},
            .quotedCounts = {{0, 2}}};
}

// Plays that add up past 2^31: 10000 + 7 + 0 + 2147483647.
FakeRadarApi::Video hugePlays() {
    return {.labels = kLabels,
            .days = {makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                     makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"}),
                     makeDay("2024-02-12", {"0", "5", "0", "0", "0", "0"}),
                     makeDay("2024-02-13", {"2147483647", "2147483647", "1", "1", "1", "1"})}};
}

// A title that would write the clipboard, clear the screen, set the window
// title and turn the rest of the line around, were it given to a terminal.
const std::string kPlantedTitle =
    "标题\x1b]52;c;ZXZpbA==\x07\x1b[2J\x1b]0;PLANTED\x07\xe2\x80\xae"
    "反转";

FakeRadarApi::Video plantedTitle() {
    FakeRadarApi::Video video = twoDays();
    video.labels.title = kPlantedTitle;
    return video;
}

// The radar API on loopback: videos 7301, 2147 (hugePlays) and 666
// (plantedTitle) have figures, every other id none.
class CliTest : public ::testing::Test {
protected:
    CliTest() {
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", m_radar.origin().c_str(), 1);
        ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", "short.invalid", 1);
        // The history of these analyses goes to a temporary folder, not the user's.
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        // A pipe gets the whole tables unless a test gives a width.
        ::unsetenv("COLUMNS");
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    Run run(const char* program, const std::vector<std::string>& args, const std::string& input = {}) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        writeFile(m_dir / "in", input);
        const int status =
            runProcess(argv, {.stdinFrom = m_dir / "in", .stdoutTo = m_dir / "out", .stderrTo = m_dir / "err"});
        return {status, readFile(m_dir / "out"), readFile(m_dir / "err")};
    }
    Run runLoopback(const std::vector<std::string>& args, const std::string& input = {}) {
        return run(TREVOLAN_LOOPBACK_CLI, args, input);
    }

    // What a Python program prints about the JSON output, which Python's json
    // module has read as `videos`; nothing when Python fails, as it does on a
    // text that is not JSON.
    std::optional<std::string> readJsonWithPython(const std::string& json, const std::string& program) {
        writeFile(m_dir / "out.json", json);
        const int status = runProcess(
            {"python3", "-c", "import json,sys\nvideos=json.load(open(sys.argv[1],encoding='utf-8'))\n" + program,
             (m_dir / "out.json").string()},
            {.stdoutTo = m_dir / "summary"});
        return status == 0 ? std::optional(readFile(m_dir / "summary")) : std::nullopt;
    }

    // The request lines the radar API has received, in order.
    std::vector<std::string> requestLines() const { return m_radar.requestLines(); }

    FakeRadarApi m_radar{{{"7301", twoDays()}, {"2147", hugePlays()}, {"666", plantedTitle()}}};
    TempDir m_dir;
};

TEST_F(CliTest, TableShowsLabelsAlignedGridAndTotals) {
    const Run r = runLoopback({"--period", "30", "7301"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(
        r.out.starts_with("标题：春节 vlog\n作者：小明\n发布时间：1700000000\n视频分类：生活\n音乐作者：某人\n"
                          "音乐名称：原声\n"))
        << r.out;
    EXPECT_TRUE(r.out.ends_with("总播放:10007  总点赞:251  总评论:10  总关注:3  总下载:1  总分享:19\n")) << r.out;
    // The "播放" column starts at the same terminal column on every grid line.
    const std::vector<std::string> gridLines = {"时间", "2024-02-10", "2024-02-11"};
    const std::vector<std::string> plays = {"播放", "10000", "7"};
    std::vector<int> columns;
    for (std::size_t i = 0; i < gridLines.size(); ++i) {
        const auto start = r.out.find("\n" + gridLines[i]);
        ASSERT_NE(start, std::string::npos) << gridLines[i];
        const auto at = r.out.find(plays[i], start + 1);
        columns.push_back(text::displayWidth(r.out.substr(start + 1, at - start - 1)));
    }
    EXPECT_EQ(columns, (std::vector<int>{12, 12, 12}));
}

TEST_F(CliTest, CsvHasOneHeaderAndOneRecordPerVideoAndDay) {
    const Run r = runLoopback({"--format=csv", "7301", "hello", " 7301 "});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hello: 无法从地址中读出视频"), std::string::npos) << r.err;
    writeFile(m_dir / "out.csv", r.out);
    const auto csv = trevolan::test::readCsvWithPython(m_dir / "out.csv");
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    ASSERT_EQ(csv->records.size(), 5U);
    EXPECT_EQ(csv->records[0],
              (std::vector<std::string>{"视频id", "标题", "时间", "播放", "点赞", "评论", "关注", "下载", "分享",
                                        "点赞率", "评论率", "关注率", "下载率", "分享率"}));
    EXPECT_EQ(csv->records[1], (std::vector<std::string>{"7301", "春节 vlog", "2024-02-10", "10000", "250", "7", "3",
                                                         "0", "12", "2.5", "0.07", "0.03", "0", "0.12"}));
    EXPECT_EQ(csv->records[4][2], "2024-02-11");
}

// The workbook of analyses: ids and titles as text, counts as numbers (the
// one sent as a JSON string too), rates as numbers in percent.
TEST_F(CliTest, XlsxGoesToTheOutputFileOrAPipeNeverToATerminal) {
    const auto file = m_dir / "figures.xlsx";
    const Run r = runLoopback({"--format", "xlsx", "--output", file.string(), "7301", "2147"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto expectFigures = [](const std::optional<std::vector<trevolan::test::XlsxSheet>>& sheets) {
        ASSERT_TRUE(sheets.has_value());
        ASSERT_EQ(sheets->size(), 1U);
        const auto& cells = sheets->front().cells;
        EXPECT_EQ(sheets->front().frozenRows, 1);
        const auto cell = [&](const std::string& reference) {
            const auto found = cells.find(reference);
            return found == cells.end() ? trevolan::test::XlsxCell{} : found->second;
        };
        EXPECT_EQ(cell("A1").value, "视频id");
        EXPECT_EQ(cell("A2"), (trevolan::test::XlsxCell{"string", "7301", ""}));
        EXPECT_EQ(cell("B2"), (trevolan::test::XlsxCell{"string", "春节 vlog", ""}));
        EXPECT_EQ(cell("C2"), (trevolan::test::XlsxCell{"string", "2024-02-10", ""}));
        EXPECT_EQ(cell("D2"), (trevolan::test::XlsxCell{"number", "10000", "0"}));
        EXPECT_EQ(cell("F2"), (trevolan::test::XlsxCell{"number", "7", "0"}));
        EXPECT_EQ(cell("J2").kind, "number");
        EXPECT_EQ(cell("J2").format, "0.000%");
        EXPECT_DOUBLE_EQ(std::stod(cell("J2").value), 0.025);
        EXPECT_EQ(cell("A7"), (trevolan::test::XlsxCell{"string", "2147", ""}));
        EXPECT_EQ(cell("D7"), (trevolan::test::XlsxCell{"number", "2147483647", "0"}));
        EXPECT_EQ(cell("A8").kind, "");
    };
    expectFigures(trevolan::test::readXlsxWithPython(file));

    // Standard output that is no terminal takes the same workbook.
    const Run piped = runLoopback({"7301", "--format=xlsx", "2147"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    writeFile(m_dir / "piped.xlsx", piped.out);
    expectFigures(trevolan::test::readXlsxWithPython(m_dir / "piped.xlsx"));

    // On a terminal it is a usage error that names --output; Python's pty
    // module gives the program one.
    const std::vector<std::string> onTerminal = {
        "python3", "-c", "import os, pty, sys\nsys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))",
        TREVOLAN_CLI, "--format", "xlsx", "7301"};
    writeFile(m_dir / "in", "");
    const int status = runProcess(onTerminal, {.stdinFrom = m_dir / "in", .stdoutTo = m_dir / "terminal"});
    EXPECT_EQ(status, 2);
    const std::string shown = readFile(m_dir / "terminal");
    EXPECT_NE(shown.find("请用 --output 文件 指定文件"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("PK"), std::string::npos);
}

// --output takes every format, and writes the file whole or not at all.
TEST_F(CliTest, OutputFileHoldsWhatStandardOutputWould) {
    for (const std::string format : {"table", "csv", "json"}) {
        SCOPED_TRACE(format);
        const Run out = runLoopback({"--format", format, "7301", "hello"});
        const auto file = m_dir / ("figures." + format);
        const Run toFile = runLoopback({"--format", format, "--output=" + file.string(), "7301", "hello"});
        EXPECT_EQ(toFile.status, 1);
        EXPECT_EQ(toFile.status, out.status);
        EXPECT_EQ(toFile.out, "");
        EXPECT_EQ(toFile.err, out.err);
        EXPECT_EQ(readFile(file), out.out);
    }
    const auto nowhere = m_dir / "missing" / "figures.csv";
    const Run failed = runLoopback({"--format", "csv", "--output", nowhere.string(), "7301"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(nowhere.string() + ": "), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(CliTest, JsonHasOneObjectPerVideoWithNumbersAsGiven) {
    // References from standard input, the share message included.
    const Run r = runLoopback({"--format", "json", "-"}, "7301\n\n复制打开 http://short.invalid/x/ 看看\n");
    EXPECT_EQ(r.status, 1);
    const auto summary = readJsonWithPython(
        r.out,
        "for v in videos:\n"
        "  r=v['rows']\n"
        "  print(v['id'],v['labels']['title'],len(r),r and repr(r[0]['plays']),r and repr(r[0]['comments']),"
        "v['totals']['plays'],v.get('error','')[:7])\n");
    ASSERT_TRUE(summary.has_value()) << r.out;
    EXPECT_EQ(*summary,
              "7301 春节 vlog 2 10000 7 10007 \n"
              "  0 [] [] 0 短链接无法打开\n");
}

TEST_F(CliTest, ChartWritesThePageOfOneVideo) {
    const Run r = runLoopback({"--chart", (m_dir / "chart.html").string(), "7301"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = readFile(m_dir / "chart.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("\"data\":[\"2024-02-10\",\"2024-02-11\"]"), std::string::npos);
}

// --period names the "period_type" of the trend query itself, not an item of
// the window's period box.
TEST_F(CliTest, PeriodIsThePeriodTypeTheApiReceives) {
    struct Case {
        std::vector<std::string> args;
        const char* periodType;
    };
    const Case cases[] = {
        {{"--period", "1"}, "1"},
        {{"--period", "3"}, "3"},
        {{"--period=7"}, "7"},
        {{"--period", "30"}, "30"},
        {{}, "7"},  // without --period
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("7301");
        const std::size_t before = requestLines().size();
        const Run r = runLoopback(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> lines = requestLines();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_EQ(lines.back(), std::string("GET /creative_radar_api/v1/douyin/trend?item_id=7301&period_type=") +
                                    c.periodType + " HTTP/1.1");
    }
}

// References read from standard input lose the CR of a CRLF line end; a CR
// kept would reach the reference, the id and the request.
TEST_F(CliTest, StandardInputWithCrlfLinesGivesTheSameReferences) {
    const Run r = runLoopback({"--format", "json", "-"}, "7301\r\n\r\n 42 \r\n7301");
    EXPECT_EQ(r.status, 1);  // 42 has no figures
    const auto summary =
        readJsonWithPython(r.out, "for v in videos:\n  print(repr(v['reference']),repr(v['id']),len(v['rows']))\n");
    ASSERT_TRUE(summary.has_value()) << r.out;
    EXPECT_EQ(*summary,
              "'7301' '7301' 2\n"
              "' 42 ' '42' 0\n"
              "'7301' '7301' 2\n");
    for (const std::string& line : requestLines()) {
        EXPECT_EQ(line.find("%0D"), std::string::npos) << line;
    }
}

// References come from the input a line at a time, each line bounded: a
// longer one is refused with one line before anything is asked.
TEST_F(CliTest, AnOverlongInputLineIsRefusedBeforeAnyRequest) {
    const std::string longest(kMaxReferenceLine, 'x');
    const Run atTheBound = runLoopback({"-"}, "7301\n" + longest + "\n");
    EXPECT_EQ(atTheBound.status, 1);  // read and analysed: no figures for it
    const std::size_t asked = requestLines().size();
    EXPECT_EQ(asked, 4U);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-"}, std::vector<std::string>{"watch", "add", "-"}}) {
        const Run overlong = runLoopback(args, "7301\n" + longest + "x\n7301\n");
        EXPECT_EQ(overlong.status, 2);
        EXPECT_EQ(overlong.out, "");
        EXPECT_EQ(overlong.err, "trevolan-cli: -: 输入的一行超过 64 KiB，不是分享链接或视频id\n");
        EXPECT_EQ(requestLines().size(), asked) << "nothing more was asked";
    }
}

TEST_F(CliTest, AChartFileThatCannotBeWrittenExitsWithOne) {
    const auto chart = m_dir / "missing" / "chart.html";
    const Run r = runLoopback({"--chart", chart.string(), "7301"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(chart.string()), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(chart));
    // The figures themselves were still written.
    EXPECT_TRUE(r.out.ends_with("总播放:10007  总点赞:251  总评论:10  总关注:3  总下载:1  总分享:19\n")) << r.out;
}

// Totals past 2^31 show their true sum, in the JSON and in the table.
TEST_F(CliTest, TotalsPast32BitsShowTheTrueSum) {
    const Run json = runLoopback({"--format", "json", "2147"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto totals = readJsonWithPython(json.out, "print(repr(videos[0]['totals']))\n");
    ASSERT_TRUE(totals.has_value()) << json.out;
    EXPECT_EQ(*totals,
              "{'plays': 2147493654, 'likes': 2147483903, 'comments': 11, 'follows': 4, 'downloads': 2, 'shares': 20}\n");

    const Run table = runLoopback({"2147"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_TRUE(
        table.out.ends_with("\n总播放:2147493654  总点赞:2147483903  总评论:11  总关注:4  总下载:2  总分享:20\n"))
        << table.out;
}

// Standard output and error on one terminal, as in a terminal window: the
// progress line is cleared before each result, so none of it stays on the
// screen (it used to stand before the first title: "[1/2] 7301== 7301 ==").
TEST_F(CliTest, OnOneTerminalTheProgressLineLeavesNothingBeforeAResult) {
    const test::TerminalScreen screen = test::runOnTerminal("env TREVOLAN_TEST_RADAR_ORIGIN=" + m_radar.origin() +
                                                            " XDG_DATA_HOME=" + (m_dir / "data").string() + " " +
                                                            TREVOLAN_LOOPBACK_CLI + " --period 1 7301 2147");
    ASSERT_EQ(screen.status, 0) << screen.text;
    EXPECT_TRUE(screen.text.starts_with("== 7301 ==\n")) << screen.text;
    EXPECT_NE(screen.text.find("\n== 2147 ==\n"), std::string::npos) << screen.text;
    EXPECT_EQ(screen.text.find("/2]"), std::string::npos) << screen.text;
}

// A planted title reaches a terminal escaped in every format, so that none of
// it acts there; a pipe (or a file) takes the bytes of CSV and JSON as they
// are, while a table is for a terminal and always escaped.
TEST_F(CliTest, PlantedTextsReachATerminalEscapedAndAPipeAsTheyAre) {
    const std::string escaped = "\\x1b]52;c;ZXZpbA==\\x07\\x1b[2J\\x1b]0;PLANTED\\x07\\u202e反转";
    const std::string inJson = "\\u001b]52;c;ZXZpbA==\\u0007\\u001b[2J\\u001b]0;PLANTED\\u0007";
    const struct {
        const char* format;
        std::string onTerminal;
        std::string inPipe;
    } cases[] = {
        {"table", escaped, escaped},
        {"csv", escaped, kPlantedTitle},
        {"json", inJson + "\\u202e反转", inJson + "\xe2\x80\xae反转"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Run piped = runLoopback({"--format", c.format, "666"});
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.out.find(c.inPipe), std::string::npos) << piped.out;

        const test::TerminalScreen screen =
            test::runOnTerminal("echo before the output; env TREVOLAN_TEST_RADAR_ORIGIN=" + m_radar.origin() +
                                " XDG_DATA_HOME=" + (m_dir / "data").string() + " " + TREVOLAN_LOOPBACK_CLI +
                                " --format " + c.format + " 666");
        ASSERT_EQ(screen.status, 0) << screen.text;
        EXPECT_TRUE(screen.text.starts_with("before the output\n")) << "the screen was cleared:\n" << screen.text;
        EXPECT_NE(screen.text.find(c.onTerminal), std::string::npos) << screen.text;
        EXPECT_EQ(screen.text.find("\xe2\x80\xae"), std::string::npos) << screen.text;
        EXPECT_EQ(screen.title.find("PLANTED"), std::string::npos) << screen.title;
        EXPECT_EQ(screen.buffers, "") << "the clipboard was written";
    }
}

// Several references: each table stands under the video id, and the
// reference in brackets when it was a link; a share message, which the id
// names, is left out.
TEST_F(CliTest, EachHeadingIsTheIdAndTheLinkItCameFrom) {
    m_radar.addShortLink("/AbCd123/", "https://www.share.test/share/video/7301/?a");
    ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", m_radar.hostAndPort().c_str(), 1);
    const std::string shortLink = "http://" + m_radar.hostAndPort() + "/AbCd123/";
    const std::string longPage = "https://www.share.test/share/video/2147/?" + std::string(100, 'q');
    struct Case {
        std::string reference;
        std::string heading;
    };
    const std::vector<Case> cases = {
        {"7301", "== 7301 =="},
        {" 2147 ", "== 2147 =="},
        {shortLink, "== 7301（" + shortLink + "） =="},
        {"8.76 复制打开抖音，看看【春节 vlog】 " + shortLink + " 02/18 eBt:/", "== 7301 =="},
        {"https://www.share.test/share/video/2147/?x=1", "== 2147（https://www.share.test/share/video/2147/?x=1） =="},
        {longPage, "== 2147（" + longPage.substr(0, 59) + "…） =="},
    };
    std::vector<std::string> args = {"--period", "1"};
    std::string headings;
    for (const Case& c : cases) {
        args.push_back(c.reference);
        headings += c.heading + "\n";
    }
    const Run r = runLoopback(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shown;
    for (std::size_t at = r.out.find("== "); at != std::string::npos; at = r.out.find("\n== ", at + 1)) {
        const std::size_t start = r.out[at] == '\n' ? at + 1 : at;
        shown += r.out.substr(start, r.out.find('\n', start) + 1 - start);
    }
    EXPECT_EQ(shown, headings) << r.out;
}

// The lines of a text, each without the spaces that end it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

int widestLine(const std::string& text) {
    int widest = 0;
    for (const std::string& line : linesOf(text)) {
        widest = std::max(widest, text::displayWidth(line));
    }
    return widest;
}

// The words of a line, split at spaces.
std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// history, watch list and compare on a terminal 100 columns wide, or with
// COLUMNS: the id, the title cut to fit, the latest day, its plays and their
// change, no line wrapped; with --wide, or in a pipe without COLUMNS (what
// scripts read), every column as before.
TEST_F(CliTest, ListingsFitTheTerminalsWidth) {
    const std::string first = "7301234567890123456";
    const std::string second = "7309876543210987654";
    FakeRadarApi::Video longTitle = twoDays();
    longTitle.labels.title = "春节回家过年😀一路上的风景和年夜饭全记录第二集";  // 46 columns
    m_radar.setVideo(first, longTitle);
    m_radar.setVideo(second, twoDays());
    ASSERT_EQ(runLoopback({"--period", "30", first, second}).status, 0);
    ASSERT_EQ(runLoopback({"watch", "add", first, second}).status, 0);
    struct Case {
        std::vector<std::string> command;
        std::vector<std::string> narrowHeader;  // the columns of the fitted table
        std::string wideColumn;                 // a header only the whole table has
        std::string titleIn72;                  // the long title in 72 columns
    };
    const std::vector<Case> cases = {
        {{"history"}, {"视频id", "标题", "末日", "最新日播放", "较前日"}, "作者", "春节回家过年😀一路…"},
        {{"watch", "list"}, {"视频id", "标题", "末日", "最新日播放", "较前日"}, "已存总播放", "春节回家过年😀一路…"},
        {{"compare", first, second}, {"标题", "视频id", "最新日", "最新播放", "较前日"}, "总播放", "春节回家过年😀一路上…"},
    };
    const std::string environment = "env TREVOLAN_TEST_RADAR_ORIGIN=" + m_radar.origin() +
                                    " XDG_DATA_HOME=" + (m_dir / "data").string() + " " + TREVOLAN_LOOPBACK_CLI;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.command));
        std::string words;
        for (const std::string& word : c.command) {
            words += " " + word;
        }
        const test::TerminalScreen screen = test::runOnTerminal(environment + words, {.columns = 100});
        ASSERT_EQ(screen.status, 0) << screen.text;
        const std::string table = screen.text.substr(0, screen.text.find("[the command has ended]"));
        EXPECT_EQ(wordsOf(table.substr(0, table.find('\n'))), c.narrowHeader) << table;
        // A wrapped line would be joined back: none is wider than the terminal.
        EXPECT_LE(widestLine(table), 100) << table;
        // Room for the title as a table cell has it, cut at 40 columns.
        EXPECT_NE(table.find("春节回家过年😀一路上的风景和年夜饭全记…"), std::string::npos) << table;
        EXPECT_EQ(table.find(c.wideColumn), std::string::npos) << table;

        // COLUMNS in a pipe: the same table.
        ::setenv("COLUMNS", "100", 1);
        const Run narrow = runLoopback(c.command);
        ASSERT_EQ(narrow.status, 0) << narrow.err;
        std::vector<std::string> onScreen = linesOf(table);
        while (!onScreen.empty() && onScreen.back().empty()) {
            onScreen.pop_back();
        }
        EXPECT_EQ(linesOf(narrow.out), onScreen);
        // Narrower: the title takes the room the other columns leave.
        ::setenv("COLUMNS", "72", 1);
        const Run narrower = runLoopback(c.command);
        EXPECT_EQ(wordsOf(narrower.out.substr(0, narrower.out.find('\n'))), c.narrowHeader) << narrower.out;
        EXPECT_LE(widestLine(narrower.out), 72) << narrower.out;
        EXPECT_NE(narrower.out.find(c.titleIn72), std::string::npos) << narrower.out;
        ::unsetenv("COLUMNS");

        const Run whole = runLoopback(c.command);
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_NE(whole.out.find(c.wideColumn), std::string::npos) << whole.out;
        EXPECT_GT(widestLine(whole.out), 100) << whole.out;
        std::vector<std::string> wide = c.command;
        wide.push_back("--wide");
        const test::TerminalScreen wideScreen = test::runOnTerminal(environment + words + " --wide", {.columns = 100});
        const std::string wideTable = wideScreen.text.substr(0, wideScreen.text.find("[the command has ended]"));
        EXPECT_NE(wideTable.find(c.wideColumn), std::string::npos) << wideTable;
        ::setenv("COLUMNS", "100", 1);
        EXPECT_EQ(runLoopback(wide).out, whole.out);
        ::unsetenv("COLUMNS");
        EXPECT_EQ(runLoopback(wide).out, whole.out);
    }
}

// Every usage error: exit status 2, one line saying what is wrong, then one
// line pointing to --help (the whole usage would scroll the first out of
// sight), nothing on standard output.
TEST_F(CliTest, UsageErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> args;
        std::string line;
    } usageErrors[] = {
        {{}, "没有给出分享链接或视频id"},
        {{"--period", "5", "1"}, "--period 只能是 1、3、7、30 或 all"},
        {{"--format", "xml", "1"}, "--format 只能是 table、csv、json 或 xlsx"},
        {{"--colour", "1"}, "没有 --colour 这个选项"},
        {{"--period"}, "--period 后面要跟一个值"},
        {{"--chart", "x.html", "1", "2"}, "--chart 只能画单个视频的图表"},
        {{"--history"}, "--history 后面要跟一个值"},
        {{"--history=", "1"}, "--history 后面要跟文件名"},
        {{"watch"}, "watch 后面要跟 add、remove、list 或 set"},
        {{"watch", "show"}, "watch 后面要跟 add、remove、list 或 set"},
        {{"watch", "add"}, "watch add 至少要一个分享链接或视频id"},
        {{"watch", "add", "--format", "csv"}, "watch add 至少要一个分享链接或视频id"},
        {{"watch", "remove"}, "watch remove 至少要一个视频id"},
        {{"watch", "list", "1"}, "watch list 不带参数"},
        {{"refresh", "1"}, "refresh 不带参数（skip 除外）"},
        {{"refresh", "skip"}, "refresh skip 要一个小时数（0 到 8784）"},
        {{"refresh", "skip", "20", "3"}, "refresh skip 要一个小时数（0 到 8784）"},
        {{"refresh", "skip", "8785"}, "refresh skip 的小时数只能是 0 到 8784 的整数"},
        {{"refresh", "skip", "2.5"}, "refresh skip 的小时数只能是 0 到 8784 的整数"},
        {{"--period", "7", "history"}, "--period 只用于分析视频"},
        {{"refresh", "--period", "all"}, "--period 只用于分析视频"},
        {{"history", "1", "--chart", "x.html"}, "--chart 只用于分析视频和 compare"},
        {{"watch", "set", "7301"},
         "watch set 要一个视频id和至少一个 规则=值，如 spike=4 floor=500 stall=10 milestones=100000,1000000"},
        {{"watch", "set", "7301", "speed=3"}, "watch set 没有规则“speed”：可设 spike、floor、stall、milestones"},
        {{"watch", "set", "7301", "spike=4", "stall=120"},
         "watch set “stall=120”：stall 要 0 到 100 之间的百分数，或 off、default"},
        {{"watch", "set", "7301", "floor"}, "watch set “floor”不是 规则=值 的形式（规则：spike、floor、stall、milestones）"},
        {{"watch", "set", "7301", "milestones=10万"},
         "watch set “milestones=10万”：milestones 要用逗号隔开的正整数，如 100000,1000000，或 off、default"},
        {{"alerts", "7301"}, "alerts 不带参数（webhook 除外）"},
        {{"alerts", "webhook"}, "alerts webhook 要一个地址（https://…，或本机的 http://127.0.0.1…），或 off"},
        {{"history", "--all"}, "--all 只用于 alerts"},
        {{"--wide", "7301"}, "--wide 只用于 history、watch list 和 compare"},
        {{"refresh", "--wide"}, "--wide 只用于 history、watch list 和 compare"},
        {{"alerts", "--wide"}, "--wide 只用于 history、watch list 和 compare"},
        {{"history", "use", "default", "--wide"}, "--wide 只用于 history、watch list 和 compare"},
        // A word that is no command is not taken for a reference.
        {{"analyse", "7301"}, "没有 analyse 这个命令：命令有 history、watch、refresh、compare 和 alerts，分析视频时直接给出分享链接或视频id"},
        {{"Refresh"}, "没有 Refresh 这个命令：命令有 history、watch、refresh、compare 和 alerts，分析视频时直接给出分享链接或视频id"},
        {{"list-watched"}, "没有 list-watched 这个命令：命令有 history、watch、refresh、compare 和 alerts，分析视频时直接给出分享链接或视频id"},
        {{"--output"}, "--output 后面要跟一个值"},
        {{"--output=", "1"}, "--output 后面要跟文件名"},
        {{"--format", "xlsx", "history"}, "--format xlsx 只用于分析视频、history ID... 和 compare"},
        {{"--format", "xlsx", "watch", "list"}, "--format xlsx 只用于分析视频、history ID... 和 compare"},
        {{"--format=xlsx", "refresh"}, "--format xlsx 只用于分析视频、history ID... 和 compare"},
    };
    for (const auto& wrong : usageErrors) {
        SCOPED_TRACE(testing::PrintToString(wrong.args));
        const Run r = run(TREVOLAN_CLI, wrong.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "trevolan-cli: " + wrong.line + "\n用法见 trevolan-cli --help\n");
        EXPECT_EQ(r.out, "");
    }
}

// --help and --version answer on standard output with status 0, whatever else
// the line holds, and do nothing else: no history is opened, no reference read.
TEST_F(CliTest, HelpAndVersionAnswerAlone) {
    const std::string version = std::string("trevolan-cli ") + TREVOLAN_VERSION + "\n";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> exactOut;  // none: the usage text
    };
    const std::vector<Case> cases = {
        {{"--help"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"history", "--help"}, std::nullopt},
        {{"--version"}, version},
        {{"--version", "history", "--history", "/nonexistent/h.sqlite3"}, version},
        {{"refresh", "--version"}, version},
        {{"--version", "-"}, version},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Run r = run(TREVOLAN_CLI, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        if (c.exactOut) {
            EXPECT_EQ(r.out, *c.exactOut);
        } else {
            EXPECT_TRUE(r.out.starts_with("用法：trevolan-cli")) << r.out;
            EXPECT_NE(r.out.find("trevolan-cli --version"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace trevolan::cli
