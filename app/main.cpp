#include <QtGlobal>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/program.h"
#include "history/history_choice.h"
#include "history/history_location.h"
#include "platform/install_form.h"
#include "trevolan/settings.h"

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
    // The one argument the program answers, without a display: its version,
    // so that a user (or a test of an update) can tell which build is in place.
    // Every other argument is left unread, and Qt sees none.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("Trevolan %s\n", std::string(trevolan::settings::programVersion).c_str());
        return 0;
    }
    if (noDisplay()) {
        std::fputs(
            "Trevolan needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); headless, run it "
            "under xvfb-run; trevolan-cli needs no display\n",
            stderr);
        return 1;
    }
    using namespace trevolan;
    using text::Text;
    const platform::InstallForm form = platform::builtInstallForm();
    const std::string_view programFileName =
        form == platform::InstallForm::Packaged ? settings::packagedProgramFileName : settings::programFileName;
    return app::runProgram(argv[0], {.start = {.noticeServerHost = Text(settings::noticeServerHost),
                                               .programVersion = Text(settings::programVersion),
                                               .componentDownloadUrl = Text(settings::componentDownloadUrl),
                                               .files = {.program = Text(programFileName),
                                                         .updater = Text(settings::updaterFileName),
                                                         .component = Text(settings::componentFileName)},
                                               .shortcutFileName = Text(settings::shortcutFileName),
                                               .form = form},
                                     .cookieDirectoryName = Text(settings::cookieDirectoryName),
                                     .storageDirectoryName = Text(settings::storageDirectoryName),
                                     .analysis = {.radarApiOrigin = Text(settings::radarApiOrigin),
                                                  .shortLinkHost = Text(settings::shortLinkHost),
                                                  .sharePageHost = Text(settings::sharePageHost),
                                                  .sharePageOrigin = Text(settings::sharePageOrigin)},
                                     .history = history::chooseHistory(history::settingsFile(), history::defaultHistoryFile())});
}
