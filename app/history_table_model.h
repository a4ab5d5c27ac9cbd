#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "history/history_types.h"

namespace trevolan::app {

// The stored videos as a table, as the store listed them: one row per video
// in the store's order (the last analysed first). The window reads and
// changes the store; the model shows what it was given.
class HistoryTableModel : public QAbstractTableModel {
public:
    enum Column : int {
        kTitle,
        kAuthor,
        kVideoId,
        kDaysStored,
        kFirstDay,
        kLastDay,
        kLastAnalysed,
        kLatestPlays,
        // The growth figures after the latest day and its plays, in the order
        // of analysis::kGrowthFigures.
        kChange,
        kChangePercent,
        kMeanOfLast7,
        kPeakDay,
        kPeakPlays,
        kDaysSincePeak,
        kTotalPlays,
        kAlerts,  // the number of the last 7 days' alerts, their texts in the tooltip
        kWatched,
        kColumnCount
    };
    // What views sort by: numbers for counts and times, texts that sort as
    // dates for days, the shown text for the rest.
    static constexpr int kSortRole = Qt::UserRole;

    explicit HistoryTableModel(QObject* parent = nullptr);

    // The list of videos anew, with the alerts of the last days and those of
    // them not shown on the desktop yet, which are marked "●".
    void setVideos(std::vector<history::VideoSummary> videos, const std::vector<history::StoredAlert>& alerts,
                   const std::set<std::int64_t>& undelivered);

    const std::vector<history::VideoSummary>& videos() const { return m_videos; }

    // The watched mark of a video, once the store has it.
    void setWatched(const text::Text& videoId, bool watched);

    // Takes out the rows of videos the store deleted.
    void removeVideos(const std::set<text::Text>& videoIds);

    // Whether the title, the author or the id of a row holds `needle`, case
    // ignored (an empty needle is in every row).
    bool matches(int row, const QString& needle) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant shown(const history::VideoSummary& video, int column) const;
    QVariant sortKey(const history::VideoSummary& video, int column) const;

    // A video's alerts: how many, how many of them not delivered, and their
    // texts, the tooltip of its alerts cell.
    struct Alerts {
        int count = 0;
        int undelivered = 0;
        QString texts;
    };

    std::vector<history::VideoSummary> m_videos;
    std::map<text::Text, Alerts> m_alerts;  // by video id
};

}  // namespace trevolan::app
