#include <QApplication>

#include <unistd.h>

#include "app/browser_component.h"
#include "app/main_window.h"

int main(int argc, char* argv[]) {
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
