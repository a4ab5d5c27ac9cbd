#include "analysis/figures_xlsx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_reader.h"

namespace trevolan::analysis {
namespace {

using test::XlsxCell;
using test::XlsxSheet;

constexpr std::string_view kLongId = "7345678901234567890";

// Two videos whose cells hold what a CSV loses or a workbook has to keep as
// text: a 19-digit id, a count that is no whole number, one beyond what a
// double holds exactly, one that looks like a formula, a byte that is no UTF-8.
ComparisonInput awkwardVideos() {
    return {
        {.id = Text(kLongId),
         .title = "春节 vlog\t第二行",
         .days = {makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                  makeDay("2024-02-11", {"1e3", "2.5", "", "9007199254740993", "-4", "=1+1"})}},
        {.id = "7302", .title = "bad\xFFtitle\x1b[0m _x0041_", .days = {makeDay("第三天", {"0", "0", "0", "0", "0", "0"})}},
    };
}

std::vector<XlsxSheet> readBack(const Workbook& book) {
    EXPECT_TRUE(book.ok()) << book.error;
    test::TempDir dir;
    test::writeFile(dir / "figures.xlsx", book.bytes);
    const auto sheets = test::readXlsxWithPython(dir / "figures.xlsx");
    EXPECT_TRUE(sheets.has_value());
    return sheets.value_or(std::vector<XlsxSheet>{});
}

XlsxCell text(std::string value) {
    return {.kind = "string", .value = std::move(value), .format = ""};
}
XlsxCell whole(std::string value) {
    return {.kind = "number", .value = std::move(value), .format = "0"};
}
XlsxCell rate(std::string value) {
    return {.kind = "number", .value = std::move(value), .format = "0.000%"};
}

// A cell of the sheet; "none" when the sheet has no such cell, which is how
// an empty cell is left.
XlsxCell cellAt(const XlsxSheet& sheet, const std::string& reference) {
    const auto found = sheet.cells.find(reference);
    return found == sheet.cells.end() ? XlsxCell{.kind = "none", .value = {}, .format = {}} : found->second;
}

void expectCells(const XlsxSheet& sheet, const std::vector<std::pair<std::string, XlsxCell>>& expected) {
    for (const auto& [reference, cell] : expected) {
        SCOPED_TRACE(reference);
        const XlsxCell read = cellAt(sheet, reference);
        EXPECT_EQ(read.kind, cell.kind);
        EXPECT_EQ(read.format, cell.format);
        if (cell.kind == "number") {
            EXPECT_DOUBLE_EQ(std::stod(read.value), std::stod(cell.value));
        } else {
            EXPECT_EQ(read.value, cell.value);
        }
    }
}

const XlsxCell kNone{.kind = "none", .value = {}, .format = {}};

TEST(FiguresXlsxTest, IdsTitlesAndDatesAreTextCountsAndRatesNumbers) {
    const auto sheets = readBack(figuresXlsx(awkwardVideos()));
    ASSERT_EQ(sheets.size(), 1U);
    const XlsxSheet& sheet = sheets[0];
    EXPECT_EQ(sheet.name, "数据");
    EXPECT_EQ(sheet.frozenRows, 1);
    const std::vector<std::string> headers = {"视频id", "标题",   "时间",   "播放",   "点赞",   "评论",   "关注",
                                              "下载",   "分享",   "点赞率", "评论率", "关注率", "下载率", "分享率"};
    for (std::size_t c = 0; c < headers.size(); ++c) {
        EXPECT_EQ(cellAt(sheet, std::string(1, static_cast<char>('A' + c)) + "1").value, headers[c]);
    }
    expectCells(sheet, {
                           {"A2", text(Text(kLongId))},
                           {"B2", text("春节 vlog\t第二行")},
                           {"C2", text("2024-02-10")},
                           {"D2", whole("10000")},
                           {"I2", whole("12")},
                           {"J2", rate("0.025")},
                           {"K2", rate("0.0007")},
                           {"M2", rate("0")},
                           {"N2", rate("0.0012")},
                           // Counts the API gave as other text stay that text;
                           // the rates are computed from it as the grid does.
                           {"D3", text("1e3")},
                           {"E3", text("2.5")},
                           {"F3", kNone},
                           {"G3", text("9007199254740993")},
                           {"H3", whole("-4")},
                           {"I3", text("=1+1")},
                           {"J3", rate("0.0025")},
                           // A day without plays has no rates.
                           {"A4", text("7302")},
                           // A control character, and a text that looks like
                           // the escape a workbook holds one in, read back as given.
                           {"B4", text("bad\uFFFDtitle\x1b[0m _x0041_")},
                           {"C4", text("第三天")},
                           {"D4", whole("0")},
                           {"J4", kNone},
                           {"A5", kNone},
                       });
}

TEST(FiguresXlsxTest, TotalsRowUnderTheDatesAndCounts) {
    const ComparisonInput videos = awkwardVideos();
    const auto summed = readBack(figuresXlsx(videos, {.totalsRow = true}));
    ASSERT_EQ(summed.size(), 1U);
    // A total beyond what a double holds exactly is written as its digits,
    // every one of them: 3 + 9007199254740993 + 0.
    expectCells(summed[0], {{"A5", kNone},
                            {"C5", text("合计")},
                            {"D5", whole("11000")},
                            {"E5", whole("252")},
                            {"G5", text("9007199254740996")},
                            {"J5", kNone}});

    // The window's grid: its own totals, and the title from the labels, cut
    // to what a cell holds.
    VideoFigures figures{.id = Text(kLongId)};
    appendDay(figures, makeDay("2024-02-10", {"100", "1", "2", "3", "4", "5"}));
    Text longTitle;
    for (std::size_t i = 0; i < kCellTextLimit + 10; ++i) {
        longTitle += "标";
    }
    figures.labels[static_cast<std::size_t>(InfoLabel::Title)] = longTitle;
    const auto grid = readBack(gridXlsxFile(figures));
    ASSERT_EQ(grid.size(), 1U);
    expectCells(grid[0], {{"A2", text(Text(kLongId))},
                          {"B2", text(longTitle.substr(0, kCellTextLimit * 3))},
                          {"C3", text("合计")},
                          {"D3", whole("100")},
                          {"I3", whole("5")}});
}

// A spreadsheet's double holds every whole number from -2^53 to 2^53: those
// are number cells, any further out the count's text.
TEST(FiguresXlsxTest, CountsPast2To53AreText) {
    struct Case {
        std::string count;
        XlsxCell cell;
    };
    const std::vector<Case> cases = {
        {"9007199254740992", whole("9007199254740992")},
        {"-9007199254740992", whole("-9007199254740992")},
        {"9007199254740993", text("9007199254740993")},
        {"-9007199254740993", text("-9007199254740993")},
        {"9223372036854775807", text("9223372036854775807")},
    };
    ComparisonInput video = {{.id = "7301", .title = "边界", .days = {}}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        video[0].days.push_back(makeDay("2024-01-0" + std::to_string(i + 1), {cases[i].count, "0", "0", "0", "0", "0"}));
    }
    const auto sheets = readBack(figuresXlsx(video));
    ASSERT_EQ(sheets.size(), 1U);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].count);
        expectCells(sheets[0], {{"D" + std::to_string(i + 2), cases[i].cell}});
    }
}

