#include "app/figures_table_model.h"

#include <algorithm>

#include "app/browser/utf8_qstring.h"

namespace trevolan::app {

using browser::fromUtf8;

GridTableModel::GridTableModel(analysis::GridModel& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {
    m_rows = std::max(grid.gridRowCount() - 1, 0);
    m_columns = grid.gridColumnCount();
    m_grid.setListener(this);
}

GridTableModel::~GridTableModel() {
    m_grid.setListener(nullptr);
}

int GridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int GridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant GridTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return fromUtf8(m_grid.getCell(index.row() + 1, index.column()));
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return {};
    }
    return fromUtf8(m_grid.getCell(0, section));
}

void GridTableModel::gridShapeChanged() {
    const int rows = std::max(m_grid.gridRowCount() - 1, 0);
    const int columns = m_grid.gridColumnCount();
    if (columns < m_columns) {
        beginRemoveColumns({}, columns, m_columns - 1);
        m_columns = columns;
        endRemoveColumns();
    } else if (columns > m_columns) {
        const int first = m_columns;
        beginInsertColumns({}, first, columns - 1);
        m_columns = columns;
        endInsertColumns();
        for (int column = first; column < columns; ++column) {
            gridColumnWidthChanged(column);
        }
    }
    if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

void GridTableModel::gridCellChanged(int row, int column) {
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, column, column);
    } else if (row <= m_rows && column < m_columns) {
        const QModelIndex cell = index(row - 1, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

void GridTableModel::gridColumnWidthChanged(int column) {
    if (m_applyWidth && column < m_columns) {
        m_applyWidth(column, m_grid.columnWidth(column));
    }
}

}  // namespace trevolan::app
