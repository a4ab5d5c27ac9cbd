/*
 * Checks the text exports of a video's figures, mostly by round trip: a test writes the exported
 * CSV, tab-separated text or JSON to a temporary file, has Python read it, and compares the result
 * with the cells that went in. Reading with another implementation shows that the quoting holds
 * outside this program. The aligned and terminal tables are checked directly as strings, by
 * display width and by exact text.
 */
#include "analysis/figures_export.h"

#include <gtest/gtest.h>

#include "analysis/grid_cells.h"
#include "tests/support/csv_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "text/display_width.h"

namespace trevolan::analysis {
namespace {

using trevolan::test::readCsvWithPython;
using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

// Twelve headers in grid order: index 0 is the date, 1 to 6 the counts and 7 to 11 the rates. The
// column numbers in the tab-separated test index this list.
const std::vector<Text> kHeaders = {"时间", "播放",   "点赞",   "评论",   "关注",   "下载",
                                    "分享", "点赞率", "评论率", "关注率", "下载率", "分享率"};

// Figures whose texts hold what a spreadsheet format has to quote.
VideoFigures awkwardFigures() {
    VideoFigures figures{.id = "7301"};
    appendDay(figures, makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}));
    appendDay(figures, makeDay("say \"hi\", then\ttab", {"1", "line\nbreak", "cr\r\nlf", "", "春节", "😀"}));
    // Set directly, not summed from the days: shares is -12 so that the totals row holds a
    // negative number, which has to come out without an apostrophe.
    figures.totals = {.plays = 10001, .likes = 250, .comments = 7, .follows = 3, .downloads = 0, .shares = -12};
    return figures;
}

TEST(FiguresExportTest, CsvFileReadsBackWithPythonsCsvModule) {
    const VideoFigures figures = awkwardFigures();
    TempDir dir;
    const auto file = dir / "grid.csv";
    writeFile(file, gridCsvFile(figures));
    const auto csv = readCsvWithPython(file);
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    // The rates are percentages of the plays: 250 likes in 10000 plays give 2.5, and 7 comments
    // give 0.07. In the second row no count but the plays is a number, and its rates read 0.
    std::vector<std::vector<std::string>> expected = {
        kHeaders,
        {"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5", "0.07", "0.03", "0", "0.12"},
        {"say \"hi\", then\ttab", "1", "line\nbreak", "cr\r\nlf", "", "春节", "😀", "0", "0", "0", "0", "0"},
    };
    expected.push_back({"合计", "10001", "250", "7", "3", "0", "-12", "", "", "", "", ""});
    EXPECT_EQ(csv->records, expected);
    // RFC 4180 ends every record with CRLF.
    const std::string bytes = readFile(file);
    // The totals record ends in five empty rate cells, hence the commas. The line ending is
    // checked on the raw bytes because Python's reader accepts others too, so equal records would
    // not prove it.
    EXPECT_TRUE(bytes.ends_with(",,,,\r\n"));
}

