#pragma once

#include <QTableView>

class QLabel;

namespace trevolan::app {

// The statistics grid with one grey line of its own: over the whole of an
// empty grid, its text in the middle; under the rows of one with figures, in
// a strip below the rows, so that it covers none and the last row scrolls
// into view above it.
class GridView : public QTableView {
public:
    explicit GridView(QWidget* parent);

    // Shows `text` (nothing hides the line), under the rows or over the grid;
    // its tooltip holds the whole text and the detail after it.
    void showLine(const QString& text, const QString& detail, bool underRows);

protected:
    void updateGeometries() override;

private:
    QLabel* m_line;
    bool m_underRows = false;
};

}  // namespace trevolan::app
