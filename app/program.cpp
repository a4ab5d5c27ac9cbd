#include "app/program.h"

#include <QApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/browser_component.h"
#include "app/desktop_folder.h"
#include "app/interface_font.h"
#include "app/interface_language.h"
#include "app/main_window.h"
#include "app/qt_message_boxes.h"
#include "history/history_location.h"
#include "history/store_thread.h"
#include "platform/install_layout.h"
#include "platform/program_file.h"
#include "resources/updaterImage.h"

namespace trevolan::app {
namespace {

StartPlace startPlace(const std::filesystem::path& runDirectory, const platform::InstallLayout& layout) {
    return {.runDirectory = runDirectory,
            .programFile = platform::programFile(),
            .desktopDirectory = desktopDirectory(),
            .fileDirectory = layout.fileDirectory};
}

// The packaged form's browser folders are under the user's data and cache
// folders, whose trevolan/ level may not be there yet; the window makes only
// the last level.
void makeBrowserFolderParents(const platform::InstallLayout& layout) {
    std::error_code ignored;
    std::filesystem::create_directories(layout.cookieDirectory.parent_path(), ignored);
    std::filesystem::create_directories(layout.storageDirectory.parent_path(), ignored);
}

// The windows' sizes, beside the settings file that trevolan-cli reads too,
// since they are none of its business.
std::optional<std::filesystem::path> windowLayoutFile() {
    const std::optional<std::filesystem::path> settings = history::settingsFile();
    return settings ? std::optional(settings->parent_path() / "windows.conf") : std::nullopt;
}

// A job of the store's or the alerts' thread under way when the window went
// has this long to end before the process ends without it.
constexpr std::chrono::seconds kLeftThreadsGrace{1};

// The start sequence and the window, with the application object.
int runWindow(char* programName, const ProgramSetup& setup) {
    prepareBrowserEngine();
    // No Qt::AA_ShareOpenGLContexts: the OpenGL context that Qt WebEngine
    // shares is made when the browser component is loaded, once the window is
    // on the screen (loadBrowserComponent).
    const std::filesystem::path runDirectory = platform::programDirectory();
    const platform::InstallLayout layout = platform::installLayout({.form = setup.start.form,
                                                                    .runDirectory = runDirectory,
                                                                    .cookieDirectoryName = setup.cookieDirectoryName,
                                                                    .storageDirectoryName = setup.storageDirectoryName,
                                                                    .user = platform::currentUserFolders()});
    const StartPlace place = startPlace(runDirectory, layout);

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
    const std::filesystem::path component = layout.fileDirectory / setup.start.files.component;
    if (setup.start.form == platform::InstallForm::Packaged) {
        makeBrowserFolderParents(layout);
    }
    MainWindow window({.browserFolders = {.cookies = layout.cookieDirectory, .storage = layout.storageDirectory},
                       .context = {.settings = setup.analysis},
                       .browserComponent = [component] { return loadBrowserComponent(component); },
                       .openAddress = nullptr,
                       .history = setup.history,
                       // Each alert names the video's share page.
                       .alertDelivery = {.sharePageOrigin = setup.analysis.sharePageOrigin},
                       .windowLayoutFile = windowLayoutFile()});
    window.show();
    return QApplication::exec();
}

}  // namespace

int runProgram(char* programName, const ProgramSetup& setup) {
    return endAfterWindow(runWindow(programName, setup));
}

int endAfterWindow(int status) {
    if (!history::StoreThread::leftThreadsEnded(kLeftThreadsGrace)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace trevolan::app
