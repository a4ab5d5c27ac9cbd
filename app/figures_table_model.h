#pragma once

#include <QAbstractTableModel>

#include "analysis/video_figures.h"

namespace trevolan::app {

// The statistics grid's rows over the figures of an analysis: one row per
// day, the twelve columns of kGridColumns, their titles as the header. The
// cells are made from the days when shown (gridCell); the sort role gives a
// cell's number (a count's value, a rate), or its text where it has none.
class FiguresTableModel : public QAbstractTableModel {
public:
    static constexpr int kSortRole = Qt::UserRole;

    explicit FiguresTableModel(QObject* parent = nullptr);

    // Back to the header row alone.
    void resetGrid();
    // The days appended after the last row; the totals, the video's id and
    // its labels those of `figures`.
    void appendFigures(const analysis::VideoFigures& figures);
    // What the grid shows: its days and totals, and the video they are of
    // (which the Excel export names in every row).
    const analysis::VideoFigures& figures() const { return m_figures; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    analysis::VideoFigures m_figures;
};

}  // namespace trevolan::app
