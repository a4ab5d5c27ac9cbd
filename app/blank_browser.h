#pragma once

#include <QWidget>

#include "app/browser/browser_control.h"

namespace trevolan::app {

// Stands in for a browser when the component is missing: a white area that
// ignores every operation, so that the window still opens.
class BlankBrowser : public QWidget, public browser::BrowserControl {
public:
    explicit BlankBrowser(QWidget* parent);

    QWidget* widget() override { return this; }
    void setUserAgent(const std::string&) override {}
    void setCookieDirectory(const std::string&) override {}
    void setLocalStorageDirectory(const std::string&) override {}
    void loadUrl(const std::string&) override {}
    void loadHtml(const std::string&) override {}
    void capturePage(const browser::PageCapture&, browser::CaptureDone done) override;
};

}  // namespace trevolan::app
