#pragma once

#include <functional>
#include <optional>
#include <string>

class QImage;
class QWidget;

namespace trevolan::browser {

// The longest capturePage waits for a page to say it is drawn, unless told:
// a chart page takes well under a second, and several on a busy machine.
inline constexpr int kCaptureWaitMs = 20000;

// A page to draw out of sight for a picture (BrowserControl::capturePage).
struct PageCapture {
    std::string html;           // UTF-8, drawn on its own beside the shown page
    double pixelRatio = 1;      // device pixels to a pixel
    std::string drawnTitle;     // the title the page sets once it is drawn
    std::optional<int> waitMs;  // kCaptureWaitMs when not given
};

enum class CaptureOutcome {
    Drawn,           // the picture of the page
    NoEngine,        // no page can be drawn here: a null picture
    NotDrawnInTime,  // the page never said it was drawn: a null picture
};

using CaptureDone = std::function<void(const QImage& picture, CaptureOutcome outcome)>;

// One embedded browser, as the program uses it. The component (node.so)
// implements it over Qt WebEngine; the program reaches it only through this
// header and the factory below. Texts are UTF-8. No operation but a capture
// reports a failure and none is awaited: a page that fails to load shows nothing.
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

    // `capture.html` drawn out of sight at the widget's size, `pixelRatio`
    // device pixels to a pixel, for a picture sharper than the screen's. The
    // call returns at once; `done` gets the picture, its device pixel ratio
    // set, of the first frame drawn after the page has set its title to
    // `drawnTitle`, which it does once it has drawn everything. Captures asked
    // for while one is drawn wait their turn. Deleting the browser drops them.
    virtual void capturePage(const PageCapture& capture, CaptureDone done) = 0;
};

// Bumped whenever BrowserControl changes, so that a program never drives a
// component built against another layout of the class.
inline constexpr int kBrowserInterfaceVersion = 3;

// The component's one exported entry: a new browser whose widget is a child of
// `parent`, or nullptr when `interfaceVersion` is not the component's.
using CreateBrowserFunction = BrowserControl* (*)(int interfaceVersion, QWidget* parent);
inline constexpr const char* kCreateBrowserSymbol = "trevolanCreateBrowser";

}  // namespace trevolan::browser
