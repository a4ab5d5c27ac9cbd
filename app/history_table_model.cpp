#include "app/history_table_model.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <chrono>
#include <iterator>
#include <limits>
#include <utility>
#include <variant>

#include "analysis/alert_rules.h"
#include "analysis/dates.h"
#include "analysis/growth.h"
#include "app/browser/utf8_qstring.h"
#include "app/plain_tooltip.h"
#include "text/number_text.h"

namespace trevolan::app {
namespace {

using browser::fromUtf8;
using history::Text;

constexpr std::array<const char*, HistoryTableModel::kColumnCount> kHeaders = {
    "标题", "作者", "视频id", "天数", "首日", "最新日", "最近分析", "最新播放", "", "", "", "", "", "", "", "提醒", "★"};

// The growth figure a column shows, for the growth columns.
std::optional<analysis::GrowthFigure> growthFigureOf(int column) {
    if (column < HistoryTableModel::kChange || column > HistoryTableModel::kTotalPlays) {
        return std::nullopt;
    }
    return static_cast<analysis::GrowthFigure>(static_cast<int>(analysis::GrowthFigure::Change) + column -
                                               HistoryTableModel::kChange);
}

const analysis::GrowthDefinition& definitionOf(analysis::GrowthFigure figure) {
    return analysis::kGrowthFigures[static_cast<std::size_t>(figure)];
}

static_assert(HistoryTableModel::kTotalPlays - HistoryTableModel::kChange ==
                  static_cast<int>(analysis::GrowthFigure::TotalPlays) - static_cast<int>(analysis::GrowthFigure::Change),
              "one column per growth figure from the change on");

// A stored day's text sorts as its date where it is one, after every date otherwise.
QString dayKey(const std::optional<Text>& day) {
    if (!day) {
        return {};
    }
    if (const auto calendarDay = analysis::parseDate(*day)) {
        return QStringLiteral("0") + QString::number(analysis::dateNumber(*calendarDay));
    }
    return QStringLiteral("1") + fromUtf8(*day);
}

qint64 millisecondsOf(const std::optional<history::TimePoint>& time) {
    if (!time) {
        return -1;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
}

}  // namespace

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::setVideos(std::vector<history::VideoSummary> videos,
                                  const std::vector<history::StoredAlert>& alerts,
                                  const std::set<std::int64_t>& undelivered) {
    beginResetModel();
    m_videos = std::move(videos);
    m_alerts.clear();
    for (const history::StoredAlert& stored : alerts) {
        const analysis::AlertText text = analysis::alertText(stored.title, stored.videoId, stored.alert);
        const bool waiting = undelivered.contains(stored.id);
        Alerts& video = m_alerts[stored.videoId];
        ++video.count;
        video.undelivered += waiting ? 1 : 0;
        video.texts += (video.texts.isEmpty() ? QString() : QStringLiteral("\n")) +
                       QString::fromUtf8(waiting ? "● " : "") + fromUtf8(text.title) + QString::fromUtf8("：") +
                       fromUtf8(text.body);
    }
    endResetModel();
}

void HistoryTableModel::setWatched(const Text& videoId, bool watched) {
    for (std::size_t row = 0; row < m_videos.size(); ++row) {
        if (m_videos[row].videoId == videoId) {
            m_videos[row].watched = watched;
            const int shown = static_cast<int>(row);
            emit dataChanged(index(shown, kWatched), index(shown, kWatched));
        }
    }
}

void HistoryTableModel::removeVideos(const std::set<Text>& videoIds) {
    // From the last row up, so that the rows still to go keep their numbers.
    for (auto row = static_cast<int>(m_videos.size()) - 1; row >= 0; --row) {
        if (videoIds.contains(m_videos[static_cast<std::size_t>(row)].videoId)) {
            beginRemoveRows({}, row, row);
            m_videos.erase(m_videos.begin() + row);
            endRemoveRows();
        }
    }
}

bool HistoryTableModel::matches(int row, const QString& needle) const {
    if (needle.isEmpty()) {
        return true;
    }
    const history::VideoSummary& video = m_videos[static_cast<std::size_t>(row)];
    for (const Text* text : {&video.labels.title, &video.labels.author, &video.videoId}) {
        if (fromUtf8(*text).contains(needle, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_videos.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) {
        return {};
    }
    const history::VideoSummary& video = m_videos[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return shown(video, index.column());
    case kSortRole:
        return sortKey(video, index.column());
    case Qt::ToolTipRole:
        switch (index.column()) {
        case kTitle:
            return plainToolTip(fromUtf8(video.labels.title));
        case kWatched:
            return QString::fromUtf8(video.watched ? "已监控，每天刷新；点击取消监控" : "点击加入监控，每天刷新");
        case kAlerts: {
            const auto alerts = m_alerts.find(video.videoId);
            return alerts != m_alerts.end() ? plainToolTip(alerts->second.texts) : QVariant();
        }
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case kDaysStored:
        case kLatestPlays:
        case kChange:
        case kChangePercent:
        case kMeanOfLast7:
        case kPeakPlays:
        case kDaysSincePeak:
        case kTotalPlays:
        case kAlerts:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case kWatched:
            return QVariant::fromValue(Qt::AlignCenter);
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant HistoryTableModel::shown(const history::VideoSummary& video, int column) const {
    switch (column) {
    case kTitle:
        return fromUtf8(video.labels.title);
    case kAuthor:
        return fromUtf8(video.labels.author);
    case kVideoId:
        return fromUtf8(video.videoId);
    case kDaysStored:
        return video.daysStored;
    case kFirstDay:
        return fromUtf8(video.firstDay.value_or(""));
    case kLastDay:
        return fromUtf8(video.lastDay.value_or(""));
    case kLastAnalysed:
        if (!video.lastAnalysed) {
            return QString();
        }
        return QDateTime::fromMSecsSinceEpoch(millisecondsOf(video.lastAnalysed))
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    case kLatestPlays:
        return fromUtf8(video.latestPlays.value_or(""));
    case kAlerts: {
        const auto alerts = m_alerts.find(video.videoId);
        if (alerts == m_alerts.end()) {
            return QString();
        }
        return QString::fromUtf8(alerts->second.undelivered > 0 ? "● " : "") + QString::number(alerts->second.count);
    }
    case kWatched:
        return QString::fromUtf8(video.watched ? "★" : "☆");
    default:
        if (const auto figure = growthFigureOf(column)) {
            return fromUtf8(analysis::growthText(analysis::growthValue(video.growth, *figure)));
        }
        return {};
    }
}

QVariant HistoryTableModel::sortKey(const history::VideoSummary& video, int column) const {
    switch (column) {
    case kFirstDay:
        return dayKey(video.firstDay);
    case kLastDay:
        return dayKey(video.lastDay);
    case kLastAnalysed:
        return millisecondsOf(video.lastAnalysed);
    case kLatestPlays:
        return video.latestPlays ? text::textToNumber(*video.latestPlays) : -1.0;
    case kWatched:
        return video.watched ? 1 : 0;
    case kAlerts: {
        // The videos with undelivered alerts first, then by how many.
        const auto alerts = m_alerts.find(video.videoId);
        return alerts == m_alerts.end()
                   ? qint64{0}
                   : qint64{alerts->second.undelivered} * std::numeric_limits<int>::max() + alerts->second.count;
    }
    case kPeakDay:
        return dayKey(video.growth.peakDay);
    default:
        if (const auto figure = growthFigureOf(column)) {
            // Numbers as numbers; a figure the days do not give below every number.
            const analysis::GrowthValue value = analysis::growthValue(video.growth, *figure);
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                return static_cast<double>(*number);
            }
            if (const auto* fraction = std::get_if<double>(&value)) {
                return *fraction;
            }
            return -std::numeric_limits<double>::infinity();
        }
        return shown(video, column);
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::ToolTipRole && section == kWatched) {
        return QString::fromUtf8("监控：每日刷新（trevolan-cli refresh）时分析的视频。点击星标加入或取消");
    }
    if (role == Qt::ToolTipRole && section == kAlerts) {
        return QString::fromUtf8(
            "监控的视频近 7 天的提醒（激增、里程碑、停滞、新高）；● 表示其中有尚未在桌面显示的。指向数字看提醒内容");
    }
    const std::optional<analysis::GrowthFigure> figure = growthFigureOf(section);
    if (role == Qt::ToolTipRole && figure) {
        return fromUtf8(Text(definitionOf(*figure).computed));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    return figure ? fromUtf8(Text(definitionOf(*figure).header))
                  : QString::fromUtf8(kHeaders[static_cast<std::size_t>(section)]);
}

}  // namespace trevolan::app
