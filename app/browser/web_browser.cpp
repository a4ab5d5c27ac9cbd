#include "app/browser/web_browser.h"

#include <QActionEvent>
#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QtMath>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "app/browser/cookie_file.h"
#include "app/browser/utf8_qstring.h"

namespace trevolan::browser {
namespace {

// The engine allows one profile per storage folder in a process. Browsers
// with the same user agent share a folder name; a second one in the same
// process gets a numbered folder beside it.
QString uniqueProfileName(const std::string& userAgent, const QString& storageDirectory) {
    static std::set<QString> taken;
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(userAgent), QCryptographicHash::Sha1).toHex().left(12);
    const QString base = QStringLiteral("browser-") + QString::fromLatin1(hash);
    QString name = base;
    for (int n = 2; taken.contains(storageDirectory + QLatin1Char('/') + name); ++n) {
        name = base + QLatin1Char('-') + QString::number(n);
    }
    taken.insert(storageDirectory + QLatin1Char('/') + name);
    return name;
}

// Pages given as text are served from memory under a scheme of their own,
// always from the same host. Handing the engine a data address instead costs
// far more: the page, 750 kB of mostly script, travels base64-encoded inside
// the address, which both processes copy and decode, and every data address is
// an origin of its own, so the engine starts a new page process for each.
constexpr char kPageScheme[] = "trevolan-page";

// The engine takes new schemes only before it starts, at its first profile;
// the program loads this component before it makes any browser. A scheme that
// came too late is not known to the engine, and pages go as data addresses.
const bool pageSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Like a data address: no access to local files, and nothing else may load it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return QWebEngineUrlScheme::schemeByName(kPageScheme).name() == kPageScheme;
}();

// True when OpenGL here is only a software rasteriser, as under Xvfb, in most
// virtual machines and over remote desktops.
bool openGlIsSoftware() {
    // Qt's global share context: the program makes it before it loads this
    // component, which the engine needs anyway.
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.create();
    if (context == nullptr || !context->makeCurrent(&surface)) {
        return false;  // no OpenGL at all: the engine finds that out itself
    }
    const auto* renderer = reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer != nullptr ? renderer : "").toLower();
    context->doneCurrent();
    return name.contains(QLatin1String("llvmpipe")) || name.contains(QLatin1String("softpipe")) ||
           name.contains(QLatin1String("software rasterizer"));
}

// With a software OpenGL, Qt Quick's OpenGL path composes every frame of a
// page on the GUI thread, about 25 ms a frame for the chart browser, and the
// engine's loading of the next page waits behind those frames; Qt Quick's
// software path hands the engine's frames over without that. Otherwise Qt
// Quick draws with OpenGL, which is what the engine's frames need (Qt WebEngine
// asks for it itself only when it is loaded ahead of the application object).
// A graphics backend the user chose stays. Runs once, before the first view
// and profile, which is when both Qt Quick and the engine fix their choice.
void chooseRendering() {
    static std::once_flag once;
    std::call_once(once, [] {
        const bool userChose =
            qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
        if (!userChose) {
            QQuickWindow::setGraphicsApi(openGlIsSoftware() ? QSGRendererInterface::Software
                                                            : QSGRendererInterface::OpenGLRhi);
        }
    });
}

}  // namespace

// Answers each request of the page scheme with the page last given for its
// host: "page" for the shown page, "capture" for the one drawn out of sight.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit PageSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    void setPage(const QString& host, QByteArray html) { m_pages.insert(host, std::move(html)); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* body = new QBuffer(job);
        body->setData(m_pages.value(job->requestUrl().host()));
        job->reply("text/html;charset=utf-8", body);
    }

private:
    QHash<QString, QByteArray> m_pages;
};

WebBrowser::WebBrowser(QWidget* parent) : QWidget(parent), m_view(new QWebEngineView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A view that is shown makes a page of the engine's default profile, and
    // with it starts the engine; it stays hidden until it has its own page.
    m_view->hide();
}

WebBrowser::~WebBrowser() {
    // A page must go before its profile.
    delete m_captureView;
    delete m_page;
}

