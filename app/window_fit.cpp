#include "app/window_fit.h"

#include <algorithm>

namespace trevolan::app {

QPoint windowPlace(const QRect& area, const QSize& outer) {
    const QPoint centred = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // A window larger than the area keeps its top-left corner, where the
    // address box and "分析" are, on the screen.
    return {std::max(centred.x(), area.left()), std::max(centred.y(), area.top())};
}

}  // namespace trevolan::app
