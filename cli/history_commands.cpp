// The commands of trevolan-cli that read and change the history: the stored
// videos and their days, the watch list, and the refresh of watched videos.
#include <algorithm>
#include <ostream>
#include <span>
#include <thread>

#include "analysis/comparison_chart.h"
#include "analysis/comparison_table.h"
#include "analysis/figures_xlsx.h"
#include "analysis/video_reference.h"
#include "cli/cli_command.h"
#include "cli/figures_output.h"
#include "cli/listing.h"
#include "cli/output_lines.h"
#include "cli/progress.h"
#include "cli/table_fit.h"
#include "history/history_messages.h"
#include "history/stored_comparison.h"
#include "history/stored_forms.h"
#include "platform/file_placement.h"
#include "text/trim.h"

namespace trevolan::cli {
namespace {

using history::VideoSummary;
namespace messages = history::messages;

// The words of the watch commands: the watch list is called 监控 (monitoring),
// since 关注 (follows) is already one of the six counts.
constexpr std::string_view kWatched = "已加入监控：";
constexpr std::string_view kAlreadyWatched = "已在监控中：";
constexpr std::string_view kUnwatched = "已移出监控：";
constexpr std::string_view kNotWatched = "不在监控中";
// An empty watch list at a refresh, and the history it was read from: a
// history moved with XDG_DATA_HOME that the refresh's environment lacks
// looks the same.
Text nothingWatchedLine(const CommandContext& context) {
    // The store as it may be shown: a database's password never is.
    const Text where = context.history.store().description();
    return "监控列表是空的" + (where.empty() ? Text() : "（历史记录 " + where + "）") +
           "：先用 trevolan-cli watch add 加入视频；若历史记录已随 XDG_DATA_HOME 移到别处，"
           "运行本工具时也要设同样的 XDG_DATA_HOME";
}

// The width the tables are fitted to: none with --wide.
std::optional<int> tableWidth(const CommandContext& context) {
    return context.options.wide ? std::nullopt : context.streams.outColumns;
}

const analysis::GrowthDefinition& growthDefinition(analysis::GrowthFigure figure) {
    return *std::find_if(analysis::kGrowthFigures.begin(), analysis::kGrowthFigures.end(),
                         [&](const analysis::GrowthDefinition& definition) { return definition.figure == figure; });
}

std::string_view growthKey(analysis::GrowthFigure figure) {
    return growthDefinition(figure).jsonKey;
}

std::string_view growthHeader(analysis::GrowthFigure figure) {
    return growthDefinition(figure).header;
}

// The stored videos, or the watched ones; an empty list is said on the error
// stream, so that an empty output is not taken for a failure.
int listVideos(const CommandContext& context, const history::Result<std::vector<VideoSummary>>& videos,
               std::string_view subject, std::string_view emptyLine) {
    context.tell(subject, messages::lineOf(videos));
    if (!videos.ok()) {
        return kSomeWithoutFigures;
    }
    if (videos.value.empty()) {
        context.tell(subject, emptyLine);
    }
    // Then the new alerts and the growth figures; the latest day is the last
    // day already listed, so it is not listed twice.
    const auto growthFigures = [] {
        std::vector<analysis::GrowthDefinition> figures;
        for (const analysis::GrowthDefinition& figure : analysis::kGrowthFigures) {
            if (figure.figure != analysis::GrowthFigure::LatestDay) {
                figures.push_back(figure);
            }
        }
        return figures;
    };
    static const std::vector<analysis::GrowthDefinition> kFigures = growthFigures();
    static const std::vector<ListingColumn> kColumns = [] {
        std::vector<ListingColumn> columns = {
            {"视频id", "id"},     {"标题", "title"},   {"作者", "author"},           {"已存天数", "days"},
            {"首日", "firstDay"}, {"末日", "lastDay"}, {"最后分析", "lastAnalysed"}, {"监控", "watched"},
            {"新提醒", "newAlerts"},
        };
        for (const analysis::GrowthDefinition& figure : kFigures) {
            columns.push_back({figure.header, figure.jsonKey});
        }
        return columns;
    }();
    std::vector<std::vector<ListingCell>> records;
    for (const VideoSummary& video : videos.value) {
        const std::optional<Text> analysed =
            video.lastAnalysed ? std::optional(messages::localTime(*video.lastAnalysed)) : std::nullopt;
        std::vector<ListingCell> record = {textCell(video.videoId),         textCell(video.labels.title),
                                           textCell(video.labels.author),   numberCell(video.daysStored),
                                           optionalTextCell(video.firstDay), optionalTextCell(video.lastDay),
                                           optionalTextCell(analysed),      flagCell(video.watched),
                                           numberCell(video.newAlerts)};
        for (const analysis::GrowthDefinition& figure : kFigures) {
            record.push_back(growthCell(analysis::growthValue(video.growth, figure.figure)));
        }
        records.push_back(std::move(record));
    }
    // Too wide for the terminal: the id, the title cut to fit, the latest
    // day, its plays and their change.
    const ListingFit fit{.width = tableWidth(context),
                         .kept = {"id", "title", "lastDay", growthKey(analysis::GrowthFigure::LatestPlays),
                                  growthKey(analysis::GrowthFigure::Change)},
                         .cut = "title"};
    context.streams.out << listingText(kColumns, records, context.options.format, fit);
    return kAllFigures;
}

// The stored days of the videos, as analyses show their figures.
int showStoredDays(const CommandContext& context) {
    const std::vector<std::string>& ids = context.options.arguments;
    FiguresOutput output(context.streams.out, context.options.format, /*titled=*/ids.size() > 1);
    int status = kAllFigures;
    for (const std::string& given : ids) {
        const Text id(text::trimSpaces(given));
        if (!context.isStoredIdElseSkip(id)) {
            status = kSomeWithoutFigures;
            continue;
        }
        const auto stored = context.history.storedFigures(id);
        context.tell(id, messages::lineOf(stored));
        if (!stored.ok() || !stored.value.hasFigures()) {
            context.tell(id, stored.ok() ? messages::noStoredDays() : Text());
            status = kSomeWithoutFigures;
            continue;
        }
        output.write(stored.value);
    }
    if (const std::string failed = output.finish(); !failed.empty()) {
        context.tell("xlsx", failed);
        status = kSomeWithoutFigures;
    }
    return status;
}

// Plays of the newest stored day now, less those of the newest day before:
// none unless both are whole numbers.
std::optional<std::int64_t> playsChange(const std::optional<Text>& before, const std::optional<Text>& after) {
    const std::optional<std::int64_t> was = before ? history::exactInteger(*before) : std::nullopt;
    const std::optional<std::int64_t> is = after ? history::exactInteger(*after) : std::nullopt;
    std::int64_t change = 0;
    if (!was || !is || __builtin_sub_overflow(*is, *was, &change)) {
        return std::nullopt;
    }
    return change;
}

ListingCell changeCell(std::optional<std::int64_t> change) {
    if (!change) {
        return optionalTextCell(std::nullopt);
    }
    ListingCell cell = numberCell(*change);
    cell.text = (*change > 0 ? "+" : "") + cell.text;
    return cell;
}

}  // namespace

int runHistory(const CommandContext& context) {
    if (context.options.arguments.empty()) {
        return listVideos(context, context.history.store().videos(), "history",
                          "历史记录里还没有视频：分析一个视频后，它的数据就记在这里");
    }
    return showStoredDays(context);
}

int runWatchAdd(const CommandContext& context) {
    const auto references = expandReferences(context.options.arguments, context.streams.in, context.streams.err);
    if (!references) {
        return kUsageError;
    }
    int status = kAllFigures;
    for (const std::string& reference : *references) {
        analysis::VideoFigures resolved{.reference = reference};
        resolved.id = analysis::resolveVideoId(Text(text::trimSpaces(reference)), context.setup.context,
                                               &resolved.outcome.reference);
        if (resolved.outcome.reference.result != analysis::ReferenceResult::Id) {
            context.tell(reference, analysis::failureReason(resolved));
            status = kSomeWithoutFigures;
            continue;
        }
        if (!analysis::isStoredVideoId(resolved.id)) {
            // The id is named when it came out of a link or a message.
            const Text named = text::trimSpaces(reference) == resolved.id ? Text() : resolved.id + " ";
            context.tell(reference, named + notAVideoIdLine("没有加入监控"));
            status = kSomeWithoutFigures;
            continue;
        }
        const auto changed = context.history.store().watch(std::span(&resolved.id, 1));
        context.tell(reference, messages::lineOf(changed));
        if (!changed.ok()) {
            status = kSomeWithoutFigures;
            continue;
        }
        writeLine(context.streams.out, Text(changed.value > 0 ? kWatched : kAlreadyWatched) + resolved.id);
    }
    return status;
}

int runWatchRemove(const CommandContext& context) {
    int status = kAllFigures;
    for (const std::string& given : context.options.arguments) {
        const Text id(text::trimSpaces(given));
        if (!context.isStoredIdElseSkip(id)) {
            status = kSomeWithoutFigures;
            continue;
        }
        const auto changed = context.history.store().unwatch(std::span(&id, 1));
        context.tell(given, messages::lineOf(changed));
        if (!changed.ok() || changed.value == 0) {
            context.tell(given, changed.ok() ? kNotWatched : "");
            status = kSomeWithoutFigures;
            continue;
        }
        writeLine(context.streams.out, Text(kUnwatched) + id);
    }
    return status;
}

int runWatchList(const CommandContext& context) {
    return listVideos(context, context.history.store().watchedVideos(), "watch list",
                      "没有监控的视频：用 trevolan-cli watch add 加入");
}

namespace {

// The hours of the store's refreshSkipHours setting: the default when it is
// not set or not a number of hours.
std::chrono::hours skipHours(const CommandContext& context) {
    const auto stored = context.history.store().setting(history::kRefreshSkipHoursSetting);
    const std::optional<int> hours = stored.ok() && stored.value ? refreshSkipHours(*stored.value) : std::nullopt;
    return hours ? std::chrono::hours(*hours) : history::kDefaultRefreshSkipHours;
}

// Why a watched video was not refreshed: someone else did, or is doing it.
Text skippedLine(const history::RefreshTurn& turn, std::chrono::hours within) {
    if (!turn.refreshedAt) {
        return "跳过：另一个程序正在刷新这个视频";
    }
    return "跳过：" + (turn.refreshedBy.empty() ? Text("有人") : turn.refreshedBy) + " 已在 " +
           messages::localTime(*turn.refreshedAt) + " 刷新过（" + std::to_string(within.count()) +
           " 小时内不再刷新）";
}

}  // namespace

int runRefresh(const CommandContext& context) {
    history::HistoryStore& store = context.history.store();
    const auto watched = store.watchedVideos();
    context.tell("refresh", messages::lineOf(watched));
    if (!watched.ok()) {
        return kSomeWithoutFigures;
    }
    if (watched.value.empty()) {
        context.tell("refresh", nothingWatchedLine(context));
    }
    static const std::vector<ListingColumn> kColumns = {
        {"视频id", "id"},    {"标题", "title"},   {"新增天数", "newDays"},
        {"末日", "lastDay"}, {"日播放", "plays"}, {"日播放变化", "playsChange"}, {"新提醒", "alerts"},
    };
    const std::chrono::milliseconds pause = context.setup.refreshPause.value_or(kRefreshPause);
    const std::chrono::hours within = watched.value.empty() ? history::kDefaultRefreshSkipHours : skipHours(context);
    Progress progress(context.streams.err, context.streams.errIsTerminal && watched.value.size() > 1);
    std::vector<std::vector<ListingCell>> records;
    int status = kAllFigures;
    bool asked = false;  // the API was asked since the last pause: the next video waits one
    for (std::size_t i = 0; i < watched.value.size(); ++i) {
        const VideoSummary& before = watched.value[i];
        const auto tell = [&](std::string_view line) {
            if (!line.empty()) {
                progress.clear();
                context.tell(before.videoId, line);
                status = kSomeWithoutFigures;
            }
        };
        // An id of another form is never asked for: it may be an address
        // that anyone with access to a team's database planted.
        if (!analysis::isStoredVideoId(before.videoId)) {
            tell(notAVideoIdLine("跳过"));
            continue;
        }
        // The pause comes before the lock is taken, so that no lock is held
        // while waiting; a video skipped after it needs none.
        if (asked) {
            std::this_thread::sleep_for(pause);
            asked = false;
        }
        // Another program of the team may have refreshed it, or be at it.
        const auto turn = store.beginRefresh(before.videoId, within);
        tell(messages::lineOf(turn));
        if (!turn.ok()) {
            continue;
        }
        if (!turn.value.mine) {
            progress.clear();
            context.tell(before.videoId, skippedLine(turn.value, within));
            continue;
        }
        asked = true;
        progress.show(i, watched.value.size(), before.videoId);
        const history::ShownFigures shown = context.history.run(
            context.analysis, {.reference = before.videoId, .period = analysis::Period::ThirtyDays});
        tell(shown.reasonWithDetail);
        const history::Recorded recorded = context.history.record(shown.fresh);
        tell(recorded.line);
        const auto after = recorded.summary.recorded ? store.video(before.videoId)
                                                     : history::Result<std::optional<VideoSummary>>();
        tell(messages::lineOf(after));
        // Last for the video: the lock goes and, when recorded, the team sees it refreshed.
        tell(messages::lineOf(store.endRefresh(before.videoId, recorded.summary.recorded)));
        if (!recorded.summary.recorded) {
            continue;
        }
        const VideoSummary now = after.value.value_or(VideoSummary{.videoId = before.videoId});
        // A recording's alerts are all of its latest day: one phrase says them.
        records.push_back({textCell(before.videoId), textCell(now.labels.title), numberCell(recorded.summary.newDays),
                           optionalTextCell(now.lastDay), countCell(now.latestPlays),
                           changeCell(playsChange(before.latestPlays, now.latestPlays)),
                           textCell(analysis::dayAlertsPhrase(recorded.summary.alerts))});
    }
    progress.clear();
    context.streams.out << listingText(kColumns, records, context.options.format);
    context.streams.out.flush();
    context.deliverAlerts();
    return status;
}

int runRefreshSkip(const CommandContext& context) {
    // Checked when the command line was read.
    const int hours = refreshSkipHours(context.options.arguments.front()).value_or(0);
    const auto written =
        context.history.store().setSetting(history::kRefreshSkipHoursSetting, Text(std::to_string(hours)));
    context.tell("refresh skip", messages::lineOf(written));
    if (!written.ok()) {
        return kSomeWithoutFigures;
    }
    context.streams.out << "已设定：" << hours
                        << " 小时内有人刷新过的监控视频，refresh 不再刷新（只对多人共用的 PostgreSQL 历史记录起作用）\n";
    return kAllFigures;
}

int runCompare(const CommandContext& context) {
    int status = kAllFigures;
    std::vector<Text> ids;
    for (const std::string& given : context.options.arguments) {
        Text id(text::trimSpaces(given));
        if (!context.isStoredIdElseSkip(id)) {
            status = kSomeWithoutFigures;
            continue;
        }
        ids.push_back(std::move(id));
    }
    const auto compared = history::storedComparison(context.history.store(), ids);
    context.tell("compare", messages::lineOf(compared));
    if (!compared.ok()) {
        return kSomeWithoutFigures;
    }
    for (const Text& id : compared.value.missing) {
        context.tell(id, messages::noStoredDays());
        status = kSomeWithoutFigures;
    }
    const analysis::ComparisonInput& videos = compared.value.videos;
    switch (context.options.format) {
    case OutputFormat::Table: {
        // Too wide for the terminal: the title cut to fit, the id, the latest
        // day, its plays and their change.
        const analysis::Rows rows = analysis::comparisonTableRows(videos);
        const Text latestPlays = "最新" + Text(analysis::kMetrics[analysis::kPlays].name);
        const auto indexOf = [&](std::string_view header) {
            return static_cast<std::size_t>(std::find(rows.front().begin(), rows.front().end(), header) -
                                            rows.front().begin());
        };
        context.streams.out << fittedTable(
            rows, {.width = tableWidth(context),
                   .kept = {indexOf("标题"), indexOf("视频id"), indexOf("最新日"), indexOf(latestPlays),
                            indexOf(growthHeader(analysis::GrowthFigure::Change))},
                   .cut = indexOf("标题")});
        break;
    }
    case OutputFormat::Csv:
        context.streams.out << analysis::comparisonCsv(videos);
        break;
    case OutputFormat::Json:
        context.streams.out << analysis::comparisonJson(videos);
        break;
    case OutputFormat::Xlsx: {
        const analysis::Workbook workbook = analysis::comparisonXlsx(videos);
        context.tell("xlsx", workbook.error);
        if (!workbook.ok()) {
            return kSomeWithoutFigures;
        }
        context.streams.out << workbook.bytes;
        break;
    }
    }
    if (context.options.chartFile) {
        const auto written =
            platform::replaceFile(*context.options.chartFile, analysis::buildComparisonPage(videos, {}));
        if (!written.ok()) {
            context.tell(*context.options.chartFile, written.message());
            status = kSomeWithoutFigures;
        }
    }
    return status;
}

}  // namespace trevolan::cli
