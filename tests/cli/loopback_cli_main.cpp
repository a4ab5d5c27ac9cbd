// trevolan-cli as the tests run it: the same tool, with the radar API and the
// hosts taken from the environment so that it talks to loopback servers.
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "cli/cli_run.h"

namespace {

trevolan::analysis::Text fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char* argv[]) {
    trevolan::analysis::AnalysisContext context;
    context.settings = {.radarApiOrigin = fromEnvironment("TREVOLAN_TEST_RADAR_ORIGIN"),
                        .shortLinkHost = fromEnvironment("TREVOLAN_TEST_SHORT_LINK_HOST"),
                        .sharePageHost = "share.test",
                        .sharePageOrigin = "https://www.share.test"};
    context.hooks.timeoutSeconds = 5;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return trevolan::cli::runCli(
        args, context,
        {.in = std::cin, .out = std::cout, .err = std::cerr, .errIsTerminal = ::isatty(STDERR_FILENO) == 1});
}
