/*
 * Gathers what belongs to the process, its arguments, built-in settings, default file paths and
 * standard streams, and hands it to cli::runCli, whose result becomes the exit status. Terminal
 * state is asked of the file descriptors here, since a std::ostream cannot tell it.
 */
#include <unistd.h>

#include <iostream>

#include "cli/cli_run.h"
#include "cli/table_fit.h"
#include "history/history_location.h"
#include "trevolan/settings.h"

int main(int argc, char* argv[]) {
    using namespace trevolan;
    using text::Text;
    // Skips argv[0], the program's name: "trevolan-cli watch list" gives "watch" and "list".
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::runCli(
        args,
        {.context = {.settings = {.radarApiOrigin = Text(settings::radarApiOrigin),
                                  .shortLinkHost = Text(settings::shortLinkHost),
                                  .sharePageHost = Text(settings::sharePageHost),
                                  .sharePageOrigin = Text(settings::sharePageOrigin)}},
         .defaultHistoryFile = history::defaultHistoryFile(),
         .settingsFile = history::settingsFile(),
         .refreshPause = cli::kRefreshPause,
         .programVersion = std::string(settings::programVersion)},
        {.in = std::cin, .out = std::cout, .err = std::cerr, .errIsTerminal = ::isatty(STDERR_FILENO) == 1,
         .outIsTerminal = ::isatty(STDOUT_FILENO) == 1,
         .outColumns = cli::tableColumnsOf(STDOUT_FILENO)});
}
