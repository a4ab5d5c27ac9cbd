#include "app/window_fit.h"

#include <algorithm>

namespace trevolan::app {

QPoint windowPlace(const QRect& area, const QSize& outer) {
    const QPoint centred = area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // A window larger than the area keeps its top-left corner, where the
    // address box and "分析" are, on the screen.
    return {std::max(centred.x(), area.left()), std::max(centred.y(), area.top())};
}

WindowFit fitWindow(const QSize& content, const QSize& room, int scrollBarExtent) {
    bool down = false;    // a vertical bar
    bool across = false;  // a horizontal bar
    // Each bar takes room from the other direction, which may then need its own.
    for (int round = 0; round < 2; ++round) {
        down = content.height() + (across ? scrollBarExtent : 0) > room.height();
        across = content.width() + (down ? scrollBarExtent : 0) > room.width();
    }
    if (!down && !across) {
        return {.size = content, .scrolls = false};
    }
    return {.size = QSize(std::min(content.width() + (down ? scrollBarExtent : 0), room.width()),
                          std::min(content.height() + (across ? scrollBarExtent : 0), room.height())),
            .scrolls = true};
}

}  // namespace trevolan::app
