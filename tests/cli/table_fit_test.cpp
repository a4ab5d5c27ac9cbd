#include "cli/table_fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/display_width.h"

namespace trevolan::cli {
namespace {

// COLUMNS first, then the terminal's own width; neither: the whole table.
TEST(TableFitTest, ColumnsFromTheVariableThenTheTerminal) {
    struct Case {
        std::optional<std::string_view> variable;
        std::optional<int> terminal;
        std::optional<int> columns;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt},  // a pipe or a file
        {"100", std::nullopt, 100},
        {"100", 80, 100},
        {std::nullopt, 80, 80},
        {"", 80, 80},
        {"wide", 80, 80},
        {"0", 80, 80},
        {"-5", std::nullopt, std::nullopt},
        {" 90", std::nullopt, std::nullopt},
        {"90x", 80, 80},
        {"1", std::nullopt, 1},
        {"10000", std::nullopt, 10000},
        {"10001", 80, 80},
        {"99999999999999999999", 80, 80},
        {std::nullopt, 0, std::nullopt},
        {std::nullopt, 20000, kMostColumns},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableColumns(c.variable, c.terminal), c.columns)
            << c.variable.value_or("(unset)") << " " << c.terminal.value_or(-1);
    }
}

// Three columns of four kept, the title cut to what the others leave: by
// display width (a Chinese character and an emoji take two columns), with
// "…", escapes counted as they are shown.
TEST(TableFitTest, TheKeptColumnsWithTheTitleCutToFit) {
    const analysis::Rows rows = {
        {"id", "标题", "作者", "日播放"},
        {"7301", "春节快乐春节快乐春节快乐", "小明", "100"},
        {"7302", "😀 emoji title here", "某人", "5"},
        {"7303", "a\x1b[2Jbcdefghijklmnop", "", "-"},
    };
    const TableFit kept{.width = std::nullopt, .kept = {0, 1, 3}, .cut = 1};
    struct Case {
        std::optional<int> width;
        std::optional<std::size_t> cut;
        std::string table;
    };
    const std::string whole = analysis::alignedTable(rows);
    const std::vector<Case> cases = {
        {std::nullopt, 1, whole},
        {44, 1, whole},  // the widest line is 44 columns
        {1000, 1, whole},
        // One column less: the author's column goes, the title stays whole.
        {43, 1,
         "id    标题                      日播放\n"
         "7301  春节快乐春节快乐春节快乐  100\n"
         "7302  😀 emoji title here       5\n"
         "7303  a\\x1b[2Jbcdefghijklmnop   -\n"},
        // 30 columns: 16 for the title.
        {30, 1,
         "id    标题              日播放\n"
         "7301  春节快乐春节快…   100\n"
         "7302  😀 emoji title…   5\n"
         "7303  a\\x1b[2Jbcdefgh…  -\n"},
        // Narrower than the others and a title of 12 columns: the lines are wider.
        {10, 1,
         "id    标题          日播放\n"
         "7301  春节快乐春…   100\n"
         "7302  😀 emoji ti…  5\n"
         "7303  a\\x1b[2Jbcd…  -\n"},
        // Nothing to cut: the kept columns whole.
        {30, std::nullopt,
         "id    标题                      日播放\n"
         "7301  春节快乐春节快乐春节快乐  100\n"
         "7302  😀 emoji title here       5\n"
         "7303  a\\x1b[2Jbcdefghijklmnop   -\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width.value_or(-1));
        TableFit fit = kept;
        fit.width = c.width;
        fit.cut = c.cut;
        const std::string table = fittedTable(rows, fit);
        EXPECT_EQ(table, c.table);
    }
}

}  // namespace
}  // namespace trevolan::cli
