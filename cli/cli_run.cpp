#include "cli/cli_run.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "analysis/chart_page.h"
#include "analysis/periods.h"
#include "analysis/video_reference.h"
#include "cli/cli_command.h"
#include "cli/figures_output.h"
#include "cli/output_lines.h"
#include "cli/progress.h"
#include "history/alert_delivery.h"
#include "history/history_choice.h"
#include "history/store_copy.h"
#include "platform/file_placement.h"
#include "text/trim.h"

namespace trevolan::cli {
void CommandContext::tell(std::string_view subject, std::string_view line) const {
    if (!line.empty()) {
        writeErrorLine(streams.err, std::string(subject) + ": " + std::string(line));
    }
}

bool CommandContext::isStoredIdElseSkip(std::string_view id) const {
    if (analysis::isStoredVideoId(id)) {
        return true;
    }
    tell(id, notAVideoIdLine("跳过"));
    return false;
}

Text notAVideoIdLine(std::string_view outcome) {
    return "不是视频id：抖音的视频id是 19 位左右的数字（" + std::to_string(analysis::kLeastIdDigits) + " 到 " +
           std::to_string(analysis::kMostIdDigits) + " 位），" + Text(outcome);
}

void CommandContext::deliverAlerts() const {
    const history::DeliveryOptions delivery{.sharePageOrigin = setup.context.settings.sharePageOrigin};
    for (const history::Text& line : history::deliverAlerts(history.store(), delivery).lines) {
        tell("提醒", line);
    }
}

namespace {

// One line of the input without its "\n", at most `limit` bytes of it; none at
// the end of the input. A longer line sets `tooLong` and stops there.
std::optional<std::string> boundedLine(std::istream& in, std::size_t limit, bool& tooLong) {
    std::string line;
    std::streambuf& buffer = *in.rdbuf();
    for (int c = buffer.sbumpc(); c != std::char_traits<char>::eof(); c = buffer.sbumpc()) {
        if (c == '\n') {
            return line;
        }
        if (line.size() == limit) {
            tooLong = true;
            return std::nullopt;
        }
        line.push_back(static_cast<char>(c));
    }
    in.setstate(std::ios::eofbit);
    return line.empty() ? std::nullopt : std::optional(line);
}

}  // namespace

std::optional<std::vector<std::string>> expandReferences(const std::vector<std::string>& given, std::istream& in,
                                                         std::ostream& err) {
    std::vector<std::string> references;
    for (const std::string& reference : given) {
        if (reference != "-") {
            references.push_back(reference);
            continue;
        }
        bool tooLong = false;
        while (std::optional<std::string> line = boundedLine(in, kMaxReferenceLine, tooLong)) {
            if (line->ends_with('\r')) {
                line->pop_back();
            }
            if (!text::trimSpaces(*line).empty()) {
                references.push_back(std::move(*line));
            }
        }
        if (tooLong) {
            writeErrorLine(
                err, "-: 输入的一行超过 " + std::to_string(kMaxReferenceLine / 1024) + " KiB，不是分享链接或视频id");
            return std::nullopt;
        }
    }
    return references;
}

int runAnalyses(const CommandContext& context) {
    const CliOptions& options = context.options;
    CliStreams streams = context.streams;
    const std::optional<std::vector<std::string>> read = expandReferences(options.arguments, streams.in, streams.err);
    if (!read) {
        return kUsageError;
    }
    const std::vector<std::string>& references = *read;
    if (references.empty()) {
        writeUsageError(streams.err, kNoReference);
        return kUsageError;
    }
    if (options.chartFile && references.size() != 1) {
        writeUsageError(streams.err, "--chart 只能画单个视频的图表");
        return kUsageError;
    }

    Progress progress(streams.err, streams.errIsTerminal && references.size() > 1);
    FiguresOutput output(streams.out, options.format, /*titled=*/references.size() > 1);
    int status = kAllFigures;
    bool raisedAlerts = false;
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
        tell(reference, shown.reasonWithDetail);
        progress.clear();
        output.write(shown.shown);
        // Recorded once the figures are out, so that a write that waits holds nothing back.
        const history::Recorded recorded = context.history.record(shown.fresh);
        tell(reference, recorded.line);
        raisedAlerts = raisedAlerts || !recorded.summary.alerts.empty();
        if (options.chartFile) {
            const analysis::Text page = analysis::trendChartPage(
                shown.shown.days, analysis::kChartSize, {.calendarGaps = analysis::showsEveryStoredDay(options.period)});
            const auto written = platform::replaceFile(*options.chartFile, page);
            if (!written.ok()) {
                tell(*options.chartFile, written.message());
                status = kSomeWithoutFigures;
            }
        }
    }
    if (const std::string failed = output.finish(); !failed.empty()) {
        context.tell("xlsx", failed);
        status = kSomeWithoutFigures;
    }
    // A watched video's figures may have raised alerts: they go out now.
    if (raisedAlerts) {
        context.deliverAlerts();
    }
    return status;
}

