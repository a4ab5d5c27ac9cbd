#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace trevolan::app {

// The frame a window manager puts round a window, reckoned as a 3-pixel
// border all round and a 26-pixel title bar.
inline constexpr QSize kWindowFrame(2 * 3, 26 + 3);

// Where a window of the outer size goes in a screen's available area: centred,
// but with its top-left corner inside the area when it is larger than that.
QPoint windowPlace(const QRect& area, const QSize& outer);

// A window around content of a fixed size, in the room a screen leaves it
// (its available area less the window's frame): the content's own size when
// it fits; otherwise as much as the room allows, with the content in a
// scroll area whose bars (`scrollBarExtent` wide) come only where needed.
struct WindowFit {
    QSize size;  // the window's client area
    bool scrolls = false;
};
WindowFit fitWindow(const QSize& content, const QSize& room, int scrollBarExtent);

}  // namespace trevolan::app
