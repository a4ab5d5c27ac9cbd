#pragma once

#include <QAbstractTableModel>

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
        kAlerts,  // the number of new alerts, their texts in the tooltip
        kWatched,
        kColumnCount
    };
    // What views sort by: numbers for counts and times, texts that sort as
    // dates for days, the shown text for the rest.
    static constexpr int kSortRole = Qt::UserRole;

    explicit HistoryTableModel(QObject* parent = nullptr);

    // The list of videos anew, with the new (undelivered) alerts.
    void setVideos(std::vector<history::VideoSummary> videos, const std::vector<history::StoredAlert>& alerts);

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

    std::vector<history::VideoSummary> m_videos;
    // The texts of each video's new alerts, by video id: the tooltip of its alerts cell.
    std::map<text::Text, QString> m_alertTexts;
};

}  // namespace trevolan::app
