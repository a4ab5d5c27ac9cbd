// The program as built, with one difference for the tests: the notice server
// host comes from the first argument, so that a test can point it at a
// loopback server on a port of the moment, and the program's file name is the
// one this file is started under, so that a test's copies bear a name no
// other process on the machine has. The shipped program takes neither.
#include <filesystem>
#include <system_error>

#include "app/program.h"
#include "history/history_choice.h"
#include "history/history_location.h"
#include "trevolan/settings.h"

int main(int argc, char* argv[]) {
    using namespace trevolan;
    using text::Text;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const Text host = argc > 1 ? argv[1] : "";
    return app::runProgram(argv[0], {.start = {.noticeServerHost = host,
                                               .programVersion = Text(settings::programVersion),
                                               .componentDownloadUrl = Text(settings::componentDownloadUrl),
                                               .files = {.program = self.filename().string(),
                                                         .updater = Text(settings::updaterFileName),
                                                         .component = Text(settings::componentFileName)},
                                               .shortcutFileName = Text(settings::shortcutFileName)},
                                     .cookieDirectoryName = Text(settings::cookieDirectoryName),
                                     .storageDirectoryName = Text(settings::storageDirectoryName),
                                     .analysis = {.radarApiOrigin = Text(settings::radarApiOrigin),
                                                  .shortLinkHost = Text(settings::shortLinkHost),
                                                  .sharePageHost = Text(settings::sharePageHost),
                                                  .sharePageOrigin = Text(settings::sharePageOrigin)},
                                     .history = history::chooseHistory(history::settingsFile(), history::defaultHistoryFile())});
}
