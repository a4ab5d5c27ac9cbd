#pragma once

#include <functional>
#include <string>

class QImage;
class QWidget;

namespace trevolan::browser {

// One embedded browser, as the program uses it. The component (node.so)
// implements it over Qt WebEngine; the program reaches it only through this
// header and the factory below. Texts are UTF-8. No operation reports a
// failure and none is awaited: a page that fails to load shows nothing.
class BrowserControl {
public:
    virtual ~BrowserControl() = default;

    // The widget to place in a window. The parent given to the factory owns it,
    // and deleting the widget deletes this control.
    virtual QWidget* widget() = 0;

    // Every page request of this browser carries it; empty keeps the engine's own.
    virtual void setUserAgent(const std::string& userAgent) = 0;
    // Cookies persist in this directory between runs.
    virtual void setCookieDirectory(const std::string& path) = 0;
    // Page storage (local storage, databases, cache) persists below this directory.
    virtual void setLocalStorageDirectory(const std::string& path) = 0;

    // Navigation starts; the call returns at once.
    virtual void loadUrl(const std::string& address) = 0;
    // The UTF-8 page replaces the shown one and its scripts run.
    virtual void loadHtml(const std::string& html) = 0;

    // The page last given to loadHtml drawn anew out of sight, at the widget's
    // size and `pixelRatio` device pixels to a pixel, for a picture sharper
    // than the screen's. The call returns at once; `done` gets the picture,
    // its device pixel ratio set, once the drawing has settled, or a null
    // image when there is no page to draw. Deleting the browser drops it.
    virtual void capturePage(double pixelRatio, std::function<void(const QImage&)> done) = 0;
};

// Bumped whenever BrowserControl changes, so that a program never drives a
// component built against another layout of the class.
inline constexpr int kBrowserInterfaceVersion = 2;

// The component's one exported entry: a new browser whose widget is a child of
// `parent`, or nullptr when `interfaceVersion` is not the component's.
using CreateBrowserFunction = BrowserControl* (*)(int interfaceVersion, QWidget* parent);
inline constexpr const char* kCreateBrowserSymbol = "trevolanCreateBrowser";

}  // namespace trevolan::browser
