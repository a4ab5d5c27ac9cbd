#include "app/blank_browser.h"

#include <QImage>
#include <QPalette>

namespace trevolan::app {

BlankBrowser::BlankBrowser(QWidget* parent) : QWidget(parent) {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void BlankBrowser::capturePage(const browser::PageCapture&, browser::CaptureDone done) {
    done(QImage(), browser::CaptureOutcome::NoEngine);
}

}  // namespace trevolan::app
