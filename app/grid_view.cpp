#include "app/grid_view.h"

#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>

#include "app/plain_tooltip.h"

namespace trevolan::app {

GridView::GridView(QWidget* parent) : QTableView(parent), m_line(new QLabel(this)) {
    m_line->setObjectName(QStringLiteral("failureReason"));
    m_line->setTextFormat(Qt::PlainText);
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette grey = m_line->palette();
    grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
    // On the grid's own background, where it meets a row or the empty grid.
    grey.setColor(QPalette::Window, palette().color(QPalette::Base));
    m_line->setPalette(grey);
    m_line->setAutoFillBackground(true);
    m_line->hide();
}

void GridView::showLine(const QString& text, const QString& detail, bool underRows) {
    m_line->setText(text);
    m_line->setToolTip(plainToolTip(detail.isEmpty() ? text : text + QLatin1Char('\n') + detail));
    m_line->setVisible(!text.isEmpty());
    m_underRows = underRows;
    updateGeometries();
}

void GridView::updateGeometries() {
    QTableView::updateGeometries();
    // The strip under the rows is a bottom margin of the viewport; the header
    // keeps the margins QTableView sets above and beside it.
    const int strip = m_underRows && !m_line->isHidden() ? m_line->sizeHint().height() : 0;
    const QMargins margins = viewportMargins();
    if (margins.bottom() != strip) {
        setViewportMargins(margins.left(), margins.top(), margins.right(), strip);
    }
    const QRect area = viewport()->geometry();
    m_line->setGeometry(strip > 0 ? QRect(area.left(), area.bottom() + 1, area.width(), strip) : area);
    // A line wider than the grid keeps its beginning, where it says what
    // happened; the tooltip holds the whole of it.
    const bool fits = m_line->fontMetrics().horizontalAdvance(m_line->text()) <= area.width();
    m_line->setAlignment(fits ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    m_line->raise();
}

}  // namespace trevolan::app
