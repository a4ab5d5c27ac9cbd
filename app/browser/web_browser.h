#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>

#include "app/browser/browser_control.h"

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace trevolan::browser {

class CookieFile;
class PageSchemeHandler;

// The browser over Qt WebEngine. The directories and the user agent are
// profile settings, which the engine fixes when a profile is made, so the
// profile is made at the first load, after the window has given them;
// settings given after that have no effect. Until then the browser is an
// empty area and the engine is not started for it.
class WebBrowser : public QWidget, public BrowserControl {
public:
    explicit WebBrowser(QWidget* parent);
    ~WebBrowser() override;

    QWidget* widget() override { return this; }
    void setUserAgent(const std::string& userAgent) override;
    void setCookieDirectory(const std::string& path) override;
    void setLocalStorageDirectory(const std::string& path) override;
    void loadUrl(const std::string& address) override;
    void loadHtml(const std::string& html) override;
    void capturePage(const PageCapture& capture, CaptureDone done) override;

protected:
    // Actions the window gives this widget become the page's context menu.
    void actionEvent(QActionEvent* event) override;

private:
    QWebEnginePage* page();
    QWebEngineProfile* profile();
    QWebEngineProfile* makeProfile();
    void startCapture();

    std::string m_userAgent;
    std::string m_cookieDirectory;
    std::string m_storageDirectory;
    QWebEngineView* m_view = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    std::shared_ptr<CookieFile> m_cookies;
    PageSchemeHandler* m_pageScheme = nullptr;  // serves the pages given as text
    QByteArray m_html;                          // the page last given as text
    struct WaitingCapture {
        PageCapture capture;
        CaptureDone done;
    };
    std::deque<WaitingCapture> m_waitingCaptures;  // asked for, not yet drawing
    QPointer<QWebEngineView> m_captureView;        // draws the pages of capturePage out of sight
    QObject* m_captureRound = nullptr;             // the capture being drawn, while one is
    std::size_t m_capturesMade = 0;
    double m_captureZoom = 0;  // the capture view's page zoom, once one is set
};

}  // namespace trevolan::browser
