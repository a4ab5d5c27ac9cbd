/*
 * Turns plain text into escaped markup for tooltips.
 */
#include "app/plain_tooltip.h"

namespace trevolan::app {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    // The leading tag makes Qt decode the entities, so &lt; shows as <.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace trevolan::app
