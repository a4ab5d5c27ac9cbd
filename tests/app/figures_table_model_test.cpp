#include "app/figures_table_model.h"

#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include "analysis/grid_cells.h"

namespace trevolan::app {
namespace {

analysis::VideoFigures threeDays() {
    analysis::VideoFigures figures{.id = "7301"};
    analysis::appendDay(figures, analysis::makeDay("2024-02-10", {"9", "1", "0", "0", "0", "0"}));
    analysis::appendDay(figures, analysis::makeDay("20240211", {"10", "x", "0", "0", "0", "0"}));
    analysis::appendDay(figures, analysis::makeDay("昨天", {"0", "5", "0", "0", "0", "0"}));
    return figures;
}

// The grid's header row is the model's header; each day a row of its cells.
TEST(FiguresTableModelTest, RowsAreTheDaysAndCellsTheirGridCells) {
    FiguresTableModel model;
    model.resetGrid();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 12);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("时间"));
    EXPECT_EQ(model.headerData(11, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("分享率"));

    const analysis::VideoFigures figures = threeDays();
    model.appendFigures(figures);
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const std::vector<analysis::Text> cells = analysis::gridCells(figures.days[static_cast<std::size_t>(row)]);
        for (int column = 0; column < 12; ++column) {
            EXPECT_EQ(model.data(model.index(row, column), Qt::DisplayRole).toString().toStdString(),
                      cells[static_cast<std::size_t>(column)])
                << row << "," << column;
        }
    }
    EXPECT_EQ(model.figures().totals.plays, 19);
    model.resetGrid();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.figures().totals.plays, 0);
}

// Sorted by the sort role, counts and rates go by their numbers (10 after 9),
// not by their texts.
TEST(FiguresTableModelTest, TheSortRoleOrdersByNumber) {
    FiguresTableModel model;
    model.appendFigures(threeDays());
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.setSortRole(FiguresTableModel::kSortRole);
    const auto column = [&](int c) {
        QStringList texts;
        for (int row = 0; row < sorted.rowCount(); ++row) {
            texts << sorted.data(sorted.index(row, c)).toString();
        }
        return texts;
    };
    sorted.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("0")}));
    sorted.sort(7, Qt::DescendingOrder);  // 点赞率: 11.111 for 1 of 9, none for the day without plays
    EXPECT_EQ(column(7).front(), QStringLiteral("11.111"));
}

}  // namespace
}  // namespace trevolan::app
