#include "history/analysis_history.h"

#include <algorithm>
#include <utility>

#include "analysis/info_labels.h"
#include "analysis/periods.h"
#include "history/day_order.h"
#include "history/history_messages.h"

namespace trevolan::history {
namespace {

using analysis::InfoLabel;
using analysis::VideoFigures;

// The label fields of the store, in InfoLabel order.
constexpr std::array<Text VideoLabels::*, analysis::kInfoFields.size()> kLabelFields = {
    &VideoLabels::title,    &VideoLabels::author,      &VideoLabels::publishTime,
    &VideoLabels::category, &VideoLabels::musicAuthor, &VideoLabels::musicTitle,
};
static_assert(static_cast<std::size_t>(InfoLabel::MusicTitle) + 1 == kLabelFields.size());

VideoLabels labelsOf(const VideoFigures& figures) {
    VideoLabels labels;
    for (std::size_t i = 0; i < kLabelFields.size(); ++i) {
        labels.*kLabelFields[i] = figures.labels[i];
    }
    return labels;
}

// Fills the labels the figures have no value for, as recording keeps a
// stored label that an analysis leaves empty.
void fillEmptyLabels(VideoFigures& figures, const VideoLabels& stored) {
    for (std::size_t i = 0; i < kLabelFields.size(); ++i) {
        if (figures.labels[i].empty()) {
            figures.labels[i] = stored.*kLabelFields[i];
        }
    }
}

void putDays(VideoFigures& figures, std::span<const StoredDay> days) {
    figures.days.clear();
    figures.totals = {};
    for (const StoredDay& stored : days) {
        analysis::appendDay(figures, stored.day);
    }
}

// What the store holds of one video.
struct StoredVideo {
    std::optional<VideoSummary> video;
    std::vector<StoredDay> days;
};

Result<StoredVideo> readStoredVideo(HistoryStore& store, std::string_view videoId) {
    Result<StoredVideo> stored;
    if (videoId.empty()) {
        return stored;
    }
    Result<std::optional<VideoSummary>> video = store.video(videoId);
    stored.failure = std::move(video.failure);
    stored.notice = std::move(video.notice);
    if (!stored.ok() || !video.value) {
        return stored;
    }
    stored.value.video = std::move(video.value);
    Result<std::vector<StoredDay>> days = store.days(videoId);
    stored.failure = std::move(days.failure);
    stored.notice = stored.notice ? stored.notice : std::move(days.notice);
    stored.value.days = std::move(days.value);
    return stored;
}

// Passes the stages of an analysis on to the front end's view with the
// figures of every stored day in place of the API's: the labels the API left
// empty from the store, the stored days with the fresh ones over them.
class EveryStoredDayView : public analysis::AnalysisView {
public:
    EveryStoredDayView(analysis::AnalysisView& view, HistoryStore& store, std::function<TimePoint()> clock)
        : m_view(view), m_store(store), m_clock(std::move(clock)) {}

    void resetGrid() override { m_view.resetGrid(); }

    void showVideoInfo(const VideoFigures& figures) override {
        m_stored = readStoredVideo(m_store, figures.id);
        m_shown = figures;
        if (m_stored.value.video) {
            fillEmptyLabels(m_shown, m_stored.value.video->labels);
        }
        m_view.showVideoInfo(m_shown);
    }

    void fillTrendGrid(const VideoFigures& figures) override {
        const std::vector<StoredDay> days = mergedDays(m_stored.value.days, figures.days, m_clock());
        putDays(m_shown, days);
        m_view.fillTrendGrid(m_shown);
    }

    void loadShareUrl(const Text& address) override { m_view.loadShareUrl(address); }

    void showTrendChart(const VideoFigures&) override { m_view.showTrendChart(m_shown); }