// The comparison sheet's totals are summed in integers and written as the
// day's counts are: numbers up to 2^53, digits past it.
TEST(FiguresXlsxTest, ComparisonTotalsPast2To53AreText) {
    struct Case {
        std::vector<std::string> plays;
        XlsxCell total;
    };
    const std::vector<Case> cases = {
        {{"4503599627370496", "4503599627370496"}, whole("9007199254740992")},
        {{"9007199254740992", "1"}, text("9007199254740993")},
        {{"3", "9007199254740993"}, text("9007199254740996")},
        {{"-9007199254740992", "-1"}, text("-9007199254740993")},
        {{"9223372036854775807", "1"}, text("9223372036854775807")},  // held at the 64-bit end
    };
    ComparisonInput videos;
    for (std::size_t v = 0; v < cases.size(); ++v) {
        ComparedVideo video{.id = "730" + std::to_string(v), .title = "合计", .days = {}};
        for (std::size_t d = 0; d < cases[v].plays.size(); ++d) {
            video.days.push_back(makeDay("2024-01-0" + std::to_string(d + 1), {cases[v].plays[d], "0", "0", "0", "0", "0"}));
        }
        videos.push_back(std::move(video));
    }
    const auto sheets = readBack(comparisonXlsx(videos));
    ASSERT_EQ(sheets.size(), 2U);
    for (std::size_t v = 0; v < cases.size(); ++v) {
        SCOPED_TRACE(testing::PrintToString(cases[v].plays));
        expectCells(sheets[0], {{"F" + std::to_string(v + 2), cases[v].total}});
    }
}

TEST(FiguresXlsxTest, ComparisonHasItsTableThenTheDays) {
    const auto sheets = readBack(comparisonXlsx(awkwardVideos()));
    ASSERT_EQ(sheets.size(), 2U);
    EXPECT_EQ(sheets[0].name, "对比");
    EXPECT_EQ(sheets[1].name, "数据");
    EXPECT_EQ(sheets[0].frozenRows, 1);
    EXPECT_EQ(sheets[1].frozenRows, 1);
    expectCells(sheets[0], {
                               {"A1", text("标题")},
                               {"F1", text("总播放")},
                               {"L1", text("最新播放")},
                               {"A2", text("春节 vlog\t第二行")},
                               {"B2", text(Text(kLongId))},
                               {"C2", whole("2")},
                               {"D2", text("2024-02-10")},
                               {"E2", text("2024-02-11")},
                               {"F2", whole("11000")},
                               {"L2", text("1e3")},
                               {"N2", kNone},
                               {"P2", whole("-4")},
                               {"B3", text("7302")},
                               {"L3", whole("0")},
                           });
    expectCells(sheets[1], {{"A2", text(Text(kLongId))}, {"A4", text("7302")}, {"A5", kNone}});
}

// The workbook is made in a temporary file in TMPDIR, which is gone after;
// without a place for it there is an error and no bytes.
TEST(FiguresXlsxTest, TheTemporaryFileGoesAndNoPlaceForItIsAnError) {
    const char* before = std::getenv("TMPDIR");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    test::TempDir dir;
    std::filesystem::create_directory(dir / "tmp");
    struct Case {
        const char* folder;
        bool made;
    };
    for (const Case& c : {Case{"tmp", true}, Case{"missing", false}}) {
        SCOPED_TRACE(c.folder);
        ::setenv("TMPDIR", (dir / c.folder).c_str(), 1);
        const Workbook book = figuresXlsx(awkwardVideos());
        EXPECT_EQ(book.ok(), c.made) << book.error;
        EXPECT_EQ(book.bytes.empty(), !c.made);
        EXPECT_EQ(book.error.empty(), c.made);
        if (c.made) {
            EXPECT_TRUE(book.bytes.starts_with("PK\x03\x04"));
            EXPECT_TRUE(std::filesystem::is_empty(dir / c.folder));
        }
    }
    if (saved) {
        ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace trevolan::analysis
