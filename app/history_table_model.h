#pragma once

#include <QAbstractTableModel>

#include <map>
#include <optional>
#include <vector>

#include "history/history_store.h"
#include "history/history_types.h"

namespace trevolan::app {

// The stored videos as a table, read through the GUI-free store: one row per
// video in the store's order (the last analysed first). The watched mark is
// written to the store when it is changed here. The store outlives the model.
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

    explicit HistoryTableModel(history::HistoryStore& store, QObject* parent = nullptr);

    // Reads the list of videos again, with the new (undelivered) alerts. A
    // line for the user when the store could not be read, or had something
    // to tell (a damaged file set aside).
    std::optional<text::Text> reload();

    const std::vector<history::VideoSummary>& videos() const { return m_videos; }

    // Watches the video of a row or stops watching it, in the store first; a
    // line for the user when the store refused, and the mark stays as it was.
    std::optional<text::Text> setWatched(int row, bool watched);

    // Deletes the stored figures of the videos of these rows; a line for the
    // user when the store refused, and the rows stay.
    std::optional<text::Text> deleteVideos(const std::vector<int>& rows);

    // Whether the title, the author or the id of a row holds `needle`, case
    // ignored (an empty needle is in every row).
    bool matches(int row, const QString& needle) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The watched column takes a bool through Qt::EditRole.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    QVariant shown(const history::VideoSummary& video, int column) const;
    QVariant sortKey(const history::VideoSummary& video, int column) const;

    history::HistoryStore& m_store;
    std::vector<history::VideoSummary> m_videos;
    // The texts of each video's new alerts, by video id: the tooltip of its alerts cell.
    std::map<text::Text, QString> m_alertTexts;
};

}  // namespace trevolan::app
