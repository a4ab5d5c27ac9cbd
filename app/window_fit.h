#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace trevolan::app {

// Where a window of the outer size goes in a screen's available area: centred,
// but with its top-left corner inside the area when it is larger than that.
QPoint windowPlace(const QRect& area, const QSize& outer);

}  // namespace trevolan::app
