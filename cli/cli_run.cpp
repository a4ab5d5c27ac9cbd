#include "cli/cli_run.h"

#include <istream>
#include <ostream>

#include "analysis/chart_page.h"
#include "cli/cli_command.h"
#include "cli/figures_output.h"
#include "cli/progress.h"
#include "platform/file_placement.h"
#include "text/trim.h"

namespace trevolan::cli {
void CommandContext::tell(std::string_view subject, std::string_view line) const {
    if (!line.empty()) {
        streams.err << "trevolan-cli: " << subject << ": " << line << "\n";
    }
}

std::vector<std::string> expandReferences(const std::vector<std::string>& given, std::istream& in) {
    std::vector<std::string> references;
    for (const std::string& reference : given) {
        if (reference != "-") {
            references.push_back(reference);
            continue;
        }
        for (std::string line; std::getline(in, line);) {
            if (line.ends_with('\r')) {
                line.pop_back();
            }
            if (!text::trimSpaces(line).empty()) {
                references.push_back(line);
            }
        }
    }
    return references;
}

int runAnalyses(const CommandContext& context) {
    const CliOptions& options = context.options;
    CliStreams streams = context.streams;
    const std::vector<std::string> references = expandReferences(options.arguments, streams.in);
    if (references.empty()) {
        streams.err << "trevolan-cli: no reference given\n" << usageText();
        return kUsageError;
    }
    if (options.chartFile && references.size() != 1) {
        streams.err << "trevolan-cli: --chart takes the chart of a single video\n" << usageText();
        return kUsageError;
    }

    Progress progress(streams.err, streams.errIsTerminal && references.size() > 1);
    FiguresOutput output(streams.out, options.format, /*titled=*/references.size() > 1);
    int status = kAllFigures;
    for (std::size_t i = 0; i < references.size(); ++i) {
        const std::string& reference = references[i];
        progress.show(i, references.size(), reference);
        const history::ShownFigures shown =
            context.history.run(context.analysis, {.reference = reference, .period = options.period});
        if (!shown.fresh.hasFigures()) {
            status = kSomeWithoutFigures;
        }
        const auto tell = [&](std::string_view subject, std::string_view line) {
            if (!line.empty()) {
                progress.clear();
                context.tell(subject, line);
            }
        };
        tell(reference, shown.reason);
        output.write(shown.shown, reference);
        // Recorded once the figures are out, so that a write that waits holds nothing back.
        tell(reference, context.history.record(shown.fresh).line);
        if (options.chartFile) {
            const analysis::Text page = analysis::trendChartPage(shown.shown.days, analysis::kChartSize);
            const auto written = platform::replaceFile(*options.chartFile, page);
            if (!written.ok()) {
                tell(*options.chartFile, written.message());
                status = kSomeWithoutFigures;
            }
        }
    }
    output.finish();
    return status;
}

int runCli(const std::vector<std::string>& args, const CliSetup& setup, CliStreams streams) {
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.options) {
        streams.err << "trevolan-cli: " << parsed.error << "\n" << usageText();
        return kUsageError;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        streams.out << usageText();
        return kAllFigures;
    }
    analysis::Analysis analysis(setup.context);
    history::AnalysisHistory history(options.historyFile ? std::optional<std::filesystem::path>(*options.historyFile)
                                                         : setup.defaultHistoryFile);
    const CommandContext context{
        .options = options, .setup = setup, .streams = streams, .analysis = analysis, .history = history};
    switch (options.command) {
    case Command::Analyse:
        return runAnalyses(context);
    case Command::History:
        return runHistory(context);
    case Command::WatchAdd:
        return runWatchAdd(context);
    case Command::WatchRemove:
        return runWatchRemove(context);
    case Command::WatchList:
        return runWatchList(context);
    case Command::Refresh:
        return runRefresh(context);
    case Command::Compare:
        return runCompare(context);
    }
    return kUsageError;
}

}  // namespace trevolan::cli
