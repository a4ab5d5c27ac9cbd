#pragma once

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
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
    bool outIsTerminal = false;  // a workbook is never written to a terminal, the rest escaped
    // The columns the tables of history, watch list and compare are fitted to
    // (tableColumns in table_fit.h); none: the whole tables.
    std::optional<int> outColumns;
};

// The pause between two videos of a refresh, for the API's rate limit.
inline constexpr std::chrono::milliseconds kRefreshPause = std::chrono::seconds(3);

// What each main() gives the tool.
struct CliSetup {
    // Where the analyses go.
    analysis::AnalysisContext context;
    // The history without --history: the default file, none where there is
    // no place for it (each write then says so).
    std::optional<std::filesystem::path> defaultHistoryFile;
    // The settings file that may name another history (history_choice.h);
    // none: the default file alone.
    std::optional<std::filesystem::path> settingsFile;
    // The pause between two videos of a refresh; none: kRefreshPause.
    std::optional<std::chrono::milliseconds> refreshPause;
    // What --version prints after "trevolan-cli "; none: the word alone.
    std::optional<std::string> programVersion;
};

// The whole command line tool: reads the arguments (without the program
// name) and runs the command (cli_options.h): analyses each reference in turn
// through the analysis of the window and records it in the history, or shows
// the history, changes the watch list, or refreshes the watched videos.
// Writes its results to `out` (or, with --output, to that file once they are
// complete), and to `err` the reasons of failures and the one line of a
// history that was not saved, each line escaped for a terminal
// (output_lines.h), as is all of `out` when it is a terminal. Returns the
// exit status.
int runCli(const std::vector<std::string>& args, const CliSetup& setup, CliStreams streams);

}  // namespace trevolan::cli
