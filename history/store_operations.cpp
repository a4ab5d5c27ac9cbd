#include "history/store_operations.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace {

std::int64_t secondsOf(TimePoint time) {
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// A stored time; the epoch, and `inRange` false, for one out of range.
TimePoint timeOf(std::int64_t seconds, bool& inRange) {
    if (seconds < kEarliestStoredSeconds || seconds > kLatestStoredSeconds) {
        inRange = false;
        return TimePoint();
    }
    return TimePoint(std::chrono::seconds(seconds));
}

std::optional<TimePoint> optionalTime(const SqliteStatement& row, int column, bool& inRange) {
    if (row.columnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return timeOf(row.columnInt(column), inRange);
}

// The answer of a read that met a time out of range: damaged.
std::optional<Problem> checkedTimes(std::optional<Problem> problem, bool inRange) {
    if (!problem && !inRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    return problem;
}

std::optional<Text> optionalText(const SqliteStatement& row, int column) {
    if (row.columnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return row.columnText(column);
}

// A count as an integer when that gives the text back exactly, else as its text.
void bindCount(SqliteStatement& statement, const char* name, std::string_view count) {
    if (const std::optional<std::int64_t> value = exactInteger(count)) {
        statement.bind(name, *value);
    } else {
        statement.bind(name, count);
    }
}

// The date of a day row as received: `shown` when kept, else the key's own
// form: "YYYY-MM-DD" for a date number, the text for a text key.
Text dateOf(const SqliteStatement& row, int keyColumn, int shownColumn) {
    if (row.columnType(shownColumn) != SQLITE_NULL) {
        return row.columnText(shownColumn);
    }
    if (row.columnType(keyColumn) == SQLITE_INTEGER) {
        if (const auto day = analysis::dayOfDateNumber(row.columnInt(keyColumn))) {
            return analysis::formatDate(*day);
        }
    }
    return row.columnText(keyColumn);
}

// --- Recording ---

// The labels of a video; a label left empty keeps the stored one. The old day
// count comes back unchanged: this statement does not set it.
constexpr const char* kUpsertVideo =
    "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, first_analysed, "
    "last_analysed) VALUES (:video_id, :title, :author, :publish_time, :category, :music_author, :music_title, "
    ":analysed, :analysed) "
    "ON CONFLICT (video_id) DO UPDATE SET "
    "title = coalesce(nullif(excluded.title, ''), title), "
    "author = coalesce(nullif(excluded.author, ''), author), "
    "publish_time = coalesce(nullif(excluded.publish_time, ''), publish_time), "
    "category = coalesce(nullif(excluded.category, ''), category), "
    "music_author = coalesce(nullif(excluded.music_author, ''), music_author), "
    "music_title = coalesce(nullif(excluded.music_title, ''), music_title), "
    "first_analysed = coalesce(min(first_analysed, excluded.first_analysed), excluded.first_analysed), "
    "last_analysed = coalesce(max(last_analysed, excluded.last_analysed), excluded.last_analysed) "
    "RETURNING id, day_count";

// The parameter of each count column: ":plays", ":likes", …
const std::array<std::string, kDayCountColumns.size()>& countParameters() {
    static const std::array<std::string, kDayCountColumns.size()> parameters = [] {
        std::array<std::string, kDayCountColumns.size()> names;
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = ":" + std::string(kDayCountColumns[i]);
        }
        return names;
    }();
    return parameters;
}

// A day fetched again replaces the stored one.
const std::string& putDaySql() {
    static const std::string sql = "REPLACE INTO day (video, day, shown, " + dayCountList("") +
                                   ", fetched) VALUES (:video, :day, :shown, " + dayCountList(":") + ", :fetched)";
    return sql;
}

// Days are keyed by the date number of a recognisable date, and `shown` keeps
// the date as received only when it is not the key's own YYYY-MM-DD.
void bindDay(SqliteStatement& s, std::int64_t video, const analysis::Day& day, std::int64_t fetched) {
    s.bind(":video", video);
    if (const auto* calendarDay = std::get_if<analysis::CalendarDate>(&day.key)) {
        s.bind(":day", std::int64_t{analysis::dateNumber(*calendarDay)});
        if (analysis::formatDate(*calendarDay) == day.date) {
            s.bindNull(":shown");
        } else {
            s.bind(":shown", day.date);
        }
    } else {
        s.bind(":day", day.date);
        s.bindNull(":shown");
    }
    for (std::size_t i = 0; i < day.counts.size(); ++i) {
        bindCount(s, countParameters()[i].c_str(), day.counts[i].given);
    }
    s.bind(":fetched", fetched);
}

// The video row's summary of its days, which the list of videos reads.
std::optional<Problem> updateSummary(StoreConnection& store, std::int64_t video, RecordSummary& summary) {
    const auto byVideo = [video](SqliteStatement& s) { s.bind(":video", video); };
    Text firstDay;
    Text lastDay;
    Text latestPlays;
    auto problem =
        store.query("SELECT count(*) FROM day WHERE video = :video", byVideo,
                    [&](const SqliteStatement& row) { summary.daysStored = static_cast<int>(row.columnInt(0)); });
    if (!problem) {
        problem = store.query("SELECT day, shown FROM day WHERE video = :video ORDER BY day LIMIT 1", byVideo,
                              [&](const SqliteStatement& row) { firstDay = dateOf(row, 0, 1); });
    }
    if (!problem) {
        static const std::string lastDaySql = "SELECT day, shown, " + std::string(kDayCountColumns[analysis::kPlays]) +
                                              " FROM day WHERE video = :video ORDER BY day DESC LIMIT 1";
        problem = store.query(lastDaySql, byVideo, [&](const SqliteStatement& row) {
            lastDay = dateOf(row, 0, 1);
            latestPlays = row.columnText(2);
        });
    }
    if (!problem) {
        problem = store.run(
            "UPDATE video SET day_count = :day_count, first_day = :first_day, last_day = :last_day, "
            "latest_plays = :latest_plays WHERE id = :video",
            [&](SqliteStatement& s) {
                s.bind(":video", video);
                s.bind(":day_count", std::int64_t{summary.daysStored});
                s.bind(":first_day", firstDay);
                s.bind(":last_day", lastDay);
                bindCount(s, ":latest_plays", latestPlays);
            });
    }
    return problem;
}

std::optional<Problem> writeAnalysis(StoreConnection& store, const AnalysisRecord& analysis, RecordSummary& summary) {
    if (auto problem = checkWritableVersion(store)) {
        return problem;
    }
    const VideoLabels& labels = analysis.labels;
    const std::int64_t analysedAt = secondsOf(analysis.analysedAt);
    std::int64_t video = 0;
    int daysBefore = 0;
    auto problem = store.query(
        kUpsertVideo,
        [&](SqliteStatement& s) {
            s.bind(":video_id", analysis.videoId);
            s.bind(":title", labels.title);
            s.bind(":author", labels.author);
            s.bind(":publish_time", labels.publishTime);
            s.bind(":category", labels.category);
            s.bind(":music_author", labels.musicAuthor);
            s.bind(":music_title", labels.musicTitle);
            s.bind(":analysed", analysedAt);
        },
        [&](const SqliteStatement& row) {
            video = row.columnInt(0);
            daysBefore = static_cast<int>(row.columnInt(1));
        });
    for (auto day = analysis.days.begin(); !problem && day != analysis.days.end(); ++day) {
        problem = store.run(putDaySql(), [&](SqliteStatement& s) { bindDay(s, video, *day, analysedAt); });
    }
    if (!problem) {
        problem = updateSummary(store, video, summary);
    }
    if (!problem) {
        summary.recorded = true;
        summary.newDays = summary.daysStored - daysBefore;
    }
    return problem;
}

// --- Videos ---

#define TREVOLAN_VIDEO_COLUMNS                                                                                     \
    "video_id, title, author, publish_time, category, music_author, music_title, day_count, first_day, last_day, " \
    "latest_plays, first_analysed, last_analysed, watched "

// One row of TREVOLAN_VIDEO_COLUMNS.
VideoSummary videoOf(const SqliteStatement& row, bool& inRange) {
    VideoSummary video;
    video.videoId = row.columnText(0);
    video.labels = {.title = row.columnText(1),
                    .author = row.columnText(2),
                    .publishTime = row.columnText(3),
                    .category = row.columnText(4),
                    .musicAuthor = row.columnText(5),
                    .musicTitle = row.columnText(6)};
    video.daysStored = static_cast<int>(row.columnInt(7));
    video.firstDay = optionalText(row, 8);
    video.lastDay = optionalText(row, 9);
    video.latestPlays = optionalText(row, 10);
    video.firstAnalysed = optionalTime(row, 11, inRange);
    video.lastAnalysed = optionalTime(row, 12, inRange);
    video.watched = row.columnInt(13) != 0;
    return video;
}

constexpr const char* kVideo = "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video WHERE video_id = :video_id";
// The last analysed first, never analysed ones last, then by id.
constexpr const char* kVideos =
    "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video ORDER BY last_analysed DESC NULLS LAST, video_id";
constexpr const char* kWatchedVideos =
    "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video WHERE watched = 1 ORDER BY last_analysed DESC NULLS LAST, video_id";

#undef TREVOLAN_VIDEO_COLUMNS

// Runs the statements for each id in one transaction; `changed` adds up the
// rows changed by the statement at `counted`.
std::optional<Problem> changeVideos(StoreConnection& store, std::span<const Text> videoIds,
                                    std::span<const char* const> statements, std::size_t counted, int& changed) {
    std::optional<Problem> problem = store.inTransaction([&]() -> std::optional<Problem> {
        for (const Text& id : videoIds) {
            for (std::size_t i = 0; i < statements.size(); ++i) {
                if (auto failed = store.run(statements[i], [&](SqliteStatement& s) { s.bind(":video_id", id); })) {
                    return failed;
                }
                if (i == counted) {
                    changed += store.changes();
                }
            }
        }
        return std::nullopt;
    });
    if (problem) {
        changed = 0;
    }
    return problem;
}

}  // namespace

std::optional<Problem> recordAnalysis(StoreConnection& store, const AnalysisRecord& analysis, RecordSummary& summary) {
    std::optional<Problem> problem = store.inTransaction([&] { return writeAnalysis(store, analysis, summary); });
    if (problem) {
        summary = {};
    }
    return problem;
}

std::optional<Problem> readDays(StoreConnection& store, std::string_view videoId, std::vector<StoredDay>& days) {
    static const std::string sql = "SELECT d.day, d.shown, " + dayCountList("d.") +
                                   ", d.fetched FROM video AS v JOIN day AS d ON d.video = v.id "
                                   "WHERE v.video_id = :video_id ORDER BY d.day";
    constexpr int kFirstCount = 2;
    constexpr int kFetched = kFirstCount + static_cast<int>(kDayCountColumns.size());
    bool inRange = true;
    std::optional<Problem> problem = store.query(
        sql, [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) {
            std::array<Text, kDayCountColumns.size()> counts;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                counts[i] = row.columnText(kFirstCount + static_cast<int>(i));
            }
            days.push_back({.day = analysis::makeDay(dateOf(row, 0, 1), counts),
                            .fetchedAt = timeOf(row.columnInt(kFetched), inRange)});
        });
    return checkedTimes(std::move(problem), inRange);
}

std::optional<Problem> readDayCount(StoreConnection& store, std::string_view videoId, int& count) {
    return store.query(
        "SELECT day_count FROM video WHERE video_id = :video_id",
        [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { count = static_cast<int>(row.columnInt(0)); });
}

std::optional<Problem> readLastFetched(StoreConnection& store, std::string_view videoId,
                                       std::optional<TimePoint>& time) {
    bool inRange = true;
    std::optional<Problem> problem = store.query(
        "SELECT max(d.fetched) FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = :video_id",
        [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { time = optionalTime(row, 0, inRange); });
    return checkedTimes(std::move(problem), inRange);
}

std::optional<Problem> readVideo(StoreConnection& store, std::string_view videoId, std::optional<VideoSummary>& video) {
    bool inRange = true;
    std::optional<Problem> problem = store.query(
        kVideo, [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { video = videoOf(row, inRange); });
    return checkedTimes(std::move(problem), inRange);
}

std::optional<Problem> readVideos(StoreConnection& store, VideoList which, std::vector<VideoSummary>& videos) {
    bool inRange = true;
    std::optional<Problem> problem =
        store.query(which == VideoList::Watched ? kWatchedVideos : kVideos, {},
                    [&](const SqliteStatement& row) { videos.push_back(videoOf(row, inRange)); });
    return checkedTimes(std::move(problem), inRange);
}

std::optional<Problem> watchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    static constexpr std::array kStatements = {
        "INSERT INTO video (video_id, watched) VALUES (:video_id, 1) "
        "ON CONFLICT (video_id) DO UPDATE SET watched = 1 WHERE watched = 0",
    };
    return changeVideos(store, videoIds, kStatements, /*counted=*/0, changed);
}

std::optional<Problem> unwatchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    // A video that is neither watched nor analysed is not kept.
    static constexpr std::array kStatements = {
        "UPDATE video SET watched = 0 WHERE video_id = :video_id AND watched = 1",
        "DELETE FROM video WHERE video_id = :video_id AND watched = 0 AND day_count = 0 AND last_analysed IS NULL",
    };
    return changeVideos(store, videoIds, kStatements, /*counted=*/0, changed);
}

std::optional<Problem> deleteVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    // The days first, while the video row still names them; the video rows count.
    static constexpr std::array kStatements = {
        "DELETE FROM day WHERE video = (SELECT id FROM video WHERE video_id = :video_id)",
        "DELETE FROM video WHERE video_id = :video_id",
    };
    return changeVideos(store, videoIds, kStatements, /*counted=*/1, changed);
}

std::optional<Problem> checkIntegrity(StoreConnection& store, Text& answer) {
    return store.query("PRAGMA integrity_check", {}, [&](const SqliteStatement& row) {
        answer += answer.empty() ? "" : "\n";
        answer += row.columnText(0);
    });
}

std::optional<Problem> readDataVersion(StoreConnection& store, std::int64_t& version) {
    return store.query("PRAGMA data_version", {}, [&](const SqliteStatement& row) { version = row.columnInt(0); });
}

}  // namespace trevolan::history
