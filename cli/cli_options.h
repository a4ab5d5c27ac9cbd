#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/periods.h"

namespace trevolan::cli {

enum class OutputFormat { Table, Csv, Json, Xlsx };

// What trevolan-cli is asked to do.
enum class Command {
    Analyse,      // REFERENCE...
    History,      // history [ID...]
    HistoryUse,   // history use ADDRESS|default
    HistoryCopy,  // history copy SOURCE TARGET
    WatchAdd,     // watch add REFERENCE...
    WatchRemove,  // watch remove ID...
    WatchList,    // watch list
    WatchSet,     // watch set ID RULE=VALUE...
    Refresh,      // refresh
    RefreshSkip,  // refresh skip HOURS
    Compare,      // compare ID...
    Alerts,       // alerts [--all]
    AlertsWebhook,  // alerts webhook URL|off
};

struct CliOptions {
    Command command = Command::Analyse;
    analysis::Period period = analysis::kDefaultPeriod;
    OutputFormat format = OutputFormat::Table;
    std::optional<std::string> chartFile;
    // A file, or a PostgreSQL connection URI or keyword=value string; none: the default file.
    std::optional<std::string> historyFile;
    std::optional<std::string> outputFile;   // none: standard output
    // The command's references or video ids; for analyses and watch add, "-"
    // stands for the lines of standard input.
    std::vector<std::string> arguments;
    bool help = false;
    bool allAlerts = false;  // --all: every alert kept, not only undelivered and recent ones
    bool wide = false;       // --wide: the whole table of history, watch list and compare, however wide
    bool version = false;
};

struct ParsedOptions {
    std::optional<CliOptions> options;
    std::string error;  // set when the command line is not usable
};

// Reads the command line (usageText): the command is the first argument that
// is not an option, unless it comes after "--"; the options may stand before
// or after it and among its arguments, also as --name=value. -h/--help and
// --version stand for everything else on the line. --period
// belongs to analyses only, --chart to analyses and the comparison, --format
// xlsx to analyses, the stored days (history ID...) and the comparison,
// --all to alerts, --wide to history, watch list and compare.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The hours of `refresh skip`: a whole number from 0 (every refresh asks
// the API) to a year's; none for anything else.
inline constexpr int kMostRefreshSkipHours = 366 * 24;
std::optional<int> refreshSkipHours(std::string_view given);

// The usage lines, ended by "\n".
std::string usageText();

// The usage error of an analysis without a reference.
inline constexpr std::string_view kNoReference = "没有给出分享链接或视频id";

}  // namespace trevolan::cli
