#include "app/program.h"

#include <QApplication>

#include <array>

#include "app/browser_component.h"
#include "app/desktop_folder.h"
#include "app/interface_font.h"
#include "app/interface_language.h"
#include "app/main_window.h"
#include "app/qt_message_boxes.h"
#include "platform/program_file.h"
#include "resources/updaterImage.h"

namespace trevolan::app {
namespace {

StartPlace startPlace() {
    return {.runDirectory = platform::programDirectory(),
            .programFile = platform::programFile(),
            .desktopDirectory = desktopDirectory()};
}

}  // namespace

int runProgram(char* programName, const ProgramSetup& setup) {
    prepareBrowserEngine();
    // No Qt::AA_ShareOpenGLContexts: the OpenGL context that Qt WebEngine
    // shares is made when the browser component is loaded, once the window is
    // on the screen (loadBrowserComponent).
    const StartPlace place = startPlace();

    FontConfigurationLoad fontConfiguration;
    // QApplication keeps both for its life.
    int qtArgc = 1;
    std::array<char*, 2> qtArgv = {programName, nullptr};
    QApplication application(qtArgc, qtArgv.data());
    fontConfiguration.wait();
    useChineseFontFallback();
    const ChineseQtTexts qtTexts;
    QtMessageBoxes boxes;
    if (runStartSequence(place, setup.start, resources::updaterImage(), boxes) == update::StartOutcome::EndProgram) {
        return 0;
    }
    // The component is loaded once, by the window, after its first paint: a
    // node.so that crashes or hangs while loading cannot stop the checks above
    // or the forced update that would replace it, nor keep the window away.
    const std::filesystem::path component = place.runDirectory / setup.start.files.component;
    MainWindow window({.browserFolders = {.cookies = place.runDirectory / setup.cookieDirectoryName,
                                          .storage = place.runDirectory / setup.storageDirectoryName},
                       .context = {.settings = setup.analysis},
                       .browserComponent = [component] { return loadBrowserComponent(component); },
                       .openAddress = nullptr,
                       .historyFile = setup.historyFile});
    window.show();
    return QApplication::exec();
}

}  // namespace trevolan::app
