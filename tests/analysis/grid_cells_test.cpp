#include "analysis/grid_model.h"

#include <gtest/gtest.h>

namespace trevolan::analysis {
namespace {

TEST(GridModelTest, ResetGivesTheHeaderRowOnly) {
    GridModel grid;
    resetGrid(grid);
    EXPECT_EQ(grid.gridRowCount(), 1);
    EXPECT_EQ(grid.gridColumnCount(), 12);
    const char* headers[] = {"时间", "播放",   "点赞",   "评论",   "关注",   "下载",
                             "分享", "点赞率", "评论率", "关注率", "下载率", "分享率"};
    for (int column = 0; column < 12; ++column) {
        EXPECT_EQ(grid.getCell(0, column), headers[column]);
        EXPECT_EQ(grid.columnWidth(column), column == 0 ? 120 : GridModel::kDefaultColumnWidth);
    }
}

TEST(GridModelTest, ResetAfterAnAnalysisDropsEveryDataRow) {
    GridModel grid;
    resetGrid(grid);
    for (int i = 0; i < 30; ++i) {
        const int row = grid.gridRowCount();
        grid.appendRow();
        grid.setCell(row, 0, "2024-01-01");
    }
    EXPECT_EQ(grid.gridRowCount(), 31);
    resetGrid(grid);
    EXPECT_EQ(grid.gridRowCount(), 1);
    EXPECT_EQ(grid.getCell(0, 0), "时间");
    grid.appendRow();
    EXPECT_EQ(grid.getCell(1, 0), "");  // a new row starts empty, not with old texts
}

TEST(GridModelTest, OutsideIndexesAreIgnoredAndReadEmpty) {
    GridModel grid;
    resetGrid(grid);
    grid.setCell(5, 0, "x");
    grid.setCell(0, 12, "x");
    grid.setCell(-1, -1, "x");
    grid.setColumnWidth(40, 10);
    EXPECT_EQ(grid.gridRowCount(), 1);
    EXPECT_EQ(grid.getCell(5, 0), "");
    EXPECT_EQ(grid.getCell(-1, 0), "");
    EXPECT_EQ(grid.columnWidth(40), 0);
    grid.setGridRowCount(-3);
    EXPECT_EQ(grid.gridRowCount(), 0);
}

TEST(GridModelTest, CellsKeepTheirTextsUnchanged) {
    GridModel grid;
    resetGrid(grid);
    grid.appendRow();
    for (const char* text : {"0012", "1e+14", " 3 ", "</script>", "😀"}) {
        grid.setCell(1, 1, text);
        EXPECT_EQ(grid.getCell(1, 1), text);
    }
}

TEST(GridModelTest, ListenerHearsEveryChange) {
    struct Recorder : GridListener {
        int shapes = 0;
        int cells = 0;
        int widths = 0;
        void gridShapeChanged() override { ++shapes; }
        void gridCellChanged(int, int) override { ++cells; }
        void gridColumnWidthChanged(int) override { ++widths; }
    } recorder;
    GridModel grid;
    grid.setListener(&recorder);
    resetGrid(grid);
    grid.appendRow();
    EXPECT_EQ(recorder.shapes, 3);
    EXPECT_EQ(recorder.cells, 12);
    EXPECT_EQ(recorder.widths, 1);
}

}  // namespace
}  // namespace trevolan::analysis
