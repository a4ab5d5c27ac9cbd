/*
 * Turns requests about videos, their daily counts, alerts and settings into SQL on an open SQLite
 * store, and rows back into the program's types. Functions here hand StoreConnection a statement
 * with one lambda that binds the parameters and, for a query, another that takes each row; an
 * empty optional means that it worked. Recording is the longest path: the video row is upserted,
 * its days replaced, the whole stored history read back, the summary on the video row recomputed
 * from it, and alerts raised last. The lists of videos read that summary rather than the days, so
 * code that changes day rows must also run updateSummary. Outside callers name a video by its text
 * id, while the other tables refer to it by the integer id of its row.
 */
#include "history/store_operations.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace {

// floor rounds towards the past on both sides of the epoch: half a second before it gives -1,
// where a plain duration cast would give 0.
std::int64_t secondsOf(TimePoint time) {
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// A stored time; the epoch, and `inRange` false, for one out of range.
TimePoint timeOf(std::int64_t seconds, bool& inRange) {
    // Both limits are themselves accepted. The test comes before the conversion below, which
    // multiplies the number when the clock has finer ticks than seconds and could then overflow.
    if (seconds < kEarliestStoredSeconds || seconds > kLatestStoredSeconds) {
        // The flag is only lowered here and not raised again, so one flag started at true can
        // gather the result for all rows of a read.
        inRange = false;
        return TimePoint();
    }
    return TimePoint(std::chrono::seconds(seconds));
}

// NULL is a valid "no such time" and leaves `inRange` alone; a stored number has to pass the check
// in timeOf.
std::optional<TimePoint> optionalTime(const SqliteStatement& row, int column, bool& inRange) {
    if (row.columnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return timeOf(row.columnInt(column), inRange);
}

// The answer of a read that met a time out of range: damaged.
std::optional<Problem> checkedTimes(std::optional<Problem> problem, bool inRange) {
    // A problem from the query itself goes first, and the range is reported only when the query
    // succeeded. Rows read by then stay in the caller's answer, with the epoch in place of the bad
    // time, so an answer that comes with a problem should not be used.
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

std::optional<std::int64_t> optionalInt(const SqliteStatement& row, int column) {
    // SQLite types each value and not just the column, so a real or a text can turn up here. It
    // reads as no value instead of being converted to a number nobody stored.
    if (row.columnType(column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return row.columnInt(column);
}

std::optional<double> optionalReal(const SqliteStatement& row, int column) {
    // Integers are accepted too, because SQLite may keep a real without a fraction as an integer,
    // depending on the column: a mean of 12.0 can come back as 12.
    if (row.columnType(column) != SQLITE_FLOAT && row.columnType(column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return row.columnReal(column);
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
        // An integer key that dayOfDateNumber has no date for falls through to the last line and
        // is given as its digits, so the row is still read.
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
    "RETURNING id, day_count, total_plays, watched";

// The parameter of each count column: ":plays", ":likes", …
const std::array<std::string, kDayCountColumns.size()>& countParameters() {
    // Built once, on the first call, and kept for the life of the program, so the c_str() pointers
    // that bindDay passes on stay valid.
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
    // REPLACE removes the row that conflicts on a unique key and inserts a new one, so every
    // column worth keeping must be listed here. The count parameters are spelled by
    // dayCountList(":") in this text and by countParameters() when bound, and the two must agree.
    static const std::string sql = "REPLACE INTO day (video, day, shown, " + dayCountList("") +
                                   ", fetched) VALUES (:video, :day, :shown, " + dayCountList(":") + ", :fetched)";
    return sql;
}

// Days are keyed by the date number of a recognisable date, and `shown` keeps
// the date as received only when it is not the key's own YYYY-MM-DD.
void bindDay(SqliteStatement& s, std::int64_t video, const analysis::Day& day, std::int64_t fetched) {
    s.bind(":video", video);
    // Suppose "2024/03/05" was recognised as a calendar date: the key is the number of that day
    // and `shown` keeps "2024/03/05". Had it come as "2024-03-05", `shown` would be NULL and
    // dateOf would rebuild the text from the key. Both spellings share one key, so the later one
    // replaces the earlier.
    if (const auto* calendarDay = std::get_if<analysis::CalendarDate>(&day.key)) {
        s.bind(":day", std::int64_t{analysis::dateNumber(*calendarDay)});
        if (analysis::formatDate(*calendarDay) == day.date) {
            s.bindNull(":shown");
        } else {
            s.bind(":shown", day.date);
        }
    } else {
        // A date that was not recognised is its own key, as text, so there is nothing further for
        // `shown` to keep.
        s.bind(":day", day.date);
        s.bindNull(":shown");
    }
    for (std::size_t i = 0; i < day.counts.size(); ++i) {
        // Counts are matched to columns by position, so day.counts must have the order of
        // kDayCountColumns. The text as given is stored, not the number parsed from it, so that
        // reading the day back can parse the same text again.
        bindCount(s, countParameters()[i].c_str(), day.counts[i].given);
    }
    s.bind(":fetched", fetched);
}

// A video's days in date order with their plays (the other counts empty):
// what its growth and its alerts are made from.
std::optional<Problem> readPlays(StoreConnection& store, std::int64_t video, std::vector<analysis::Day>& days) {
    // The day column holds both integers and texts, and SQLite sorts integers before texts. Date
    // numbers therefore come first, in number order, and unrecognised dates follow in text order;
    // updateSummary takes the first and last day from this order.
    static const std::string sql = "SELECT day, shown, " + std::string(kDayCountColumns[analysis::kPlays]) +
                                   " FROM day WHERE video = :video ORDER BY day";
    return store.query(
        sql, [&](SqliteStatement& s) { s.bind(":video", video); },
        [&](const SqliteStatement& row) {
            std::array<Text, kDayCountColumns.size()> counts;
            counts[analysis::kPlays] = row.columnText(2);
            // Days are appended and the vector is not cleared, so the caller passes an empty one.
            // makeDay parses the date and the plays again, as it does for the days of readDays.
            days.push_back(analysis::makeDay(dateOf(row, 0, 1), counts));
        });
}

template <typename T>
void bindOptional(SqliteStatement& s, const char* name, const std::optional<T>& value) {
    if (!value) {
        // A missing figure is stored as NULL, which optionalInt, optionalReal and optionalText
        // turn back into no value when videoOf reads the row.
        s.bindNull(name);
    } else if constexpr (std::is_same_v<T, double>) {
        s.bindReal(name, *value);
    } else {
        s.bind(name, *value);
    }
}

// The video row's summary of its days and their growth, which the list of
// videos reads.
std::optional<Problem> updateSummary(StoreConnection& store, std::int64_t video, std::span<const analysis::Day> days,
                                     RecordSummary& summary) {
    // `days` must be the video's whole stored history and not just the days of one analysis, since
    // the figures below overwrite the old ones outright. The count is set before the statement
    // runs, so it is filled in even when the update fails; recordAnalysis clears it then.
    summary.daysStored = static_cast<int>(days.size());
    const analysis::Growth growth = analysis::growthOf(days);
    return store.run(
        "UPDATE video SET day_count = :day_count, first_day = :first_day, last_day = :last_day, "
        "latest_plays = :latest_plays, plays_change = :change, plays_change_percent = :percent, "
        "mean_of_last_7 = :mean, peak_day = :peak_day, peak_plays = :peak_plays, days_since_peak = :since, "
        "total_plays = :total WHERE id = :video",
        [&](SqliteStatement& s) {
            s.bind(":video", video);
            s.bind(":day_count", std::int64_t{summary.daysStored});
            // front() and back() are undefined on an empty span, so emptiness is tested before
            // each use.
            s.bind(":first_day", days.empty() ? Text() : days.front().date);
            s.bind(":last_day", days.empty() ? Text() : days.back().date);
            bindCount(s, ":latest_plays", days.empty() ? Text() : days.back().plays().given);
            bindOptional(s, ":change", growth.change);
            bindOptional(s, ":percent", growth.changePercent);
            bindOptional(s, ":mean", growth.meanOfLast7);
            bindOptional(s, ":peak_day", growth.peakDay);
            bindOptional(s, ":peak_plays", growth.peakPlays);
            bindOptional(s, ":since", growth.daysSincePeak);
            bindOptional(s, ":total", growth.totalPlays);
        });
}

// A video's rule settings by its row; a stored value this program cannot
// read keeps the default.
std::optional<Problem> readSettingsOf(StoreConnection& store, std::int64_t video, analysis::RuleSettings& settings) {
    return store.query(
        "SELECT name, value FROM rule_setting WHERE video = :video ORDER BY name",
        [&](SqliteStatement& s) { s.bind(":video", video); },
        [&](const SqliteStatement& row) {
            // Name and value are joined into the "name=value" form that writeRuleSettings split
            // apart. Each stored setting is laid over what `settings` already holds, so the caller
            // decides the starting values.
            analysis::applyRuleSetting(settings, row.columnText(0) + "=" + row.columnText(1));
        });
}

// Raises the alerts of a watched video's days, each once per video, day and
// rule: a rule that raised one for this day before raises nothing now.
std::optional<Problem> raiseAlerts(StoreConnection& store, std::int64_t video, std::span<const analysis::Day> days,
                                   std::optional<std::int64_t> totalBefore, std::int64_t raisedAt,
                                   RecordSummary& summary) {
    // Starts from the default settings, over which the video's stored ones are laid. This must run
    // after the new days are stored, with the total from before them, so that the rules can
    // compare the old total with the new days.
    analysis::RuleSettings settings;
    if (auto problem = readSettingsOf(store, video, settings)) {
        return problem;
    }
    for (const analysis::RaisedAlert& alert : analysis::evaluateRules(days, totalBefore, analysis::rulesWith(settings))) {
        auto problem = store.run(
            "INSERT INTO alert (video, day, rule, value, reference, raised) "
            "VALUES (:video, :day, :rule, :value, :reference, :raised) ON CONFLICT (video, day, rule) DO NOTHING",
            [&](SqliteStatement& s) {
                s.bind(":video", video);
                s.bind(":day", alert.day);
                s.bind(":rule", analysis::alertRuleName(alert.rule).key);
                s.bind(":value", alert.value);
                s.bindReal(":reference", alert.reference);
                s.bind(":raised", raisedAt);
            });
        if (problem) {
            return problem;
        }
        // An insert skipped by the conflict clause changes no rows, so an alert that was already
        // stored is left out of the summary. The count belongs to the latest statement and has to
        // be read before another one runs.
        if (store.changes() > 0) {
            summary.alerts.push_back(alert);
        }
    }
    return std::nullopt;
}

std::optional<Problem> writeAnalysis(StoreConnection& store, const AnalysisRecord& analysis, RecordSummary& summary) {
    // Comes before the first write, so a store that fails the check is left as it was.
    if (auto problem = checkWritableVersion(store)) {
        return problem;
    }
    const VideoLabels& labels = analysis.labels;
    const std::int64_t analysedAt = secondsOf(analysis.analysedAt);
    std::int64_t video = 0;
    int daysBefore = 0;
    // The total from before this analysis. It is taken from the upsert's returned row, because
    // updateSummary overwrites the column before raiseAlerts needs the old value; NULL in the row
    // leaves it empty.
    std::optional<std::int64_t> totalBefore;
    bool watched = false;
    // In the upsert, nullif turns an empty label into NULL and coalesce then falls back to the
    // stored one. SQLite's two-argument min and max give NULL when either side is NULL, so a video
    // that was watched but not yet analysed takes this time for both ends. With 100 and 300
    // stored, an analysis at 200 changes neither.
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
            // The integer id of the row, new or existing. The days, the summary and the alerts
            // below are all stored under it, so this query has to come first.
            video = row.columnInt(0);
            daysBefore = static_cast<int>(row.columnInt(1));
            if (row.columnType(2) != SQLITE_NULL) {
                totalBefore = row.columnInt(2);
            }
            watched = row.columnInt(3) != 0;
        });
    // The loop stops at the first day that fails, and each later step is guarded the same way. The
    // first problem is thus the one returned, and nothing more is written after it.
    for (auto day = analysis.days.begin(); !problem && day != analysis.days.end(); ++day) {
        problem = store.run(putDaySql(), [&](SqliteStatement& s) { bindDay(s, video, *day, analysedAt); });
    }
    std::vector<analysis::Day> days;
    if (!problem) {
        // Reads back all stored days, including those of earlier analyses, because growth and
        // alerts are worked out over the whole history.
        problem = readPlays(store, video, days);
    }
    if (!problem) {
        problem = updateSummary(store, video, days, summary);
    }
    if (!problem && watched) {
        problem = raiseAlerts(store, video, days, totalBefore, analysedAt, summary);
    }
    if (!problem) {
        summary.recorded = true;
        // Counts days that were not stored before, not days received. With 30 days stored, an
        // analysis of 7 days of which 5 are already there leaves 32 rows, so this gives 32 - 30 =
        // 2.
        summary.newDays = summary.daysStored - daysBefore;
    }
    return problem;
}

// --- Videos ---

#define TREVOLAN_VIDEO_COLUMNS                                                                                     \
    "video_id, title, author, publish_time, category, music_author, music_title, day_count, first_day, last_day, " \
    "latest_plays, first_analysed, last_analysed, watched, plays_change, plays_change_percent, mean_of_last_7, "   \
    "peak_day, peak_plays, days_since_peak, total_plays, "                                                         \
    "(SELECT count(*) FROM alert WHERE alert.video = video.id AND alert.delivered IS NULL) "

// One row of TREVOLAN_VIDEO_COLUMNS.
VideoSummary videoOf(const SqliteStatement& row, bool& inRange) {
    // The column numbers follow the order of the names in TREVOLAN_VIDEO_COLUMNS, with the alert
    // count last at 21. A column added in the middle of that list shifts every number after it
    // here.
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
    analysis::Growth& growth = video.growth;
    // The latest day and its plays have no growth columns of their own. They are derived again
    // from last_day and latest_plays, while the remaining growth figures are read as updateSummary
    // stored them.
    if (video.lastDay) {
        growth.latestDay = analysis::keyText(analysis::dayKeyOf(*video.lastDay));
    }
    if (video.latestPlays) {
        growth.latestPlays = analysis::countOf(*video.latestPlays).value;
    }
    growth.change = optionalInt(row, 14);
    growth.changePercent = optionalReal(row, 15);
    growth.meanOfLast7 = optionalReal(row, 16);
    growth.peakDay = optionalText(row, 17);
    growth.peakPlays = optionalInt(row, 18);
    growth.daysSincePeak = optionalInt(row, 19);
    growth.totalPlays = optionalInt(row, 20);
    // Counts alerts without a `delivered` mark, the one for the desktop channel; whether an alert
    // was posted makes no difference.
    video.newAlerts = static_cast<int>(row.columnInt(21));
    return video;
}

// The pieces are joined by the compiler into one string, so the column list has to end with a
// space before FROM.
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
    // All statements run for one id before the next id starts, in the order given, since later
    // ones may rely on what earlier ones did. Each of them names its video as :video_id.
    std::optional<Problem> problem = store.inTransaction([&]() -> std::optional<Problem> {
        for (const Text& id : videoIds) {
            for (std::size_t i = 0; i < statements.size(); ++i) {
                if (auto failed = store.run(statements[i], [&](SqliteStatement& s) { s.bind(":video_id", id); })) {
                    return failed;
                }
                // Only the statement that stands for the change itself is counted; rows removed
                // around it are not. The sum is added to the value passed in, so callers start it
                // at zero.
                if (i == counted) {
                    changed += store.changes();
                }
            }
        }
        return std::nullopt;
    });
    if (problem) {
        // A failure gives up the whole transaction, so the videos counted before it have not
        // changed either.
        changed = 0;
    }
    return problem;
}

}  // namespace

std::optional<Problem> recordAnalysis(StoreConnection& store, const AnalysisRecord& analysis, RecordSummary& summary) {
    std::optional<Problem> problem = store.inTransaction([&] { return writeAnalysis(store, analysis, summary); });
    if (problem) {
        // The summary may already hold a day count and alerts from before the failure. Clearing it
        // keeps a caller from reporting alerts that were not stored.
        summary = {};
    }
    return problem;
}

std::optional<Problem> putAlerts(StoreConnection& store, std::span<const StoredAlert> alerts, int& added) {
    added = 0;
    return store.inTransaction([&]() -> std::optional<Problem> {
        for (const StoredAlert& alert : alerts) {
            // The alert's video, day, rule and marks: what both statements name.
            const auto bindMarks = [&](SqliteStatement& s) {
                s.bind(":video_id", alert.videoId);
                s.bind(":day", alert.alert.day);
                // The rule is stored by its key, which readAlertsWhere turns back into a rule with
                // alertRuleOfKey.
                s.bind(":rule", analysis::alertRuleName(alert.alert.rule).key);
                // An absent mark is bound as NULL, which the coalesce and IS NOT NULL tests of the
                // update below depend on.
                alert.deliveredAt ? s.bind(":delivered", secondsOf(*alert.deliveredAt)) : s.bindNull(":delivered");
                alert.postedAt ? s.bind(":posted", secondsOf(*alert.postedAt)) : s.bindNull(":posted");
            };
            // The row id is looked up by the SELECT, so an alert of a video this store does not
            // hold inserts nothing and is no failure. The WHERE also lets SQLite tell ON CONFLICT
            // from the ON of a join.
            if (auto problem = store.run(
                    "INSERT INTO alert (video, day, rule, value, reference, raised, delivered, posted) "
                    "SELECT id, :day, :rule, :value, :reference, :raised, :delivered, :posted FROM video "
                    "WHERE video_id = :video_id ON CONFLICT (video, day, rule) DO NOTHING",
                    [&](SqliteStatement& s) {
                        bindMarks(s);
                        s.bind(":value", alert.alert.value);
                        s.bindReal(":reference", alert.alert.reference);
                        s.bind(":raised", secondsOf(alert.raisedAt));
                    })) {
                return problem;
            }
            // Read before the update below, which replaces the count with its own; only new alerts
            // are added up, not filled-in marks.
            added += store.changes();
            // Fills in marks that an already stored alert lacks and keeps those it has. If
            // delivered is 500 and posted is empty, incoming marks of 700 and 800 leave delivered
            // at 500 and set posted to 800. A row just inserted has the incoming marks already and
            // does not match.
            if (auto problem = store.run(
                    "UPDATE alert SET delivered = coalesce(delivered, :delivered), posted = coalesce(posted, :posted) "
                    "WHERE video = (SELECT id FROM video WHERE video_id = :video_id) AND day = :day AND rule = :rule "
                    "AND ((delivered IS NULL AND :delivered IS NOT NULL) OR (posted IS NULL AND :posted IS NOT NULL))",
                    bindMarks)) {
                return problem;
            }
        }
        return std::nullopt;
    });
}

// A video that is not stored gives no rows and no problem, the same answer as a video without
// days. Days are appended in key order.
std::optional<Problem> readDays(StoreConnection& store, std::string_view videoId, std::vector<StoredDay>& days) {
    static const std::string sql = "SELECT d.day, d.shown, " + dayCountList("d.") +
                                   ", d.fetched FROM video AS v JOIN day AS d ON d.video = v.id "
                                   "WHERE v.video_id = :video_id ORDER BY d.day";
    // Column 0 is the key, 1 the date as shown, and the counts start at 2. With five count columns
    // they would fill 2 to 6 and put the fetch time at 7.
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

// Reads the count kept on the video row, not the day table. Without such a row `count` keeps the
// value the caller gave it.
std::optional<Problem> readDayCount(StoreConnection& store, std::string_view videoId, int& count) {
    return store.query(
        "SELECT day_count FROM video WHERE video_id = :video_id",
        [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { count = static_cast<int>(row.columnInt(0)); });
}

// max() without GROUP BY gives one row even when nothing matches, and its value is then NULL.
// `time` is therefore always set by a query that succeeds, to no value for an unknown video or one
// without days.
std::optional<Problem> readLastFetched(StoreConnection& store, std::string_view videoId,
                                       std::optional<TimePoint>& time) {
    bool inRange = true;
    std::optional<Problem> problem = store.query(
        "SELECT max(d.fetched) FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = :video_id",
        [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { time = optionalTime(row, 0, inRange); });
    return checkedTimes(std::move(problem), inRange);
}

// `video` is assigned only when a row is found, so the caller passes an empty optional to
// recognise an unknown id.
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

// A video not yet stored gets a row with just its id and the watch mark, to which a later analysis
// adds labels and days. One already watched fails the WHERE of the upsert and changes no row, so
// an id given twice counts once.
std::optional<Problem> watchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    static constexpr std::array kStatements = {
        "INSERT INTO video (video_id, watched) VALUES (:video_id, 1) "
        "ON CONFLICT (video_id) DO UPDATE SET watched = 1 WHERE watched = 0",
    };
    return changeVideos(store, videoIds, kStatements, /*counted=*/0, changed);
}

// The order matters: the watch mark is cleared first because both deletes require watched = 0, and
// the settings go before the video row because they are found through it. A video with days or an
// analysis time keeps its row and its settings. The count is of marks cleared, not of rows
// deleted.
std::optional<Problem> unwatchVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    // A video that is neither watched nor analysed is not kept.
    static constexpr std::array kStatements = {
        "UPDATE video SET watched = 0 WHERE video_id = :video_id AND watched = 1",
        "DELETE FROM rule_setting WHERE video = (SELECT id FROM video WHERE video_id = :video_id AND watched = 0 "
        "AND day_count = 0 AND last_analysed IS NULL)",
        "DELETE FROM video WHERE video_id = :video_id AND watched = 0 AND day_count = 0 AND last_analysed IS NULL",
    };
    return changeVideos(store, videoIds, kStatements, /*counted=*/0, changed);
}

std::optional<Problem> deleteVideos(StoreConnection& store, std::span<const Text> videoIds, int& changed) {
    // The days, alerts and settings first, while the video row still names
    // them; the video rows count.
    static constexpr std::array kStatements = {
        "DELETE FROM day WHERE video = (SELECT id FROM video WHERE video_id = :video_id)",
        "DELETE FROM alert WHERE video = (SELECT id FROM video WHERE video_id = :video_id)",
        "DELETE FROM rule_setting WHERE video = (SELECT id FROM video WHERE video_id = :video_id)",
        "DELETE FROM video WHERE video_id = :video_id",
    };
    // The index picks the last statement, the delete on the video table. It has to move along if a
    // statement is added before it.
    return changeVideos(store, videoIds, kStatements, /*counted=*/3, changed);
}

namespace {

// The column that tells when an alert went out on a channel.
const char* channelColumn(AlertChannel channel) {
    // A column name cannot be a bound parameter, so the result is pasted into the SQL text. It is
    // one of these two fixed words and holds no outside input; a channel other than Desktop uses
    // `posted`.
    return channel == AlertChannel::Desktop ? "delivered" : "posted";
}

// Reads the alerts that `where` selects, the newest first.
std::optional<Problem> readAlertsWhere(StoreConnection& store, const std::string& where,
                                       const StoreConnection::Bind& bind,
                                       std::vector<StoredAlert>& alerts) {
    // `where` is put after WHERE without parentheses, and readAlerts passes conditions joined by
    // OR. A further AND added around it would bind to just one of them unless parentheses are
    // added too.
    bool inRange = true;
    std::optional<Problem> problem = store.query(
        "SELECT a.id, v.video_id, v.title, a.day, a.rule, a.value, a.reference, a.raised, a.delivered, a.posted "
        "FROM alert AS a JOIN video AS v ON v.id = a.video WHERE " +
            where + " ORDER BY a.raised DESC, a.day DESC, v.video_id, a.rule",
        bind, [&](const SqliteStatement& row) {
            // A rule of a newer program's is not one this one can word.
            const std::optional<analysis::AlertRule> rule = analysis::alertRuleOfKey(row.columnText(4));
            // The row is skipped without a problem, and before its times are read, so a bad time
            // in it is not reported.
            if (!rule) {
                return;
            }
            alerts.push_back({.id = row.columnInt(0),
                              .videoId = row.columnText(1),
                              .title = row.columnText(2),
                              .alert = {.rule = *rule,
                                        .day = row.columnText(3),
                                        .value = row.columnInt(5),
                                        .reference = row.columnReal(6)},
                              .raisedAt = timeOf(row.columnInt(7), inRange),
                              .deliveredAt = optionalTime(row, 8, inRange),
                              .postedAt = optionalTime(row, 9, inRange)});
        });
    return checkedTimes(std::move(problem), inRange);
}

}  // namespace

// Without a start time :since is NULL and the first condition accepts every alert. With 1000, an
// alert raised at 900 is still given while it has no delivered mark, one raised at 900 and
// delivered is left out, and one raised at 1000 is given either way.
std::optional<Problem> readAlerts(StoreConnection& store, const AlertQuery& query, std::vector<StoredAlert>& alerts) {
    return readAlertsWhere(
        store, ":since IS NULL OR a.delivered IS NULL OR a.raised >= :since",
        [&](SqliteStatement& s) {
            if (query.raisedSince) {
                s.bind(":since", secondsOf(*query.raisedSince));
            } else {
                s.bindNull(":since");
            }
        },
        alerts);
}

// The start time itself is included. An alert waits separately on each channel, so one already
// delivered on the desktop can still be pending for the other.
std::optional<Problem> readPendingAlerts(StoreConnection& store, AlertChannel channel, TimePoint raisedSince,
                                         std::vector<StoredAlert>& alerts) {
    return readAlertsWhere(
        store, std::string("a.") + channelColumn(channel) + " IS NULL AND a.raised >= :since",
        [&](SqliteStatement& s) { s.bind(":since", secondsOf(raisedSince)); }, alerts);
}

std::optional<Problem> markAlertsDelivered(StoreConnection& store, std::span<const std::int64_t> ids, TimePoint at,
                                           AlertChannel channel, int& changed) {
    const std::string column = channelColumn(channel);
    // The IS NULL test keeps the first mark: a second call, or an id given twice, neither moves
    // the time nor counts again.
    const std::string sql = "UPDATE alert SET " + column + " = :at WHERE id = :id AND " + column + " IS NULL";
    std::optional<Problem> problem = store.inTransaction([&]() -> std::optional<Problem> {
        for (const std::int64_t id : ids) {
            if (auto failed = store.run(sql, [&](SqliteStatement& s) {
                    s.bind(":id", id);
                    s.bind(":at", secondsOf(at));
                })) {
                return failed;
            }
            changed += store.changes();
        }
        return std::nullopt;
    });
    if (problem) {
        changed = 0;
    }
    return problem;
}

std::optional<Problem> readRuleSettings(StoreConnection& store, std::string_view videoId,
                                        analysis::RuleSettings& settings) {
    std::optional<std::int64_t> video;
    auto problem = store.query(
        "SELECT id FROM video WHERE video_id = :video_id", [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
        [&](const SqliteStatement& row) { video = row.columnInt(0); });
    // For an unknown video the settings stay as the caller passed them, and that is not a problem.
    if (!problem && video) {
        problem = readSettingsOf(store, *video, settings);
    }
    return problem;
}

std::optional<Problem> writeRuleSettings(StoreConnection& store, std::string_view videoId,
                                         const analysis::RuleSettings& settings, bool& found) {
    // The lookup, the delete and the inserts share one transaction, so a failure among the inserts
    // does not leave the video with half of its settings.
    return store.inTransaction([&]() -> std::optional<Problem> {
        std::optional<std::int64_t> video;
        if (auto problem = store.query(
                "SELECT id FROM video WHERE video_id = :video_id",
                [&](SqliteStatement& s) { s.bind(":video_id", videoId); },
                [&](const SqliteStatement& row) { video = row.columnInt(0); })) {
            return problem;
        }
        found = video.has_value();
        // An unknown video ends the transaction without a write and without a problem; `found` is
        // the only sign of it.
        if (!video) {
            return std::nullopt;
        }
        // The old settings are all removed first, so one that is missing from the new texts does
        // not linger.
        if (auto problem = store.run("DELETE FROM rule_setting WHERE video = :video",
                                     [&](SqliteStatement& s) { s.bind(":video", *video); })) {
            return problem;
        }
        for (const Text& setting : analysis::ruleSettingTexts(settings)) {
            // The split is at the first '=', so a text "a=b=c" would give the name "a" and the
            // value "b=c". Each text must contain one.
            const std::size_t equals = setting.find('=');
            if (auto problem = store.run(
                    "INSERT INTO rule_setting (video, name, value) VALUES (:video, :name, :value)",
                    [&](SqliteStatement& s) {
                        s.bind(":video", *video);
                        s.bind(":name", std::string_view(setting).substr(0, equals));
                        s.bind(":value", std::string_view(setting).substr(equals + 1));
                    })) {
                return problem;
            }
        }
        return std::nullopt;
    });
}

// `value` is untouched when the name has no row, so pass in an empty optional to tell an unset
// name from one set to empty text.
std::optional<Problem> readSetting(StoreConnection& store, std::string_view name, std::optional<Text>& value) {
    return store.query(
        "SELECT value FROM setting WHERE name = :name", [&](SqliteStatement& s) { s.bind(":name", name); },
        [&](const SqliteStatement& row) { value = row.columnText(0); });
}

std::optional<Problem> writeSetting(StoreConnection& store, std::string_view name, const std::optional<Text>& value) {
    return store.inTransaction([&]() -> std::optional<Problem> {
        // No value removes the row, which readSetting then finds as not set; removing a name that
        // is not there also succeeds.
        if (!value) {
            return store.run("DELETE FROM setting WHERE name = :name",
                             [&](SqliteStatement& s) { s.bind(":name", name); });
        }
        return store.run("REPLACE INTO setting (name, value) VALUES (:name, :value)", [&](SqliteStatement& s) {
            s.bind(":name", name);
            s.bind(":value", *value);
        });
    });
}

std::optional<Problem> refreshGrowth(StoreConnection& store) {
    // The ids are collected before anything is updated, so the query on the video table has
    // finished when updateSummary starts to change that table. No transaction is opened here:
    // unless the caller holds one, videos refreshed before a failure stay refreshed.
    std::vector<std::int64_t> videos;
    if (auto problem = store.query("SELECT id FROM video WHERE day_count > 0", {},
                                   [&](const SqliteStatement& row) { videos.push_back(row.columnInt(0)); })) {
        return problem;
    }
    for (const std::int64_t video : videos) {
        // A new vector for each video, because readPlays appends and would otherwise mix in the
        // days of the one before.
        std::vector<analysis::Day> days;
        RecordSummary summary;
        if (auto problem = readPlays(store, video, days)) {
            return problem;
        }
        if (auto problem = updateSummary(store, video, days, summary)) {
            return problem;
        }
    }
    return std::nullopt;
}

// A damaged database can still give no problem here, since the findings are ordinary rows: SQLite
// answers with the single row "ok" or with one row per finding. The caller has to read `answer`,
// which should be empty at the start as lines are added to it.
std::optional<Problem> checkIntegrity(StoreConnection& store, Text& answer) {
    return store.query("PRAGMA integrity_check", {}, [&](const SqliteStatement& row) {
        answer += answer.empty() ? "" : "\n";
        answer += row.columnText(0);
    });
}

// The number tells whether another connection has changed the database since the last read. It
// means something only when compared with an earlier one from the same connection, and this
// connection's own commits do not move it.
std::optional<Problem> readDataVersion(StoreConnection& store, std::int64_t& version) {
    return store.query("PRAGMA data_version", {}, [&](const SqliteStatement& row) { version = row.columnInt(0); });
}

}  // namespace trevolan::history
