#include "history/stored_reads.h"

#include <algorithm>
#include <array>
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

TimePoint lastFetchedOf(std::span<const StoredDay> days) {
    TimePoint last{};
    for (const StoredDay& day : days) {
        last = std::max(last, day.fetchedAt);
    }
    return last;
}

// Passes the stages of an analysis on to the front end's view with the
// figures of every stored day in place of the API's: the labels the API left
// empty from the store, the stored days with the fresh ones over them. The
// store is read once the video is known, before its labels show.
class EveryStoredDayView : public analysis::AnalysisView {
public:
    EveryStoredDayView(analysis::AnalysisView& view, const StoredReads& reads, const std::function<TimePoint()>& clock)
        : m_view(view), m_reads(reads), m_clock(clock) {}

    void resetGrid() override { m_view.resetGrid(); }

    void showVideoInfo(const VideoFigures& figures) override {
        m_stored = figures.id.empty() ? Result<VideoWithDays>{} : m_reads.video(figures.id);
        m_shown = figures;
        if (m_stored.value.video) {
            fillEmptyLabels(m_shown, m_stored.value.video->labels);
        }
        m_view.showVideoInfo(m_shown);
    }

    void fillTrendGrid(const VideoFigures& figures) override {
        putStoredDays(m_shown, mergedDays(m_stored.value.days, figures.days, m_clock()));
        m_view.fillTrendGrid(m_shown);
    }

    void loadShareUrl(const Text& address) override { m_view.loadShareUrl(address); }

    void showTrendChart(const VideoFigures&) override { m_view.showTrendChart(m_shown); }

    const VideoFigures& shown() const { return m_shown; }
    const Result<VideoWithDays>& stored() const { return m_stored; }

private:
    analysis::AnalysisView& m_view;
    const StoredReads& m_reads;
    const std::function<TimePoint()>& m_clock;
    Result<VideoWithDays> m_stored;
    VideoFigures m_shown;
};

// The reasons of the shown figures: why the fresh figures failed, with or
// without libcurl's words, then what the store adds.
void explain(ShownFigures& shown, const Text& more) {
    const analysis::FailureLine failure = analysis::failureLine(shown.fresh);
    shown.reason = messages::joined(failure.line, more);
    shown.detail = failure.detail;
    shown.reasonWithDetail = messages::joined(analysis::failureReason(shown.fresh), more);
}

}  // namespace

VideoLabels labelsOf(const VideoFigures& figures) {
    VideoLabels labels;
    for (std::size_t i = 0; i < kLabelFields.size(); ++i) {
        labels.*kLabelFields[i] = figures.labels[i];
    }
    return labels;
}

void fillEmptyLabels(VideoFigures& figures, const VideoLabels& stored) {
    for (std::size_t i = 0; i < kLabelFields.size(); ++i) {
        if (figures.labels[i].empty()) {
            figures.labels[i] = stored.*kLabelFields[i];
        }
    }
}

void putStoredDays(VideoFigures& figures, std::span<const StoredDay> days) {
    figures.days.clear();
    figures.totals = {};
    for (const StoredDay& stored : days) {
        analysis::appendDay(figures, stored.day);
    }
}

Result<VideoWithDays> readVideoWithDays(HistoryStore& store, std::string_view videoId) {
    Result<VideoWithDays> stored;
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

StoredReads readsOf(HistoryStore& store) {
    return {.dayCount = [&store](const Text& videoId) { return store.dayCount(videoId); },
            .video = [&store](const Text& videoId) { return readVideoWithDays(store, videoId); }};
}

ShownFigures runWithStoredReads(analysis::Analysis& analysis, const analysis::AnalysisRequest& request,
                                analysis::AnalysisView& view, const StoredReads& reads,
                                const std::function<TimePoint()>& clock) {
    ShownFigures result;
    if (!analysis::showsEveryStoredDay(request.period)) {
        result.fresh = analysis.run(request, view);
        result.shown = result.fresh;
        // Without fresh figures, what the store could show instead.
        Text more;
        if (!analysis::failureLine(result.fresh).line.empty() && !result.fresh.id.empty()) {
            const Result<int> stored = reads.dayCount(result.fresh.id);
            if (stored.value > 0) {
                more = messages::storedDaysAvailable(stored.value);
            }
            more = messages::joined(more, stored.notice.value_or(Text()));
        }
        explain(result, more);
        return result;
    }

    EveryStoredDayView storedView(view, reads, clock);
    result.fresh = analysis.run(request, storedView);
    if (result.fresh.outcome.cancelled) {
        result.shown = result.fresh;
        return result;
    }
    result.shown = storedView.shown();
    const Result<VideoWithDays>& stored = storedView.stored();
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

}  // namespace trevolan::history
