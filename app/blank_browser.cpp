#include "app/blank_browser.h"

#include <QPalette>

namespace trevolan::app {

BlankBrowser::BlankBrowser(QWidget* parent) : QWidget(parent) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

}  // namespace trevolan::app
