#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "analysis/analysis.h"
#include "analysis/analysis_view.h"
#include "analysis/video_figures.h"
#include "history/history_store.h"

namespace trevolan::history {

struct HistoryOptions {
    // The store's busy time-out (StoreOptions).
    std::optional<std::chrono::milliseconds> busyTimeout;
    // When an analysis ran, as recorded, and the store's clock: the system clock.
    std::optional<std::function<TimePoint()>> clock;
    // StoreOptions::setAsideDamaged: true for the default file only.
    std::optional<bool> setAsideDamaged;
};

// An analysis as a front end shows it, with the history beside it.
struct ShownFigures {
    // What the API gave: the figures to record.
    analysis::VideoFigures fresh;
    // What the grid, the totals and the chart show: the fresh figures, or for
    // a period of every stored day, the stored days with the fresh ones over
    // them and the labels the API left empty as stored.
    analysis::VideoFigures shown;
    // The days shown come from the store alone: the API gave none.
    bool storedOnly = false;
    // One line for the grey line under the grid or for standard error: why
    // there are no fresh figures and what the store holds instead, or why the
    // store could not be read; empty when there is nothing to say.
    Text reason;
    // The failed transfer's own words (libcurl's, in English), apart from the
    // line so that a window can keep them out of its way; empty when none.
    Text detail;
    // The reason with the detail in brackets after the failure it tells of,
    // for standard error.
    Text reasonWithDetail;
};

// What recording the fresh figures came to.
struct Recorded {
    RecordSummary summary;  // nothing recorded: figures without day rows, or a failure
    Text line;              // why the history was not saved, and a notice told once; empty when all went well
};

// The link between the analysis and the history, used by the window and by
// trevolan-cli alike: it runs an analysis, shows for a period of every stored
// day what the store holds, and records what the API gave. Showing reads the
// store and never writes it; recording comes after, so a write that waits or
// fails never holds back the figures, and fails in one line.
class AnalysisHistory {
public:
    // Without a file (no place for the default one) every record fails and says why.
    explicit AnalysisHistory(std::optional<std::filesystem::path> file, const HistoryOptions& options = {});
    explicit AnalysisHistory(const std::filesystem::path& file, const HistoryOptions& options = {});
    // A file or a database (see parseStoreAddress).
    explicit AnalysisHistory(const StoreAddress& address, const HistoryOptions& options = {});
    // No history: every record and read fails with this line.
    explicit AnalysisHistory(Failure refusal, const HistoryOptions& options = {});

    HistoryStore& store() { return m_store; }

    // Runs the analysis through the view. For a period of every stored day
    // the view's labels, grid, totals and chart get ShownFigures::shown.
    ShownFigures run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request,
                     analysis::AnalysisView& view);
    ShownFigures run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request);

    // Records the labels and day rows of fresh figures; figures without day
    // rows record nothing. A store that takes no writes for want of rights
    // says so in the line of the first recording only.
    Recorded record(const analysis::VideoFigures& fresh);

    // A video's stored labels and days as figures (reference and id the video
    // id, rows and totals as an analysis makes them); no rows for an unknown video.
    Result<analysis::VideoFigures> storedFigures(std::string_view videoId);

private:
    HistoryStore m_store;
    std::function<TimePoint()> m_clock;
    Text m_readOnlyLine;  // the read-only failure already told
};

// The store's record of an analysis's figures at the time.
AnalysisRecord recordOf(const analysis::VideoFigures& figures, TimePoint analysedAt);

}  // namespace trevolan::history
