#include <QApplication>

#include <unistd.h>

#include <cstdio>

#include "app/browser_component.h"
#include "app/main_window.h"

namespace {

// Without a display Qt aborts with a core dump and a note about platform
// plugins. A platform named in QT_QPA_PLATFORM (offscreen, vnc, ...) may need
// none, so that case is left to Qt.
bool noDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (noDisplay()) {
        std::fputs("Trevolan needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); headless, run it "
                   "under xvfb-run; trevolan-cli needs no display\n",
                   stderr);
        return 1;
    }
    // Chromium's sandbox refuses to start as root; the browsers would stay empty.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Qt WebEngine asks for shared OpenGL contexts when it is loaded from a
    // module; the component is loaded before the application object so that
    // its start-up runs with the application's.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const std::filesystem::path runDirectory = trevolan::app::programDirectory();
    const trevolan::browser::CreateBrowserFunction createBrowser = trevolan::app::loadBrowserComponent(runDirectory);

    QApplication application(argc, argv);
    trevolan::app::MainWindow window({.runDirectory = runDirectory, .createBrowser = createBrowser});
    window.show();
    return QApplication::exec();
}
