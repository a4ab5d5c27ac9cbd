#pragma once

#include <QString>

namespace trevolan::app {

// A tooltip that shows `text` as it is. Qt renders a tooltip as rich text when
// it looks like markup, so a title such as <img src="/dev/zero"> would load
// the image; the text goes in escaped, inside a paragraph that keeps its line
// breaks and spaces. Empty text gives no tooltip.
QString plainToolTip(const QString& text);

}  // namespace trevolan::app
