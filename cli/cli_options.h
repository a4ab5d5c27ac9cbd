#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevolan::cli {

enum class OutputFormat { Table, Csv, Json };

struct CliOptions {
    int period = 7;  // "period_type": 1, 3, 7 or 30
    OutputFormat format = OutputFormat::Table;
    std::optional<std::string> chartFile;
    std::vector<std::string> references;  // "-" stands for the lines of standard input
    bool help = false;
};

struct ParsedOptions {
    std::optional<CliOptions> options;
    std::string error;  // set when the command line is not usable
};

// Reads `trevolan-cli [--period 1|3|7|30] [--format table|csv|json]
// [--chart FILE] REFERENCE...`; options also as --name=value.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The index of the period box item that asks for the period.
int periodIndexOf(int period);

extern const char* const kUsage;

}  // namespace trevolan::cli
