// trevolan-cli as the tests run it: the same tool, with the radar API, the
// hosts and the pause of a refresh taken from the environment so that it
// talks to loopback servers without waiting; without a pause given, the
// refresh pauses as the real tool's does (kRefreshPause). The history is the default file,
// under the XDG_DATA_HOME the tests give it, the one the settings file under
// their XDG_CONFIG_HOME names, or the one --history names.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "cli/cli_run.h"
#include "cli/table_fit.h"
#include "history/history_location.h"

namespace {

trevolan::analysis::Text fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace trevolan;
    analysis::AnalysisContext context;
    context.settings = {.radarApiOrigin = fromEnvironment("TREVOLAN_TEST_RADAR_ORIGIN"),
                        .shortLinkHost = fromEnvironment("TREVOLAN_TEST_SHORT_LINK_HOST"),
                        .sharePageHost = "share.test",
                        .sharePageOrigin = "https://www.share.test"};
    context.hooks.timeoutSeconds = 5;
    const analysis::Text pause = fromEnvironment("TREVOLAN_TEST_REFRESH_PAUSE_MS");
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cli::runCli(
        args,
        {.context = context,
         .defaultHistoryFile = history::defaultHistoryFile(),
         .settingsFile = history::settingsFile(),
         .refreshPause = pause.empty() ? cli::kRefreshPause : std::chrono::milliseconds(std::atoi(pause.c_str()))},
        {.in = std::cin,
         .out = std::cout,
         .err = std::cerr,
         .errIsTerminal = ::isatty(STDERR_FILENO) == 1,
         .outIsTerminal = ::isatty(STDOUT_FILENO) == 1,
         .outColumns = cli::tableColumnsOf(STDOUT_FILENO)});
}
