#pragma once

#include <QAbstractTableModel>

#include <functional>

#include "analysis/grid_model.h"

namespace trevolan::app {

// Shows a GridModel in a table view: its row 0 becomes the view's header and
// its other rows the view's rows. The GridModel tells this model of every
// change after it has happened; the row and column counts seen by the view
// are kept here, so that the view hears of inserted and removed rows as such
// and keeps its column widths.
class GridTableModel : public QAbstractTableModel, private analysis::GridListener {
public:
    explicit GridTableModel(analysis::GridModel& grid, QObject* parent = nullptr);
    ~GridTableModel() override;

    // Called with a column and its new width whenever a width is to be applied.
    void onColumnWidth(std::function<void(int column, int width)> apply) { m_applyWidth = std::move(apply); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void gridShapeChanged() override;
    void gridCellChanged(int row, int column) override;
    void gridColumnWidthChanged(int column) override;

    analysis::GridModel& m_grid;
    int m_rows = 0;  // data rows shown, the header row not counted
    int m_columns = 0;
    std::function<void(int, int)> m_applyWidth;
};

}  // namespace trevolan::app
