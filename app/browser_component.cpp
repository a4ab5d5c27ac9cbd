#include "app/browser_component.h"

#include <QtGui/private/qopenglcontext_p.h>
#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

#include <unistd.h>

#include <system_error>

#include "app/blank_browser.h"

namespace trevolan::app {
namespace {

// Qt WebEngine hands its frames to Qt Quick through Qt's global share context,
// which Qt makes with the application object only when asked to beforehand
// (Qt::AA_ShareOpenGLContexts): an OpenGL context before the window shows,
// 80 ms of the program's start with a software rasteriser. It is made here
// instead, before the component brings Qt WebEngine in, the way Qt WebEngine
// makes it itself when it is loaded ahead of the application object.
void makeGlobalShareContext() {
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return;  // no OpenGL: the engine finds that out itself
    }
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        delete qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
    });
    // Qt's widgets keep their OpenGL state across windows only with this set.
    // Qt warns that it belongs before the application object, which holds for
    // the context Qt would make then; that context is made now, so the
    // warning is kept out of the program's output.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

}  // namespace

void prepareBrowserEngine() {
    // Chromium's sandbox refuses to start as root; the browsers would stay empty.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            QByteArray::fromStdString(browserEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString())));
}

std::string browserEngineFlags(std::string_view existing) {
    // Every chart page carries the same chart library, 745 kB of script, which
    // the renderer compiles once and finds again in its script cache. The
    // script engine ages that cache on its idle collections and drops the
    // library after 10 to 20 s without a chart; the next analysis then
    // compiled it again, and took 155 to 245 ms instead of about 100.
    constexpr std::string_view kScriptSwitch = "--js-flags";
    if (existing.find(kScriptSwitch) != std::string_view::npos) {
        return std::string(existing);
    }
    std::string flags(existing);
    if (!flags.empty()) {
        flags += ' ';
    }
    flags.append(kScriptSwitch).append("=--no-isolate-script-cache-ageing");
    return flags;
}

browser::CreateBrowserFunction loadBrowserComponent(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return nullptr;
    }
    makeGlobalShareContext();
    // QLibrary does not unload on destruction: the component's code must stay
    // mapped while its widgets live.
    QLibrary library(QString::fromStdString(file.string()));
    if (!library.load()) {
        return nullptr;
    }
    return reinterpret_cast<browser::CreateBrowserFunction>(library.resolve(browser::kCreateBrowserSymbol));
}

browser::BrowserControl* makeBrowser(browser::CreateBrowserFunction factory, QWidget* parent) {
    if (factory != nullptr) {
        if (browser::BrowserControl* made = factory(browser::kBrowserInterfaceVersion, parent)) {
            return made;
        }
    }
    return new BlankBrowser(parent);
}

}  // namespace trevolan::app