void WebBrowser::actionEvent(QActionEvent* event) {
    // The page's right-clicks reach the view, not this widget: the view shows
    // these actions instead of the engine's own menu while there are any.
    if (event->type() == QEvent::ActionAdded) {
        m_view->insertAction(nullptr, event->action());
    } else if (event->type() == QEvent::ActionRemoved) {
        m_view->removeAction(event->action());
    }
    m_view->setContextMenuPolicy(actions().isEmpty() ? Qt::DefaultContextMenu : Qt::ActionsContextMenu);
    QWidget::actionEvent(event);
}

void WebBrowser::setUserAgent(const std::string& userAgent) {
    m_userAgent = userAgent;
}
void WebBrowser::setCookieDirectory(const std::string& path) {
    m_cookieDirectory = path;
}
void WebBrowser::setLocalStorageDirectory(const std::string& path) {
    m_storageDirectory = path;
}

QWebEngineProfile* WebBrowser::makeProfile() {
    QWebEngineProfile* profile = nullptr;
    QString name;
    if (m_storageDirectory.empty()) {
        profile = new QWebEngineProfile(this);  // nothing on disk
        name = uniqueProfileName(m_userAgent, QString());
    } else {
        const QString storage = fromUtf8(m_storageDirectory);
        name = uniqueProfileName(m_userAgent, storage);
        profile = new QWebEngineProfile(name, this);
        profile->setPersistentStoragePath(storage + QLatin1Char('/') + name);
        profile->setCachePath(storage + QLatin1Char('/') + name);
    }
    // The engine would keep its cookies in the storage folder; ours go to the
    // cookie directory instead.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    if (!m_userAgent.empty()) {
        profile->setHttpUserAgent(fromUtf8(m_userAgent));
    }
    if (!m_cookieDirectory.empty()) {
        m_cookies = CookieFile::forDirectory(fromUtf8(m_cookieDirectory));
        m_cookies->attach(profile->cookieStore());
    }
    if (pageSchemeRegistered) {
        m_pageScheme = new PageSchemeHandler(this);
        profile->installUrlSchemeHandler(kPageScheme, m_pageScheme);
    }
    return profile;
}

QWebEngineProfile* WebBrowser::profile() {
    if (m_profile == nullptr) {
        m_profile = makeProfile();
    }
    return m_profile;
}

QWebEnginePage* WebBrowser::page() {
    if (m_page == nullptr) {
        m_page = new QWebEnginePage(profile(), this);
        m_view->setPage(m_page);
        m_view->show();
    }
    return m_page;
}

void WebBrowser::loadUrl(const std::string& address) {
    page()->load(QUrl(fromUtf8(address)));
}

void WebBrowser::loadHtml(const std::string& html) {
    m_html = QByteArray::fromStdString(html);
    QWebEnginePage* shown = page();
    if (m_pageScheme == nullptr) {
        // Without the scheme, a data address with no base (up to 2 MB encoded).
        shown->setHtml(fromUtf8(html), QUrl());
        return;
    }
    // Every page goes to the same address. The handler is asked anew for each
    // load (the engine caches nothing of a scheme of ours), and the renderer's
    // script engine keeps what it compiled for an inline script under the
    // page's address and text: the chart library, the same 745 kB in every
    // chart page, is then compiled once rather than on every analysis, which
    // halves the time from hand-over to a drawn chart. Like a data address,
    // the page can reach nothing of the local disk.
    m_pageScheme->setPage(QStringLiteral("page"), m_html);
    shown->load(QUrl(QString::fromLatin1(kPageScheme) + QStringLiteral("://page/")));
}

