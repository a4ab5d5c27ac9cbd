#include "app/figures_table_model.h"

#include "analysis/grid_cells.h"
#include "app/browser/utf8_qstring.h"

namespace trevolan::app {

using browser::fromUtf8;

FiguresTableModel::FiguresTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void FiguresTableModel::resetGrid() {
    beginResetModel();
    m_figures = {};
    endResetModel();
}

void FiguresTableModel::appendFigures(const analysis::VideoFigures& figures) {
    m_figures.totals = figures.totals;
    m_figures.reference = figures.reference;
    m_figures.id = figures.id;
    m_figures.labels = figures.labels;
    if (figures.days.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(figures.days.size()) - 1);
    m_figures.days.insert(m_figures.days.end(), figures.days.begin(), figures.days.end());
    endInsertRows();
}

int FiguresTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_figures.days.size());
}

int FiguresTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(analysis::kGridColumns.size());
}

QVariant FiguresTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const analysis::Day& day = m_figures.days[static_cast<std::size_t>(index.row())];
    const analysis::GridColumn& column = analysis::kGridColumns[static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole) {
        return fromUtf8(analysis::gridCell(day, column));
    }
    if (role == kSortRole) {
        if (const std::optional<double> number = analysis::gridNumber(day, column)) {
            return *number;
        }
        return column.kind == analysis::GridColumn::Kind::Date ? fromUtf8(analysis::keyText(day.key))
                                                                : fromUtf8(analysis::gridCell(day, column));
    }
    return {};
}

QVariant FiguresTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    return fromUtf8(analysis::kGridColumns[static_cast<std::size_t>(section)].header);
}

}  // namespace trevolan::app