namespace {

// history use ADDRESS|default: writes the settings file, then opens the
// chosen history once and says whether it could be; the setting stays either way.
int runHistoryUse(const CliOptions& options, const CliSetup& setup, CliStreams streams) {
    const std::string& given = options.arguments.front();
    if (text::trimSpaces(given).empty()) {
        writeUsageError(streams.err, "history use 要一个文件、一个 PostgreSQL 连接串，或 default");
        return kUsageError;
    }
    if (!setup.settingsFile) {
        writeErrorLine(streams.err, "history use: 找不到放设置文件的地方（HOME 和 XDG_CONFIG_HOME 都没有设）");
        return kSomeWithoutFigures;
    }
    std::optional<history::Text> chosen;
    std::optional<history::StoreAddress> address = setup.defaultHistoryFile
                                                       ? std::optional<history::StoreAddress>(*setup.defaultHistoryFile)
                                                       : std::nullopt;
    if (given != "default") {
        history::StoreAddress named = history::parseStoreAddress(given);
        if (const auto* file = std::get_if<std::filesystem::path>(&named)) {
            // A file is kept by its absolute path, so that it means the same from every folder.
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(*file, error);
            named = absolute.empty() ? *file : absolute;
            chosen = std::get<std::filesystem::path>(named).string();
        } else {
            chosen = given;
        }
        address = std::move(named);
    }
    const history::Result<> written = history::writeHistoryChoice(*setup.settingsFile, chosen);
    if (!written.ok()) {
        writeErrorLine(streams.err, "history use: " + written.failure->reason);
        return kSomeWithoutFigures;
    }
    const history::Text where = address ? history::describeAddress(*address) : history::Text("默认的文件");
    writeLine(streams.out,
              "已记下：不带 --history 时用 " + where + "（设置文件 " + setup.settingsFile->string() + "）");
    if (!address) {
        return kAllFigures;
    }
    history::HistoryStore store(*address, {.setAsideDamaged = !chosen.has_value()});
    const history::Result<> opened = store.open();
    if (!opened.ok()) {
        writeErrorLine(streams.err, "history use: " + opened.failure->reason + "（设置已保存，能打开后就会用它）");
        return kSomeWithoutFigures;
    }
    streams.out << "已打开这个历史记录\n";
    return kAllFigures;
}

// The same store, named twice: one file by two paths, or one database.
bool sameStore(const history::StoreAddress& one, const history::StoreAddress& other) {
    const auto* oneFile = std::get_if<std::filesystem::path>(&one);
    const auto* otherFile = std::get_if<std::filesystem::path>(&other);
    if (oneFile && otherFile) {
        std::error_code error;
        return std::filesystem::weakly_canonical(*oneFile, error) ==
               std::filesystem::weakly_canonical(*otherFile, error);
    }
    return !oneFile && !otherFile && history::describeAddress(one) == history::describeAddress(other);
}

// history copy SOURCE TARGET: merges one history into another and says what it copied.
int runHistoryCopy(const CliOptions& options, CliStreams streams) {
    const history::StoreAddress from = history::parseStoreAddress(options.arguments[0]);
    const history::StoreAddress into = history::parseStoreAddress(options.arguments[1]);
    const auto tell = [&](std::string_view line) { writeErrorLine(streams.err, "history copy: " + std::string(line)); };
    if (sameStore(from, into)) {
        tell("来源和目标是同一个历史记录：" + history::describeAddress(from));
        return kUsageError;
    }
    // A source file that is not there is never made.
    if (const auto* file = std::get_if<std::filesystem::path>(&from); file && !std::filesystem::exists(*file)) {
        tell("来源 " + file->string() + " 不存在");
        return kSomeWithoutFigures;
    }
    // The source is read and never changed, whatever its layout.
    history::HistoryStore source(from, {.setAsideDamaged = false, .readOnly = true});
    history::HistoryStore target(into, {.setAsideDamaged = false});
    const history::Result<history::CopySummary> copied = history::copyHistory(source, target);
    const history::CopySummary& summary = copied.value;
    if (!copied.ok() && summary.videos == 0) {
        tell(copied.failure->reason);
        return kSomeWithoutFigures;
    }
    writeLine(streams.out, "已从 " + history::describeAddress(from) + " 复制到 " + history::describeAddress(into) +
                               "：视频 " + std::to_string(summary.videos) + " 个，新增 " +
                               std::to_string(summary.newDays) + " 天，替换 " + std::to_string(summary.replacedDays) +
                               " 天，保留目标里取得较晚的 " + std::to_string(summary.keptDays) + " 天，新加入监控 " +
                               std::to_string(summary.watched) + " 个，新增提醒 " + std::to_string(summary.alerts) +
                               " 条（设置不复制）");
    if (!copied.ok()) {
        tell(copied.failure->reason + "（之前复制的已保存）");
        return kSomeWithoutFigures;
    }
    return kAllFigures;
}

int runCommand(const CliOptions& options, const CliSetup& setup, CliStreams streams) {
    if (options.command == Command::HistoryUse) {
        return runHistoryUse(options, setup, streams);
    }
    if (options.command == Command::HistoryCopy) {
        return runHistoryCopy(options, streams);
    }
    analysis::Analysis analysis(setup.context);
    // Only the default file is set aside when damaged; a file named with
    // --history or in the settings file is refused and left as it is.
    // Either may name a PostgreSQL database instead (a connection URI or
    // libpq's keyword=value). A settings file that cannot be used ends the
    // command before anything is done, so that nothing goes to a history the
    // user did not mean.
    std::optional<history::AnalysisHistory> chosen;
    if (options.historyFile) {
        chosen.emplace(history::parseStoreAddress(*options.historyFile), history::HistoryOptions{.setAsideDamaged = false});
    } else {
        const history::ChosenHistory choice = history::chooseHistory(setup.settingsFile, setup.defaultHistoryFile);
        if (choice.problem) {
            writeErrorLine(streams.err, choice.problem->reason);
            return kSomeWithoutFigures;
        }
        chosen.emplace(history::openChosenHistory(choice));
    }
    history::AnalysisHistory& history = *chosen;
    const CommandContext context{
        .options = options, .setup = setup, .streams = streams, .analysis = analysis, .history = history};
    switch (options.command) {
    case Command::Analyse:
        return runAnalyses(context);
    case Command::HistoryUse:
    case Command::HistoryCopy:
        return kUsageError;  // run above, without the history of the command line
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
    case Command::RefreshSkip:
        return runRefreshSkip(context);
    case Command::Compare:
        return runCompare(context);
    case Command::WatchSet:
        return runWatchSet(context);
    case Command::Alerts:
        return runAlerts(context);
    case Command::AlertsWebhook:
        return runAlertsWebhook(context);
    }
    return kUsageError;
}

}  // namespace