namespace {

// The picture of a view's page as the engine last handed it over. The view
// draws through a Qt Quick widget, which redraws a few milliseconds after each
// frame the engine hands it; asked for its picture, it draws the newest frame
// at once.
QImage pictureOf(QWebEngineView* view) {
    if (auto* quick = qobject_cast<QQuickWidget*>(view->focusProxy())) {
        QImage picture = quick->grabFramebuffer();
        if (!picture.isNull()) {
            return picture.convertToFormat(QImage::Format_RGB32);
        }
    }
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A page that says it is drawn has drawn in the engine, but the engine hands
// its frames over to the view some milliseconds later. So the capture's view
// is a strip taller than the picture, and once the page has said it is drawn,
// a bar is put over that strip: the first picture of the view with the bar
// has everything the page drew before it, and is cut above it. Each capture's
// bar has another colour than the one before, whose page the view may still
// show.
constexpr std::array<QRgb, 2> kDrawnBarColours = {0xFF01FE02, 0xFFFE0201};
constexpr int kDrawnBarHeight = 4;  // in the page's pixels
// How often the view is looked at for the bar.
constexpr int kBarLookMs = 10;

// The script that puts the bar over the strip, from outside the page's own scripts.
QString drawnBarScript(QRgb colour) {
    return QStringLiteral(
               "(function () {"
               "var bar = document.createElement('div');"
               "bar.style.cssText = 'position:fixed;left:0;right:0;bottom:0;height:%1px;margin:0;padding:0;"
               "border:0;background:%2;z-index:2147483647';"
               "document.documentElement.appendChild(bar);"
               "})()")
        .arg(kDrawnBarHeight)
        .arg(QColor(colour).name());
}

// Whether the view shows the bar in its strip, looking only at the strip.
bool showsDrawnBar(QWebEngineView* view, int pictureHeight, QRgb colour) {
    const QImage strip = view->grab(QRect(0, pictureHeight, view->width(), view->height() - pictureHeight))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const int y = strip.height() - 2;
    return y >= 0 && strip.pixel(0, y) == colour && strip.pixel(strip.width() / 2, y) == colour &&
           strip.pixel(strip.width() - 1, y) == colour;
}

}  // namespace

void WebBrowser::capturePage(const PageCapture& capture, CaptureDone done) {
    if (capture.html.empty() || width() <= 0 || height() <= 0) {
        done(QImage(), CaptureOutcome::NoEngine);
        return;
    }
    // One page is drawn at a time, in the one view kept for them; the others
    // wait their turn.
    m_waitingCaptures.push_back({capture, std::move(done)});
    startCapture();
}

void WebBrowser::startCapture() {
    if (m_captureRound != nullptr || m_waitingCaptures.empty()) {
        return;
    }
    auto capture = std::make_shared<WaitingCapture>(std::move(m_waitingCaptures.front()));
    m_waitingCaptures.pop_front();
    if (m_captureView == nullptr) {
        // A window of its own that is never on the screen, kept for the next
        // capture, which then needs no new page process.
        m_captureView = new QWebEngineView(this);
        m_captureView->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_captureView->setAttribute(Qt::WA_DontShowOnScreen);
        m_captureView->setPage(new QWebEnginePage(profile(), m_captureView));
    }
    QWebEngineView* view = m_captureView;
    QWebEnginePage* drawn = view->page();
    // Everything of this capture hangs on `round`, which goes with it.
    auto* round = new QObject(view);
    m_captureRound = round;
    // Zoomed so that the page lays out at this browser's size in pixels while
    // the engine draws `pixelRatio` device pixels for each of them; the bar's
    // strip below, the bar another colour than the last capture's.
    const double pixelRatio = capture->capture.pixelRatio;
    const double zoom = pixelRatio / devicePixelRatioF();
    const QSize pictureSize(qCeil(width() * zoom), qCeil(height() * zoom));  // in the view's pixels
    const QRgb bar = kDrawnBarColours[m_capturesMade++ % kDrawnBarColours.size()];
    view->resize(pictureSize.width(), qCeil((height() + kDrawnBarHeight) * zoom));
    view->show();

    auto* wait = new QTimer(round);
    wait->setSingleShot(true);
    auto* looks = new QTimer(round);
    looks->setInterval(kBarLookMs);
    const auto finish = [this, drawn, round, wait, looks, capture, pixelRatio](QImage picture, CaptureOutcome outcome) {
        wait->stop();
        looks->stop();
        QObject::disconnect(drawn, nullptr, round, nullptr);
        round->deleteLater();
        m_captureRound = nullptr;
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(pixelRatio);
            // Tells image viewers the picture's size on paper: 96 dots an inch at a ratio of 1.
            const int dotsPerMetre = qRound(pixelRatio * 96 / 0.0254);
            picture.setDotsPerMeterX(dotsPerMetre);
            picture.setDotsPerMeterY(dotsPerMetre);
        }
        startCapture();
        // Last: the receiver may delete this browser.
        capture->done(picture, outcome);
    };
    QObject::connect(looks, &QTimer::timeout, round, [view, pictureSize, bar, finish] {
        // The strip is cheap to look at; the whole picture is then drawn from
        // the newest frame, which is this one or a later one.
        if (showsDrawnBar(view, pictureSize.height(), bar)) {
            const qreal ratio = view->devicePixelRatioF();
            finish(
                pictureOf(view).copy(0, 0, qRound(pictureSize.width() * ratio), qRound(pictureSize.height() * ratio)),
                CaptureOutcome::Drawn);
        }
    });
    // The title becomes the address when the page is taken in, and the drawn
    // title once the page has drawn.
    const QString drawnTitle = fromUtf8(capture->capture.drawnTitle);
    QObject::connect(drawn, &QWebEnginePage::titleChanged, round,
                     [drawn, looks, drawnTitle, bar](const QString& title) {
                         if (title == drawnTitle && !looks->isActive()) {
                             drawn->runJavaScript(drawnBarScript(bar), QWebEngineScript::ApplicationWorld);
                             looks->start();
                         }
                     });
    QObject::connect(wait, &QTimer::timeout, round, [finish] { finish(QImage(), CaptureOutcome::NotDrawnInTime); });
    wait->start(capture->capture.waitMs.value_or(kCaptureWaitMs));
    const QByteArray html = QByteArray::fromStdString(capture->capture.html);
    if (m_pageScheme == nullptr) {
        // A data address, whose zoom the engine may apply only after the
        // page's scripts have run.
        drawn->setZoomFactor(zoom);
        QObject::connect(drawn, &QWebEnginePage::loadFinished, round, [drawn, zoom] { drawn->setZoomFactor(zoom); });
        drawn->setHtml(QString::fromUtf8(html), QUrl());
        return;
    }
    // Its own host, so that its zoom is not the shown page's, and an address
    // of its own, so that the engine takes it for a new page and not the last
    // one loaded again, whose title it would keep.
    const QUrl address(QString::fromLatin1(kPageScheme) + QStringLiteral("://capture/") +
                       QString::number(m_capturesMade));
    const auto load = [this, drawn, html, address] {
        m_pageScheme->setPage(QStringLiteral("capture"), html);
        drawn->load(address);
    };
    if (m_captureZoom == zoom) {
        load();
        return;
    }
    // A page's scripts draw at the pixel ratio the page has when they run,
    // and the engine may apply a zoom only after that. So an empty page of the
    // capture's host takes the zoom first, until its ratio is the zoomed one;
    // the pages after it in this view keep that zoom.
    const qreal zoomedRatio = view->devicePixelRatioF() * zoom;
    const QPointer<QObject> current = round;
    auto askRatio = std::make_shared<std::function<void()>>();
    // Held by the connection below; the asking itself holds it only while it waits.
    *askRatio = [this, drawn, current, zoom, zoomedRatio, load, again = std::weak_ptr(askRatio)] {
        drawn->runJavaScript(QStringLiteral("window.devicePixelRatio"), QWebEngineScript::ApplicationWorld,
                             [this, current, zoom, zoomedRatio, load, askRatio = again.lock()](const QVariant& ratio) {
                                 if (current == nullptr || m_captureRound != current) {
                                     return;  // the capture ended meanwhile
                                 }
                                 if (qAbs(ratio.toDouble() - zoomedRatio) < 0.01) {
                                     m_captureZoom = zoom;
                                     load();
                                 } else {
                                     QTimer::singleShot(kBarLookMs, current, [askRatio] { (*askRatio)(); });
                                 }
                             });
    };
    auto emptyLoaded = std::make_shared<bool>(false);
    QObject::connect(drawn, &QWebEnginePage::loadFinished, round, [drawn, zoom, askRatio, emptyLoaded] {
        if (!*emptyLoaded) {
            *emptyLoaded = true;
            drawn->setZoomFactor(zoom);
            (*askRatio)();
        }
    });
    m_pageScheme->setPage(QStringLiteral("capture"), QByteArrayLiteral("<!DOCTYPE html><title></title>"));
    drawn->load(QUrl(QString::fromLatin1(kPageScheme) + QStringLiteral("://capture/zoom")));
}

}  // namespace trevolan::browser

// The component's entry, looked up by name when the program loads node.so.
extern "C" __attribute__((visibility("default"))) trevolan::browser::BrowserControl* trevolanCreateBrowser(
    int interfaceVersion, QWidget* parent) {
    if (interfaceVersion != trevolan::browser::kBrowserInterfaceVersion) {
        return nullptr;
    }
    trevolan::browser::chooseRendering();
    return new trevolan::browser::WebBrowser(parent);
}
