#include "analysis/grid_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevolan::analysis {
namespace {

TEST(GridCellsTest, TwelveColumnsInTheirFixedOrder) {
    EXPECT_EQ(gridHeaders(), (std::vector<Text>{"时间", "播放", "点赞", "评论", "关注", "下载", "分享", "点赞率",
                                                "评论率", "关注率", "下载率", "分享率"}));
}

struct RowCase {
    const char* what;
    std::array<Text, kMetrics.size()> counts;  // plays, likes, comments, follows, downloads, shares
    std::vector<Text> rates;                   // the five rate cells
};

TEST(GridCellsTest, RatesArePercentsOfTheDaysPlays) {
    const std::vector<RowCase> cases = {
        {"a half", {"10000", "250", "0", "1", "2", "3"}, {"2.5", "0", "0.01", "0.02", "0.03"}},
        {"rounded to three decimals", {"7", "0", "3", "0", "0", "0"}, {"0", "42.857", "0", "0", "0"}},
        {"whole", {"1", "1", "1", "1", "1", "1"}, {"100", "100", "100", "100", "100"}},
        {"no plays: no rates", {"0", "5", "5", "5", "5", "5"}, {"", "", "", "", ""}},
        {"missing plays", {"", "5", "5", "5", "5", "5"}, {"", "", "", "", ""}},
        {"counts read as numbers", {"２００", "1e1", " 3", "x", "", "-2"}, {"5", "1.5", "0", "0", "-1"}},
    };
    for (const RowCase& c : cases) {
        const Day day = makeDay("2024-02-10", c.counts);
        const std::vector<Text> cells = gridCells(day);
        ASSERT_EQ(cells.size(), kGridColumns.size()) << c.what;
        EXPECT_EQ(cells[0], "2024-02-10") << c.what;
        EXPECT_EQ(std::vector<Text>(cells.begin() + 1, cells.begin() + 7),
                  std::vector<Text>(c.counts.begin(), c.counts.end()))
            << c.what << ": counts shown as given";
        EXPECT_EQ(std::vector<Text>(cells.begin() + 7, cells.end()), c.rates) << c.what;
    }
}

TEST(GridCellsTest, CellsKeepTheirTextsAndSortByNumber) {
    const Day day = makeDay(" 2024-02-10 ", {"0012", "1e+14", " 3 ", "</script>", "😀", "9"});
    const std::vector<Text> cells = gridCells(day);
    EXPECT_EQ(cells[0], " 2024-02-10 ");
    EXPECT_EQ(cells[1], "0012");
    EXPECT_EQ(cells[2], "1e+14");
    EXPECT_EQ(cells[4], "</script>");
    EXPECT_EQ(cells[5], "😀");
    EXPECT_EQ(gridNumber(day, kGridColumns[0]), std::nullopt);
    EXPECT_EQ(gridNumber(day, kGridColumns[1]), 12.0);
    EXPECT_EQ(gridNumber(day, kGridColumns[2]), std::nullopt);  // no whole number
    EXPECT_EQ(gridNumber(day, kGridColumns[6]), 9.0);
    EXPECT_EQ(gridNumber(day, kGridColumns[11]), 75.0);  // 9 shares of 12 plays
}

}  // namespace
}  // namespace trevolan::analysis
