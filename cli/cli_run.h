#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/analysis_context.h"

namespace trevolan::cli {

// Exit statuses of trevolan-cli.
inline constexpr int kAllFigures = 0;
inline constexpr int kSomeWithoutFigures = 1;
inline constexpr int kUsageError = 2;

struct CliStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // a progress line is shown only on a terminal
};

// The whole command line tool: reads the arguments (without the program
// name), analyses each reference in turn through the analysis of the window,
// writes the figures to `out` and the reasons of failures to `err`. Returns
// the exit status.
int runCli(const std::vector<std::string>& args, const analysis::AnalysisContext& context, CliStreams streams);

}  // namespace trevolan::cli
