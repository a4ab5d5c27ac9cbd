#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/analysis.h"
#include "analysis/growth.h"
#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/listing.h"
#include "history/analysis_history.h"

namespace trevolan::cli {

// What each command of trevolan-cli works with.
struct CommandContext {
    const CliOptions& options;
    const CliSetup& setup;
    CliStreams streams;
    analysis::Analysis& analysis;
    history::AnalysisHistory& history;

    // "trevolan-cli: <subject>: <line>" on the error stream, escaped as every
    // line is (output_lines.h); nothing for an empty line.
    void tell(std::string_view subject, std::string_view line) const;

    // Whether `id` has the form of a stored video's id
    // (analysis::isStoredVideoId): the commands that take stored ids use no
    // other. When it has not, one line under it says that it is skipped.
    bool isStoredIdElseSkip(std::string_view id) const;

    // Sends the alerts that have not gone out yet (to the desktop, and to the
    // webhook when one is set); a line on the error stream for each way that
    // failed: the alerts wait for the next run.
    void deliverAlerts() const;
};

// The line of an id that is no video id of the service, ending in what
// became of it ("跳过", skipped).
Text notAVideoIdLine(std::string_view outcome);

// The longest line of references read from the input: a share text copied
// from the phone is a few hundred bytes.
inline constexpr std::size_t kMaxReferenceLine = 64 * 1024;

// The references with each "-" replaced by the non-empty lines of the input;
// none, and one line on the error stream, when a line of the input is longer
// than kMaxReferenceLine.
std::optional<std::vector<std::string>> expandReferences(const std::vector<std::string>& given, std::istream& in,
                                                         std::ostream& err);

// The commands; each returns the exit status.
int runAnalyses(const CommandContext& context);
int runHistory(const CommandContext& context);
int runWatchAdd(const CommandContext& context);
int runWatchRemove(const CommandContext& context);
int runWatchList(const CommandContext& context);
int runRefresh(const CommandContext& context);
int runRefreshSkip(const CommandContext& context);
int runCompare(const CommandContext& context);
int runWatchSet(const CommandContext& context);
int runAlerts(const CommandContext& context);
int runAlertsWebhook(const CommandContext& context);

// A growth figure as a listing's cell: empty (null) when there is none.
ListingCell growthCell(const analysis::GrowthValue& value);

}  // namespace trevolan::cli