TEST(FiguresExportTest, TabSeparatedTextReadsBackAsColumnsWithTheHeaderRow) {
    const VideoFigures figures = awkwardFigures();
    struct Case {
        const char* what;
        std::vector<std::size_t> days;
        std::vector<std::size_t> columns;
    };
    // The block takes the second day's date, likes, comments and downloads, so line breaks inside
    // cells have to survive between chosen columns. With no days, the header row alone is
    // expected.
    const Case cases[] = {
        {"everything", {0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a block of cells", {1}, {0, 2, 3, 5}},
        {"no day rows", {}, {1, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir / "copied.txt", tabSeparatedText(figures.days, c.days, c.columns));
        const auto read = readCsvWithPython(dir / "copied.txt", '\t');
        ASSERT_TRUE(read.has_value());
        std::vector<std::vector<std::string>> expected;
        // Cuts the headers and the day rows by the same columns. The day cells come from
        // gridCells(), so this test checks selection and quoting; the CSV test has the values
        // written out.
        const auto pick = [&](const std::vector<Text>& row) {
            std::vector<std::string> cells;
            for (const std::size_t column : c.columns) {
                cells.push_back(row[column]);
            }
            return cells;
        };
        expected.push_back(pick(kHeaders));
        for (const std::size_t day : c.days) {
            expected.push_back(pick(gridCells(figures.days[day])));
        }
        EXPECT_EQ(read->records, expected);
    }
}

// A cell goes into the figures' JSON as a number only when it is one as JSON
// writes numbers; anything else goes in as a string. Python's json module
// reads each case back.
TEST(FiguresExportTest, JsonCellsReadBackWithPythonsJsonModule) {
    struct Case {
        Text cell;
        const char* read;  // the type and value Python reads
    };
    // JSON allows no leading zero, leading plus, bare point or hexadecimal, so those cells must be
    // strings. Python's json module would read a bare NaN or Infinity as a float, so the type it
    // prints shows whether they were quoted.
    const Case cases[] = {
        {"", "str ''"},       {"-", "str '-'"},       {"12", "int 12"},        {"-7", "int -7"},
        {"0", "int 0"},       {"2.5", "float 2.5"},   {"1e3", "float 1000.0"}, {"1.5E-2", "float 0.015"},
        {"01", "str '01'"},   {"1.", "str '1.'"},     {".5", "str '.5'"},      {"+1", "str '+1'"},
        {"-.5", "str '-.5'"}, {"1e", "str '1e'"},     {"NaN", "str 'NaN'"},    {"Infinity", "str 'Infinity'"},
        {" 7", "str ' 7'"},   {"0x1A", "str '0x1A'"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("cell \"" + c.cell + "\"");
        const VideoFigures figures{
            .reference = "7301", .id = "7301", .labels = {}, .days = {makeDay("0", {c.cell, "0", "0", "0", "0", "0"})}};
        writeFile(dir / "figures.json", figuresJson(figures));
        // Printing the type beside the repr tells 12 from '12', and end='' keeps a newline out of
        // the compared text.
        const int read =
            trevolan::test::runProcess({"python3", "-c",
                                        "import json,sys\n"
                                        "v=json.load(open(sys.argv[1],encoding='utf-8'))['rows'][0]['plays']\n"
                                        "print(type(v).__name__,repr(v),end='')\n",
                                        (dir / "figures.json").string()},
                                       {.stdoutTo = dir / "read"});
        ASSERT_EQ(read, 0) << figuresJson(figures);
        EXPECT_EQ(readFile(dir / "read"), c.read);
    }
}

TEST(FiguresExportTest, AlignedTableLinesUpColumnsByDisplayWidth) {
    const Rows rows = {{"时间", "播放", "x"}, {"2024-02-10", "10000", "y"}, {"春", "7", "z"}};
    const Text table = alignedTable(rows);
    // Every line's last column starts at the same display column.
    std::vector<int> starts;
    std::size_t from = 0;
    while (from < table.size()) {
        const std::size_t end = table.find('\n', from);
        const std::string line = table.substr(from, end - from);
        // The last cell is one ASCII character, so dropping one byte leaves just what stands
        // before the last column.
        starts.push_back(text::displayWidth(line.substr(0, line.size() - 1)));
        EXPECT_FALSE(line.ends_with(' '));
        from = end + 1;
    }
    // The date takes 10 columns and "10000" takes 5, each followed by a gap of 2: 10 + 2 + 5 + 2 =
    // 19.
    EXPECT_EQ(starts, (std::vector<int>{19, 19, 19}));
}

// What a spreadsheet would run as a formula gets a leading apostrophe in
// every CSV and tab-separated text; numbers stay numbers. Python's csv module
// reads each case back from both forms.
TEST(FiguresExportTest, FormulasAreGuardedAndNumbersStayNumbers) {
    struct Case {
        std::string cell;
        std::string read;  // what a reader gets back
    };
    // A leading plus or minus is guarded unless the whole text is a number: "-1.5e3" and "+7"
    // pass, "-2+3" and a lone "-" do not. In "a=b" and " =1" the equals sign is not the first
    // character, so they stay as they are.
    const std::vector<Case> cases = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1+cmd", "'+1+cmd"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"-", "'-"},
        {"-12", "-12"},
        {"-1.5e3", "-1.5e3"},
        {"+7", "+7"},
        {"12", "12"},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE("cell \"" + c.cell + "\"");
        EXPECT_EQ(spreadsheetText(c.cell), c.read);
        writeFile(dir / "one.csv", csvRecord({c.cell, "x"}));
        const auto csv = readCsvWithPython(dir / "one.csv");
        ASSERT_TRUE(csv.has_value());
        EXPECT_EQ(csv->records, (std::vector<std::vector<std::string>>{{c.read, "x"}}));

        // The same cell goes in as a day's date, which is column 0, so the tab-separated path is
        // tested for the guard as well as csvRecord().
        VideoFigures figures{.id = "7301"};
        appendDay(figures, makeDay(c.cell, {"1", "0", "0", "0", "0", "0"}));
        writeFile(dir / "copied.txt", tabSeparatedText(figures.days, {0}, {0, 1}));
        const auto copied = readCsvWithPython(dir / "copied.txt", '\t');
        ASSERT_TRUE(copied.has_value());
        EXPECT_EQ(copied->records, (std::vector<std::vector<std::string>>{{"时间", "播放"}, {c.read, "1"}}));
    }
}

// The terminal's table: a title made of escape sequences prints as text, and
// a huge one is cut, so that no row is padded to its width.
TEST(FiguresExportTest, TablesShowControlsEscapedAndCutLongCells) {
    VideoFigures figures{.id = "7301"};
    figures.labels[0] = "\x1b]52;c;ZXZpbA==\x07\x1b[2J" + std::string(5'000'000, 'x');
    appendDay(figures, makeDay("\x1b]0;title\x07", {"1", "0", "0", "0", "0", "0"}));
    const Text table = figuresTable(figures);
    EXPECT_EQ(table.find('\x1b'), Text::npos);
    EXPECT_EQ(table.find('\x07'), Text::npos);
    // The doubled backslashes stand for single ones: each control byte shows as four visible
    // characters, such as \x1b.
    EXPECT_NE(table.find("标题：\\x1b]52;c;ZXZpbA==\\x07\\x1b[2J"), Text::npos);
    EXPECT_LT(table.size(), 2000U);

    const Text aligned = alignedTable({{"a", "b"}, {std::string(1'000'000, 'y'), "z"}});
    // The long cell is cut to 40 columns, 39 letters and the ellipsis. "a" is padded to the same
    // width and the gap is 2, so 39 + 2 = 41 spaces come before "b".
    EXPECT_EQ(aligned, "a" + std::string(41, ' ') + "b\n" + std::string(39, 'y') + "…  z\n");
}

}  // namespace
}  // namespace trevolan::analysis
