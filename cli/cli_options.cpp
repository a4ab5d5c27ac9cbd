#include "cli/cli_options.h"

#include <algorithm>
#include <array>

namespace trevolan::cli {
namespace {

constexpr std::array<int, 4> kPeriods = {1, 3, 7, 30};

ParsedOptions usageError(std::string why) {
    return {.options = std::nullopt, .error = std::move(why)};
}

}  // namespace

const char* const kUsage =
    "usage: trevolan-cli [--period 1|3|7|30] [--format table|csv|json] [--chart FILE] REFERENCE...\n"
    "A reference is a share link, the whole share message, a share-page address or a video id;\n"
    "\"-\" reads references from standard input, one a line.\n";

int periodIndexOf(int period) {
    for (std::size_t i = 0; i < kPeriods.size(); ++i) {
        if (kPeriods[i] == period) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    CliOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.references.push_back(arg);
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
        } else if (arg == "--period" || arg == "--format" || arg == "--chart") {
            if (i + 1 == args.size()) {
                return usageError(arg + " needs a value");
            }
            value = args[++i];
        }
        if (arg == "--period") {
            const auto found =
                std::find_if(kPeriods.begin(), kPeriods.end(), [&value](int p) { return std::to_string(p) == value; });
            if (found == kPeriods.end()) {
                return usageError("--period must be 1, 3, 7 or 30");
            }
            options.period = *found;
        } else if (arg == "--format") {
            if (value == "table") {
                options.format = OutputFormat::Table;
            } else if (value == "csv") {
                options.format = OutputFormat::Csv;
            } else if (value == "json") {
                options.format = OutputFormat::Json;
            } else {
                return usageError("--format must be table, csv or json");
            }
        } else if (arg == "--chart") {
            if (value.empty()) {
                return usageError("--chart needs a file name");
            }
            options.chartFile = value;
        } else {
            return usageError("unknown option " + arg);
        }
    }
    if (options.help) {
        return {.options = options, .error = {}};
    }
    if (options.references.empty()) {
        return usageError("no reference given");
    }
    return {.options = options, .error = {}};
}

}  // namespace trevolan::cli