int runCli(const std::vector<std::string>& args, const CliSetup& setup, CliStreams streams) {
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.options) {
        writeUsageError(streams.err, parsed.error);
        return kUsageError;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        streams.out << usageText();
        return kAllFigures;
    }
    if (options.version) {
        streams.out << "trevolan-cli" << (setup.programVersion ? " " + *setup.programVersion : "") << "\n";
        return kAllFigures;
    }
    if (!options.outputFile) {
        if (options.format == OutputFormat::Xlsx && streams.outIsTerminal) {
            writeUsageError(streams.err,
                            "--format xlsx 写出的是 Excel 工作簿，不是给终端看的文字：请用 --output 文件 指定文件");
            return kUsageError;
        }
        if (!streams.outIsTerminal) {
            return runCommand(options, setup, streams);
        }
        // A file or a pipe takes the output's bytes as they are; a terminal is shown them escaped.
        TerminalOutput terminal(streams.out);
        return runCommand(options, setup,
                          {.in = streams.in,
                           .out = terminal.stream(),
                           .err = streams.err,
                           .errIsTerminal = streams.errIsTerminal,
                           .outIsTerminal = true,
                           .outColumns = streams.outColumns});
    }
    // The output is held until the command is done, then written whole; a
    // file gets the whole tables, as a pipe does.
    std::ostringstream held;
    const int status = runCommand(options, setup, {.in = streams.in,
                                                   .out = held,
                                                   .err = streams.err,
                                                   .errIsTerminal = streams.errIsTerminal,
                                                   .outIsTerminal = false});
    if (status == kUsageError) {
        return status;
    }
    const platform::FileResult written = platform::replaceFile(*options.outputFile, held.view());
    if (!written.ok()) {
        writeErrorLine(streams.err, *options.outputFile + ": " + written.message());
        return kSomeWithoutFigures;
    }
    return status;
}

}  // namespace trevolan::cli