    // The figures shown, and what the store held before this analysis.
    const VideoFigures& shown() const { return m_shown; }
    const Result<StoredVideo>& stored() const { return m_stored; }

private:
    analysis::AnalysisView& m_view;
    HistoryStore& m_store;
    std::function<TimePoint()> m_clock;
    Result<StoredVideo> m_stored;
    VideoFigures m_shown;
};

TimePoint lastFetchedOf(std::span<const StoredDay> days) {
    TimePoint last{};
    for (const StoredDay& day : days) {
        last = std::max(last, day.fetchedAt);
    }
    return last;
}

// The reasons of the shown figures: why the fresh figures failed, with or
// without libcurl's words, then what the store adds.
void explain(ShownFigures& shown, const Text& more) {
    const analysis::FailureLine failure = analysis::failureLine(shown.fresh);
    shown.reason = messages::joined(failure.line, more);
    shown.detail = failure.detail;
    shown.reasonWithDetail = messages::joined(analysis::failureReason(shown.fresh), more);
}

}  // namespace

AnalysisHistory::AnalysisHistory(std::optional<std::filesystem::path> file, const HistoryOptions& options)
    : m_store(std::move(file),
              {.busyTimeout = options.busyTimeout, .clock = options.clock, .setAsideDamaged = options.setAsideDamaged}),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

AnalysisHistory::AnalysisHistory(const std::filesystem::path& file, const HistoryOptions& options)
    : AnalysisHistory(std::optional<std::filesystem::path>(file), options) {}

AnalysisHistory::AnalysisHistory(Failure refusal, const HistoryOptions& options)
    : m_store(std::move(refusal)),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

AnalysisHistory::AnalysisHistory(const StoreAddress& address, const HistoryOptions& options)
    : m_store(address,
              {.busyTimeout = options.busyTimeout, .clock = options.clock, .setAsideDamaged = options.setAsideDamaged}),
      m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

ShownFigures AnalysisHistory::run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request) {
    analysis::AnalysisView nothingShown;
    return run(analysis, request, nothingShown);
}

ShownFigures AnalysisHistory::run(analysis::Analysis& analysis, const analysis::AnalysisRequest& request,
                                  analysis::AnalysisView& view) {
    ShownFigures result;
    if (!analysis::showsEveryStoredDay(request.period)) {
        result.fresh = analysis.run(request, view);
        result.shown = result.fresh;
        const analysis::FailureLine failure = analysis::failureLine(result.fresh);
        // Without fresh figures, what the store could show instead.
        Text more;
        if (!failure.line.empty() && !result.fresh.id.empty()) {
            const Result<int> stored = m_store.dayCount(result.fresh.id);
            if (stored.value > 0) {
                more = messages::storedDaysAvailable(stored.value);
            }
            more = messages::joined(more, stored.notice.value_or(Text()));
        }
        explain(result, more);
        return result;
    }

    EveryStoredDayView storedView(view, m_store, m_clock);
    result.fresh = analysis.run(request, storedView);
    if (result.fresh.outcome.cancelled) {
        result.shown = result.fresh;
        return result;
    }
    result.shown = storedView.shown();
    const Result<StoredVideo>& stored = storedView.stored();
    const std::vector<StoredDay>& days = stored.value.days;
    Text more;
    if (result.fresh.hasFigures() || days.empty()) {
        more = messages::lineOf(stored);
    } else {
        result.storedOnly = true;
        more = messages::joined(messages::storedDaysShown(static_cast<int>(days.size()), lastFetchedOf(days)),
                                messages::lineOf(stored));
    }
    explain(result, more);
    return result;
}

Recorded AnalysisHistory::record(const VideoFigures& fresh) {
    if (!fresh.hasFigures()) {
        return {};
    }
    const Result<RecordSummary> result = m_store.record(recordOf(fresh, m_clock()));
    Text line = messages::lineOf(result);
    // A store this program may only read says so once, not at every analysis.
    if (result.failure && result.failure->kind == FailureKind::ReadOnly) {
        if (line == m_readOnlyLine) {
            line.clear();
        } else {
            m_readOnlyLine = line;
        }
    }
    return {.summary = result.value, .line = std::move(line)};
}

Result<VideoFigures> AnalysisHistory::storedFigures(std::string_view videoId) {
    Result<VideoFigures> result;
    result.value.reference = Text(videoId);
    result.value.id = Text(videoId);
    Result<StoredVideo> stored = readStoredVideo(m_store, videoId);
    result.failure = std::move(stored.failure);
    result.notice = std::move(stored.notice);
    if (stored.value.video) {
        fillEmptyLabels(result.value, stored.value.video->labels);
    }
    putDays(result.value, stored.value.days);
    return result;
}

AnalysisRecord recordOf(const VideoFigures& figures, TimePoint analysedAt) {
    return {.videoId = figures.id, .labels = labelsOf(figures), .days = figures.days, .analysedAt = analysedAt};
}

}  // namespace trevolan::history
