#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "analysis/comparison_input.h"
#include "text/trim.h"

namespace trevolan::cli {
namespace {

using analysis::kPeriods;

ParsedOptions usageError(std::string why) {
    return {.options = std::nullopt, .error = std::move(why)};
}

// The --period values in list order: "1|3|7|30|all", or "1, 3, 7, 30 or all".
std::string periodChoices(std::string_view separator, std::string_view lastSeparator) {
    std::string out;
    for (std::size_t i = 0; i < kPeriods.size(); ++i) {
        out += i == 0 ? "" : i + 1 < kPeriods.size() ? separator : lastSeparator;
        out += kPeriods[i].option;
    }
    return out;
}

// The words that name a command, and the number of arguments it takes.
struct CommandWord {
    std::string_view words;  // "history", or "watch add"
    Command command;
    std::size_t leastArguments;
    std::size_t mostArguments;
    std::string wrongCount;  // the usage error for another number
};

constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

// "2 to 8": how many videos a comparison takes.
std::string comparedRange() {
    return std::to_string(analysis::kLeastCompared) + " to " + std::to_string(analysis::kMostCompared);
}

const std::array<CommandWord, 6>& commandWords() {
    static const std::array<CommandWord, 6> words = {{
        {"history", Command::History, 0, kAnyNumber, ""},
        {"watch add", Command::WatchAdd, 1, kAnyNumber, "needs a reference"},
        {"watch remove", Command::WatchRemove, 1, kAnyNumber, "needs a video id"},
        {"watch list", Command::WatchList, 0, 0, "takes no arguments"},
        {"refresh", Command::Refresh, 0, 0, "takes no arguments"},
        {"compare", Command::Compare, analysis::kLeastCompared, analysis::kMostCompared,
         "needs " + comparedRange() + " video ids"},
    }};
    return words;
}

bool isCommandStart(std::string_view word) {
    return word == "history" || word == "watch" || word == "refresh" || word == "compare";
}

// The first id given twice (spaces around it aside), none when each is once.
std::optional<std::string_view> repeatedId(const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string_view id = text::trimSpaces(ids[i]);
        if (std::any_of(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const std::string& earlier) { return text::trimSpaces(earlier) == id; })) {
            return id;
        }
    }
    return std::nullopt;
}

// Takes the command words off the front of the positional arguments; an
// analysis when the first is no command word.
ParsedOptions takeCommand(CliOptions options, std::size_t positionalsBeforeEnd) {
    std::vector<std::string>& args = options.arguments;
    if (positionalsBeforeEnd == 0 || !isCommandStart(args.front())) {
        if (args.empty()) {
            return usageError("no reference given");
        }
        return {.options = std::move(options), .error = {}};
    }
    std::string words = args.front();
    std::ptrdiff_t taken = 1;
    if (words == "watch") {
        if (positionalsBeforeEnd < 2 || (args[1] != "add" && args[1] != "remove" && args[1] != "list")) {
            return usageError("watch needs add, remove or list");
        }
        words += " " + args[1];
        taken = 2;
    }
    args.erase(args.begin(), args.begin() + taken);
    for (const CommandWord& word : commandWords()) {
        if (word.words == words) {
            if (args.size() < word.leastArguments || args.size() > word.mostArguments) {
                return usageError(words + " " + word.wrongCount);
            }
            options.command = word.command;
        }
    }
    if (options.command == Command::Compare) {
        if (const std::optional<std::string_view> id = repeatedId(args)) {
            return usageError("compare takes each video id once: " + std::string(*id) + " is given more than once");
        }
    }
    return {.options = std::move(options), .error = {}};
}

}  // namespace

std::string usageText() {
    return "usage: trevolan-cli [OPTION...] REFERENCE...     analyse videos\n"
           "       trevolan-cli [OPTION...] history [ID...]  the stored videos, or the stored days of some\n"
           "       trevolan-cli [OPTION...] watch add REFERENCE...\n"
           "       trevolan-cli [OPTION...] watch remove ID...\n"
           "       trevolan-cli [OPTION...] watch list\n"
           "       trevolan-cli [OPTION...] refresh          analyse every watched video for 30 days\n"
           "       trevolan-cli [OPTION...] compare ID...    the stored days of " +
           comparedRange() +
           " videos side by side\n"
           "Options, before or after the command:\n"
           "  --period " +
           periodChoices("|", "|") + "  days of an analysis (default " +
           std::string(analysis::periodEntry(analysis::kDefaultPeriod).option) +
           "); all: every stored day\n"
           "  --format table|csv|json|xlsx\n"
           "                         xlsx: an Excel workbook of analyses, history ID... or compare\n"
           "  --output FILE          write the output to FILE, whole or not at all (default: standard\n"
           "                         output, which for xlsx must not be a terminal)\n"
           "  --chart FILE           the chart page of a single analysed video, or of the comparison\n"
           "  --history FILE         the history (default $XDG_DATA_HOME/trevolan/history.sqlite3,\n"
           "                         or ~/.local/share/trevolan/history.sqlite3)\n"
           "A reference is a share link, the whole share message, a share-page address or a video id;\n"
           "\"-\" reads references from standard input, one a line.\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    CliOptions options;
    bool optionsEnded = false;
    bool periodGiven = false;
    // How many positional arguments came before "--": only these can name the command.
    std::size_t positionalsBeforeEnd = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.arguments.push_back(arg);
            positionalsBeforeEnd += optionsEnded ? 0 : 1;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            options.help = true;
            continue;
        }
        std::string value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--period" || arg == "--format" || arg == "--chart" || arg == "--history" ||
                   arg == "--output") {
            if (i + 1 == args.size()) {
                return usageError(arg + " needs a value");
            }
            value = args[++i];
        }
        if (arg == "--period") {
            const std::optional<analysis::Period> period = analysis::periodOfOption(value);
            if (!period) {
                return usageError("--period must be " + periodChoices(", ", " or "));
            }
            options.period = *period;
            periodGiven = true;
        } else if (arg == "--format") {
            if (value == "table") {
                options.format = OutputFormat::Table;
            } else if (value == "csv") {
                options.format = OutputFormat::Csv;
            } else if (value == "json") {
                options.format = OutputFormat::Json;
            } else if (value == "xlsx") {
                options.format = OutputFormat::Xlsx;
            } else {
                return usageError("--format must be table, csv, json or xlsx");
            }
        } else if (arg == "--chart" || arg == "--history" || arg == "--output") {
            if (value.empty()) {
                return usageError(arg + " needs a file name");
            }
            (arg == "--chart" ? options.chartFile : arg == "--history" ? options.historyFile : options.outputFile) = value;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (options.help) {
        return {.options = std::move(options), .error = {}};
    }
    const bool chartGiven = options.chartFile.has_value();
    ParsedOptions parsed = takeCommand(std::move(options), positionalsBeforeEnd);
    if (parsed.options && parsed.options->command != Command::Analyse) {
        if (periodGiven) {
            return usageError("--period belongs to analyses only");
        }
        if (chartGiven && parsed.options->command != Command::Compare) {
            return usageError("--chart belongs to analyses and compare only");
        }
        const bool storedDays = parsed.options->command == Command::History && !parsed.options->arguments.empty();
        if (parsed.options->format == OutputFormat::Xlsx && !storedDays &&
            parsed.options->command != Command::Compare) {
            return usageError("--format xlsx belongs to analyses, history ID... and compare only");
        }
    }
    return parsed;
}

}  // namespace trevolan::cli
