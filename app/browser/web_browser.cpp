#include "app/browser/web_browser.h"

#include <QActionEvent>
#include <QBuffer>
#include <QImage>
#include <QTimer>
#include <QtMath>
#include <QCryptographicHash>
#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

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

// Answers every request of the page scheme with the page last given.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit PageSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

    void setPage(QByteArray html) { m_html = std::move(html); }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* body = new QBuffer(job);
        body->setData(m_html);
        job->reply("text/html;charset=utf-8", body);
    }

private:
    QByteArray m_html;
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
    delete m_capture;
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

QWebEnginePage* WebBrowser::page() {
    if (m_page == nullptr) {
        m_profile = makeProfile();
        m_page = new QWebEnginePage(m_profile, this);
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
    m_pageScheme->setPage(m_html);
    shown->load(QUrl(QString::fromLatin1(kPageScheme) + QStringLiteral("://page/")));
}

namespace {

// The longest a capture waits for the page's drawing to settle: 50 looks, 100 ms apart.
constexpr int kCaptureLooks = 50;
constexpr int kCaptureInterval = 100;

bool oneColour(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void WebBrowser::capturePage(double pixelRatio, std::function<void(const QImage&)> done) {
    if (m_page == nullptr || m_html.isEmpty() || width() <= 0 || height() <= 0) {
        done(QImage());
        return;
    }
    delete m_capture;
    // A window of its own that is never on the screen, zoomed so that the page
    // lays out at this browser's size in pixels while the engine draws
    // `pixelRatio` device pixels for each of them.
    const double zoom = pixelRatio / devicePixelRatioF();
    auto* view = new QWebEngineView(this);
    m_capture = view;
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    auto* capturePage = new QWebEnginePage(m_profile, view);
    view->setPage(capturePage);
    view->resize(qCeil(width() * zoom), qCeil(height() * zoom));
    view->show();

    auto* looks = new QTimer(view);
    looks->setInterval(kCaptureInterval);
    auto previous = std::make_shared<QImage>();
    auto count = std::make_shared<int>(0);
    QObject::connect(looks, &QTimer::timeout, view, [view, looks, previous, count, pixelRatio, done] {
        // Settled: drawn (not one colour) and the same as a look ago, after
        // the chart's lines have grown in.
        QImage image = view->grab().toImage();
        const bool settled = !oneColour(image) && image == *previous;
        if (!settled && ++*count < kCaptureLooks) {
            *previous = std::move(image);
            return;
        }
        looks->stop();
        image.setDevicePixelRatio(pixelRatio);
        // Tells image viewers the picture's size on paper: 96 dots an inch at a ratio of 1.
        const int dotsPerMetre = qRound(pixelRatio * 96 / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        view->deleteLater();
        done(image);
    });
    QObject::connect(capturePage, &QWebEnginePage::loadFinished, view, [capturePage, looks, zoom] {
        capturePage->setZoomFactor(zoom);
        looks->start();
    });
    capturePage->setZoomFactor(zoom);
    if (m_pageScheme == nullptr) {
        capturePage->setHtml(QString::fromUtf8(m_html), QUrl());
    } else {
        // Its own host, so that its zoom is not the shown page's.
        capturePage->load(QUrl(QString::fromLatin1(kPageScheme) + QStringLiteral("://capture/")));
    }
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
