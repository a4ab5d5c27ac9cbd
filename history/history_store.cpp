/*
 * Records analysed videos with their days, alerts, desktop marks and settings in SQLite or
 * PostgreSQL, and reads them back. An operation that needs the database hands a lambda to run(),
 * which passes it to the session; the session supplies the StoreDriver that executes the SQL.
 * Recording is one transaction: upsert the video row, put the fetched days, read back the stored
 * ones, rewrite the summary from them, then raise alerts if the video is watched. SQL texts and
 * the code around them agree by position, columns with row indexes and placeholders with the order
 * of SqlParams calls, so both sides change together.
 */
#include "history/history_store.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/store_session.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace fs = std::filesystem;
using messages::Purpose;

// Every operation is written here once, for both databases: its SQL (the same
// text for SQLite and PostgreSQL, with $1, $2, … parameters) beside the code
// that runs it. What the two say differently is the driver's Dialect; what
// only one can do (opening, the team's refresh turn) is its StoreSession's.

namespace {

// Who is fetching: the login name and the machine's name, "user@host".
Text userAtHost() {
    // The strings that getpwuid_r finds lie inside `buffer`, so the name is copied into `user`
    // while the buffer still lives. A zero return alone is not enough: an account without an entry
    // also returns zero and leaves `found` null.
    std::string user;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user = found->pw_name;
    } else {
        // An account without a readable entry still gets a stable name: uid 1000 on the machine
        // "studio" becomes "uid1000@studio".
        user = "uid" + std::to_string(geteuid());
    }
    std::array<char, 256> host{};
    // The last byte is held back from gethostname because a name cut to fit may come without its
    // terminating zero; the zero-filled array then ends the text. A failed call empties the name,
    // which gives "localhost" below.
    if (gethostname(host.data(), host.size() - 1) != 0) {
        host[0] = '\0';
    }
    return user + "@" + (host[0] != '\0' ? std::string(host.data()) : std::string("localhost"));
}

// The count columns of the day table, "plays, likes, …", and the columns that
// keep a count's text where it is not the plain decimal of its integer,
// "plays_text, …", with `prefix` before each.
std::string countColumns(std::string_view prefix) {
    return dayCountList(prefix);
}
// The separator goes before each name but the first, so the list can be set between other columns
// without a stray comma. The order is that of kDayCountColumns, the same as the integer columns,
// which lets a reader find a count's text at a fixed distance from its integer.
std::string countTextColumns(std::string_view prefix) {
    std::string list;
    for (const std::string_view column : kDayCountColumns) {
        list += list.empty() ? "" : ", ";
        list += prefix;
        list += column;
        list += "_text";
    }
    return list;
}

// A count as the store keeps it: its integer, and its text only where the
// integer does not give it back ("007", "1.5万", a number past 64 bits).
void addCount(SqlParams& params, std::string_view given, bool integerColumn) {
    // Binds one parameter for each call, so a count takes two calls, one per column. "12" gives
    // the integer 12 and a NULL text; "007" gives its integer and the text "007". Where countOf
    // finds no integer, the integer column is NULL and the text alone carries the count.
    const analysis::Count count = analysis::countOf(given);
    if (integerColumn) {
        params.optionalInteger(count.value);
    } else {
        params.optionalText(exactInteger(given) ? std::nullopt : std::optional<std::string_view>(given));
    }
}

// A count read back from its integer and text columns.
Text countOf(const SqlRow& row, int integerColumn, int textColumn) {
    // The text is looked at first because it is there just when the integer would lose something:
    // a count stored as "007" has to come back as "007", not "7". With both columns NULL the count
    // reads as an empty text.
    if (!row.isNull(textColumn)) {
        return row.text(textColumn);
    }
    return row.isNull(integerColumn) ? Text() : std::to_string(row.integer(integerColumn));
}

// A day's key and received date: its calendar day, or kUndatedDay and its
// text; `shown` keeps the date as received only when it is not the day's
// own YYYY-MM-DD.
void addDayKey(SqlParams& params, const analysis::Day& day) {
    // Both branches bind exactly three parameters, for day, day_text and shown, so the
    // placeholders after them keep their places. A calendar day gets an empty day_text and not
    // NULL: the three key columns decide the upsert's conflict, and NULLs do not conflict with
    // each other in a unique key, so a day fetched again would become a second row.
    if (const auto* calendarDay = std::get_if<analysis::CalendarDate>(&day.key)) {
        params.date(calendarDay->time_since_epoch().count()).text("");
        params.optionalText(analysis::formatDate(*calendarDay) != day.date ? std::optional<std::string_view>(day.date)
                                                                          : std::nullopt);
    } else {
        // Undated days share one value in the day column, so their received text in day_text is
        // what keeps their keys apart. It is already the date as received, which leaves nothing
        // for shown to add.
        params.date(kUndatedDay).text(day.date).null(SqlType::Utf8);
    }
}

// The date of a day row as received, from its day, day_text and shown columns.
Text dateOf(const SqlRow& row, int dayColumn) {
    // The query has to select day, day_text and shown side by side, as the text columns are found
    // at dayColumn + 1 and + 2. The shown form wins where there is one, then the text of an
    // undated day, and last the date made from the day number, counted from 1970-01-01: 31 gives
    // "1970-02-01".
    const std::optional<std::int64_t> day = row.date(dayColumn);
    if (!row.isNull(dayColumn + 2)) {
        return row.text(dayColumn + 2);
    }
    if (!day || *day == kUndatedDay) {
        return row.text(dayColumn + 1);
    }
    return analysis::formatDate(analysis::CalendarDate(std::chrono::days(*day)));
}

// The answer of a read that met a time out of range: damaged.
std::optional<Problem> checkedTimes(std::optional<Problem> problem, bool inRange) {
    // A problem the query itself reported is kept, since it is the earlier cause. The flag is
    // shared by the rows of a read, so a single time out of range fails the whole answer instead
    // of dropping one row.
    if (!problem && !inRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    return problem;
}

// --- Recording ---

// The labels of a video; a label left empty keeps the stored one. The row
// stays locked until the transaction ends, so that another program recording
// the video waits and the summary counts every day.
constexpr const char* kUpsertVideo =
    "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, first_analysed, "
    "last_analysed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) "
    "ON CONFLICT (video_id) DO UPDATE SET "
    "title = coalesce(nullif(excluded.title, ''), video.title), "
    "author = coalesce(nullif(excluded.author, ''), video.author), "
    "publish_time = coalesce(nullif(excluded.publish_time, ''), video.publish_time), "
    "category = coalesce(nullif(excluded.category, ''), video.category), "
    "music_author = coalesce(nullif(excluded.music_author, ''), video.music_author), "
    "music_title = coalesce(nullif(excluded.music_title, ''), video.music_title), "
    "first_analysed = CASE WHEN video.first_analysed IS NULL OR excluded.first_analysed < video.first_analysed "
    "THEN excluded.first_analysed ELSE video.first_analysed END, "
    "last_analysed = CASE WHEN video.last_analysed IS NULL OR excluded.last_analysed > video.last_analysed "
    "THEN excluded.last_analysed ELSE video.last_analysed END "
    "RETURNING id, day_count, total_plays, watched";

// The day columns in the order putDaysSql's rows give them.
constexpr int kDayColumns = 4 + 2 * static_cast<int>(kDayCountColumns.size()) + 2;

// The statement that puts `count` days: their parameters' places, never their values.
std::string makePutDaysSql(std::size_t count, const Dialect& dialect) {
    // The column list here, the parameters bound in putDays and kDayColumns describe the same row.
    // A column added to one of them has to be added to the others at the same place, or values
    // land in the wrong columns.
    std::string sql = "INSERT INTO day (video, day, day_text, shown, " + countColumns("") + ", " +
                      countTextColumns("") + ", fetched_at, fetched_by) VALUES ";
    for (std::size_t day = 0; day < count; ++day) {
        sql += day == 0 ? "(" : ", (";
        for (int column = 1; column <= kDayColumns; ++column) {
            // Placeholders are numbered on through the rows. If there were five metrics,
            // kDayColumns would be 4 + 2 * 5 + 2 = 16: the first day takes $1 to $16, and the
            // second begins with 1 * 16 + 1, that is $17.
            sql += (column == 1 ? "$" : ", $") + std::to_string(static_cast<int>(day) * kDayColumns + column);
        }
        sql += ")";
    }
    sql += " ON CONFLICT (video, day, day_text) DO UPDATE SET shown = excluded.shown";
    // The integer and the text of a count are replaced together, also when the new text is NULL.
    // If the old text stayed, countOf would prefer it and go on showing the former count after a
    // newer fetch.
    for (const std::string_view column : kDayCountColumns) {
        sql += ", " + std::string(column) + " = excluded." + std::string(column);
        sql += ", " + std::string(column) + "_text = excluded." + std::string(column) + "_text";
    }
    // The dialect's ending is joined on directly after the last assignment, so it has to bring its
    // own leading space and form a valid end of the upsert.
    return sql + ", fetched_at = excluded.fetched_at, fetched_by = excluded.fetched_by" +
           std::string(dialect.laterFetchWins);
}

// The same, made once per size and dialect in each thread.
const std::string& putDaysSql(std::size_t count, const Dialect& dialect) {
    // The key holds the dialect's address, so a Dialect must stay where it is for as long as
    // threads use it. An empty string means not made yet. The returned reference stays good when
    // further sizes are added, because std::map does not move its elements, and a map per thread
    // needs no lock.
    thread_local std::map<std::pair<const Dialect*, std::size_t>, std::string> made;
    std::string& sql = made[{&dialect, count}];
    if (sql.empty()) {
        sql = makePutDaysSql(count, dialect);
    }
    return sql;
}

// The days to put, the last of several with one key (one statement may not
// change a row twice), in the order received.
std::vector<const analysis::Day*> lastOfEachKey(std::span<const analysis::Day> days) {
    // The first pass leaves the highest index for each key, the second keeps the days standing at
    // those indexes. Keys A, B, A give A = 2 and B = 1, so the result is B, then the second A. The
    // pointers lead into the caller's span, which has to outlive them.
    std::map<analysis::DayKey, std::size_t> last;
    for (std::size_t i = 0; i < days.size(); ++i) {
        last[days[i].key] = i;
    }
    std::vector<const analysis::Day*> kept;
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (last[days[i].key] == i) {
            kept.push_back(&days[i]);
        }
    }
    return kept;
}

}  // namespace

// Puts the days in batches, so a statement never holds more rows than the dialect's
// daysPerStatement: with 100 per statement, 250 days go as 100, 100 and 50. That number must be at
// least 1, or the loop would not advance. No days means no statement. A failure in a later batch
// leaves the earlier ones put, which is why callers wrap this in a transaction. `video` is the
// row's id, not the video_id text.
std::optional<Problem> putDays(StoreDriver& driver, std::int64_t video, std::span<const analysis::Day> days,
                               TimePoint fetchedAt, std::string_view fetchedBy) {
    const std::vector<const analysis::Day*> put = lastOfEachKey(days);
    const std::size_t batch = driver.dialect().daysPerStatement;
    for (std::size_t first = 0; first < put.size(); first += batch) {
        const std::size_t count = std::min(batch, put.size() - first);
        SqlParams params;
        for (std::size_t i = first; i < first + count; ++i) {
            const analysis::Day& day = *put[i];
            // The calls follow the column list of makePutDaysSql: the video, three parameters for
            // the day's key, the integers of the counts, then their texts, then the time and the
            // person. The counts are walked twice because the integer columns stand together
            // before the text columns.
            params.integer(video);
            addDayKey(params, day);
            for (const analysis::Count& figure : day.counts) {
                addCount(params, figure.given, /*integerColumn=*/true);
            }
            for (const analysis::Count& figure : day.counts) {
                addCount(params, figure.given, /*integerColumn=*/false);
            }
            params.time(fetchedAt).text(fetchedBy);
        }
        if (auto problem = driver.run(putDaysSql(count, driver.dialect()), params)) {
            return problem;
        }
    }
    return std::nullopt;
}

// A video's days in date order with their plays (the other counts empty):
// what its growth and its alerts are made from.
std::optional<Problem> readPlays(StoreDriver& driver, std::int64_t video, std::vector<analysis::Day>& days) {
    // Appends to `days`, so the caller passes an empty vector. The first three columns are the
    // ones dateOf expects, and the plays follow as integer and text. Undated days have the same
    // value in day, so day_text is what gives them a fixed order.
    return driver.query("SELECT day, day_text, shown, plays, plays_text FROM day WHERE video = $1 "
                        "ORDER BY day, day_text",
                        SqlParams().integer(video), [&](const SqlRow& row) {
                            std::array<Text, kDayCountColumns.size()> counts;
                            counts[analysis::kPlays] = countOf(row, 3, 4);
                            days.push_back(analysis::makeDay(dateOf(row, 0), counts));
                        });
}

// `days` must be the video's complete stored days in date order, as readPlays gives them: the
// first and last entries become first_day and last_day, and the last one's plays become
// latest_plays. Passing just the days of one fetch would shrink the summary to that fetch.
std::optional<Problem> updateSummary(StoreDriver& driver, std::int64_t video, std::span<const analysis::Day> days,
                                     int& daysStored) {
    daysStored = static_cast<int>(days.size());
    const analysis::Growth growth = analysis::growthOf(days);
    const Text latestPlays = days.empty() ? Text() : days.back().plays().given;
    SqlParams params;
    params.integer(video).integer(daysStored);
    params.text(days.empty() ? Text() : days.front().date).text(days.empty() ? Text() : days.back().date);
    // The latest plays are stored as an integer and a text like a day's counts, so that a video
    // list shows them in the same form as the day itself does.
    addCount(params, latestPlays, /*integerColumn=*/true);
    addCount(params, latestPlays, /*integerColumn=*/false);
    // A growth figure that could not be worked out is written as NULL, which also clears the one
    // from an earlier summary.
    params.optionalInteger(growth.change).optionalReal(growth.changePercent).optionalReal(growth.meanOfLast7);
    params.optionalText(growth.peakDay ? std::optional<std::string_view>(*growth.peakDay) : std::nullopt);
    params.optionalInteger(growth.peakPlays).optionalInteger(growth.daysSincePeak).optionalInteger(growth.totalPlays);
    return driver.run(
        "UPDATE video SET day_count = $2, first_day = $3, last_day = $4, latest_plays = $5, latest_plays_text = $6, "
        "plays_change = $7, plays_change_percent = $8, mean_of_last_7 = $9, peak_day = $10, peak_plays = $11, "
        "days_since_peak = $12, total_plays = $13 WHERE id = $1",
        params);
}

namespace {

// A video's rule settings by its row; a stored value this program cannot
// read keeps the default.
std::optional<Problem> readSettingsOf(StoreDriver& driver, std::int64_t video, analysis::RuleSettings& settings) {
    // Name and value are joined to "name=value", the form that setRuleSettings takes apart when it
    // stores them. Settings without a row keep what `settings` held, so the caller passes a
    // default-made object to have defaults filled in.
    return driver.query("SELECT name, value FROM rule_setting WHERE video = $1 ORDER BY name",
                        SqlParams().integer(video), [&](const SqlRow& row) {
                            analysis::applyRuleSetting(settings, row.text(0) + "=" + row.text(1));
                        });
}

// Raises the alerts of a watched video's days, each once per video, day and
// rule: a rule that raised one for this day before raises nothing now.
std::optional<Problem> raiseAlerts(StoreDriver& driver, std::int64_t video, std::span<const analysis::Day> days,
                                   std::optional<std::int64_t> totalBefore, TimePoint raisedAt,
                                   RecordSummary& summary) {
    // The rules get the days as they stand after this recording, but the total plays from before
    // it, which writeAnalysis took from the video row before updateSummary replaced it.
    analysis::RuleSettings settings;
    if (auto problem = readSettingsOf(driver, video, settings)) {
        return problem;
    }
    for (const analysis::RaisedAlert& alert : analysis::evaluateRules(days, totalBefore, analysis::rulesWith(settings))) {
        int added = 0;
        // The key of video, day and rule lets the database decide whether an alert is new, so no
        // separate lookup is needed. `added` is declared inside the loop because it must start
        // from zero for each alert; carried over, one new alert would make the later repeats look
        // new too.
        if (auto problem = driver.run("INSERT INTO alert (video, day, rule, value, reference, raised) "
                                      "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (video, day, rule) DO NOTHING",
                                      SqlParams()
                                          .integer(video)
                                          .text(alert.day)
                                          .text(analysis::alertRuleName(alert.rule).key)
                                          .integer(alert.value)
                                          .real(alert.reference)
                                          .time(raisedAt),
                                      &added)) {
            return problem;
        }
        // The summary receives just the alerts whose rows were inserted now. Recording the same
        // days again therefore reports none of them a second time.
        if (added > 0) {
            summary.alerts.push_back(alert);
        }
    }
    return std::nullopt;
}

// Has to run inside a transaction, and its steps depend on their order. The upsert comes first, as
// it gives the row id and holds the row; the days are put before they are read back; the summary
// is made from what was read, since the store may hold more days than this fetch brought. Alerts
// come last and use the same days.
std::optional<Problem> writeAnalysis(StoreDriver& driver, const AnalysisRecord& analysis, std::string_view fetchedBy,
                                     RecordSummary& summary) {
    const VideoLabels& labels = analysis.labels;
    std::int64_t video = 0;
    int daysBefore = 0;
    std::optional<std::int64_t> totalBefore;
    bool watched = false;
    // The time is bound once and used for both first_analysed and last_analysed. The conflict
    // branch only ever widens that range: with 10 and 20 stored, an analysis made at 5 gives 5 to
    // 20, and one made at 15 changes neither end.
    if (auto problem = driver.query(kUpsertVideo,
                                    SqlParams()
                                        .text(analysis.videoId)
                                        .text(labels.title)
                                        .text(labels.author)
                                        .text(labels.publishTime)
                                        .text(labels.category)
                                        .text(labels.musicAuthor)
                                        .text(labels.musicTitle)
                                        .time(analysis.analysedAt),
                                    [&](const SqlRow& row) {
                                        // The upsert does not set day_count, total_plays or
                                        // watched on an existing row, so what it returns for them
                                        // still describes the state before this recording. They
                                        // have to be kept here, as updateSummary overwrites the
                                        // first two.
                                        video = row.integer(0);
                                        daysBefore = static_cast<int>(row.integer(1));
                                        totalBefore = row.optionalInteger(2);
                                        watched = row.integer(3) != 0;
                                    })) {
        return problem;
    }
    if (auto problem = putDays(driver, video, analysis.days, analysis.analysedAt, fetchedBy)) {
        return problem;
    }
    std::vector<analysis::Day> days;
    if (auto problem = readPlays(driver, video, days)) {
        return problem;
    }
    if (auto problem = updateSummary(driver, video, days, summary.daysStored)) {
        return problem;
    }
    // The watched flag comes from the row this transaction just wrote. A video nobody watches
    // still gets its days and summary but raises no alerts.
    if (watched) {
        if (auto problem = raiseAlerts(driver, video, days, totalBefore, analysis.analysedAt, summary)) {
            return problem;
        }
    }
    summary.recorded = true;
    // The difference of two counts, so days that merely replaced stored ones are not new: seven
    // days fetched for a video with 30 stored, five of them already there, give 32 - 30 = 2.
    summary.newDays = summary.daysStored - daysBefore;
    return std::nullopt;
}

// --- Videos ---

// A text column read no longer than the longest text a row gives (in
// characters, which are at least as many bytes): a planted giant text never
// comes over whole.
#define TREVOLAN_CAPPED(column) "substr(" column ", 1, 65537)"

// The columns of a video's summary, then the count of its alerts not shown
// on the desktop of the person $1 yet.
#define TREVOLAN_VIDEO_SELECT                                                                                      \
    "SELECT " TREVOLAN_CAPPED("video_id") ", " TREVOLAN_CAPPED("title") ", " TREVOLAN_CAPPED("author") ", "      \
    TREVOLAN_CAPPED("publish_time") ", " TREVOLAN_CAPPED("category") ", " TREVOLAN_CAPPED("music_author") ", "   \
    TREVOLAN_CAPPED("music_title") ", day_count, " TREVOLAN_CAPPED("first_day") ", "                            \
    TREVOLAN_CAPPED("last_day") ", latest_plays, " TREVOLAN_CAPPED("latest_plays_text") ", first_analysed, "     \
    "last_analysed, watched, plays_change, plays_change_percent, mean_of_last_7, " TREVOLAN_CAPPED("peak_day")   \
    ", peak_plays, days_since_peak, total_plays, "                                                                \
    "coalesce(waiting.alerts, 0) FROM video LEFT JOIN (SELECT a.video AS id, count(*) AS alerts FROM alert AS a " \
    "WHERE a.delivered IS NULL AND NOT EXISTS (SELECT 1 FROM alert_shown AS s WHERE s.alert = a.id "              \
    "AND s.person = $1) GROUP BY a.video) AS waiting ON waiting.id = video.id "

// The person is $1 in all three of these queries because the shared select counts the alerts
// waiting for that person; a query's own parameters start at $2.
constexpr const char* kVideo = TREVOLAN_VIDEO_SELECT "WHERE video_id = $2";
// The last analysed first, never analysed ones last, then by id.
constexpr const char* kVideos = TREVOLAN_VIDEO_SELECT "ORDER BY last_analysed DESC NULLS LAST, video_id";
// The bare column serves as the condition, which works for PostgreSQL's boolean as well as for
// SQLite's integer; a comparison with 1 would fail in PostgreSQL.
constexpr const char* kWatchedVideos =
    TREVOLAN_VIDEO_SELECT "WHERE watched ORDER BY last_analysed DESC NULLS LAST, video_id";

#undef TREVOLAN_VIDEO_SELECT

// The indexes are the positions in TREVOLAN_VIDEO_SELECT: 0 to 6 are the id and labels, 7 to 14
// the stored range and state, 15 to 21 the growth figures, and 22 the waiting alerts. A column put
// into the middle of that select shifts the numbers after it.
VideoSummary videoOf(const SqlRow& row, bool& inRange) {
    VideoSummary video;
    video.videoId = row.text(0);
    video.labels = {.title = row.text(1),
                    .author = row.text(2),
                    .publishTime = row.text(3),
                    .category = row.text(4),
                    .musicAuthor = row.text(5),
                    .musicTitle = row.text(6)};
    video.daysStored = static_cast<int>(row.integer(7));
    video.firstDay = row.optionalText(8);
    video.lastDay = row.optionalText(9);
    // Both columns NULL means that no latest plays are known, and the optional stays empty.
    // Calling countOf without this test would turn that into an empty text that looks like a
    // received value.
    if (!row.isNull(10) || !row.isNull(11)) {
        video.latestPlays = countOf(row, 10, 11);
    }
    video.firstAnalysed = row.optionalTime(12, inRange);
    video.lastAnalysed = row.optionalTime(13, inRange);
    video.watched = row.integer(14) != 0;
    analysis::Growth& growth = video.growth;
    // The growth's latest day and plays have no columns of their own. They are worked out from
    // last_day and the latest plays: the day goes through its key, which gives one spelling
    // whatever form was received, and the plays are parsed back to an integer.
    if (video.lastDay) {
        growth.latestDay = analysis::keyText(analysis::dayKeyOf(*video.lastDay));
    }
    if (video.latestPlays) {
        growth.latestPlays = analysis::countOf(*video.latestPlays).value;
    }
    growth.change = row.optionalInteger(15);
    growth.changePercent = row.optionalReal(16);
    growth.meanOfLast7 = row.optionalReal(17);
    growth.peakDay = row.optionalText(18);
    growth.peakPlays = row.optionalInteger(19);
    growth.daysSincePeak = row.optionalInteger(20);
    growth.totalPlays = row.optionalInteger(21);
    // A video without waiting alerts has no row in the joined subquery; the select's coalesce
    // makes that 0, so this column can be read without a null test.
    video.newAlerts = static_cast<int>(row.integer(22));
    return video;
}

// Rows are appended as they arrive, so a time out of range found late leaves `videos` partly
// filled beside the problem. run() empties the answer in that case, and callers should not use the
// vector without looking at the result.
std::optional<Problem> readVideos(StoreDriver& driver, const char* sql, const SqlParams& params,
                                  std::vector<VideoSummary>& videos) {
    bool inRange = true;
    std::optional<Problem> problem =
        driver.query(sql, params, [&](const SqlRow& row) { videos.push_back(videoOf(row, inRange)); });
    return checkedTimes(std::move(problem), inRange);
}

// Runs the statements for each id in one transaction; `changed` adds up the
// rows changed by the statement at `counted`.
std::optional<Problem> changeVideos(StoreDriver& driver, std::span<const Text> videoIds,
                                    std::span<const char* const> statements, std::size_t counted, int& changed) {
    return driver.inTransaction([&]() -> std::optional<Problem> {
        // All the statements run for one id before the next id begins, in the order given, so a
        // later statement can rely on what an earlier one did to the same video. Each takes the
        // video_id as its single parameter $1.
        for (const Text& id : videoIds) {
            for (std::size_t i = 0; i < statements.size(); ++i) {
                // Just the counted statement gets the counter; the others pass null so that their
                // helper rows do not inflate the number. An id given twice is counted once with
                // the statements used here, because the second pass finds nothing left to change.
                if (auto failed = driver.run(statements[i], SqlParams().text(id), i == counted ? &changed : nullptr)) {
                    return failed;
                }
            }
        }
        return std::nullopt;
    });
}

// The row of a video, locked for the transaction where the dialect can.
std::optional<Problem> videoRow(StoreDriver& driver, std::string_view videoId, std::optional<std::int64_t>& video) {
    // No matching row is not a problem: `video` simply stays empty, and the caller decides what
    // that means. The lock text is joined straight onto the statement, so a dialect's version has
    // to begin with a space.
    return driver.query("SELECT id FROM video WHERE video_id = $1" + std::string(driver.dialect().lockRow),
                        SqlParams().text(videoId), [&](const SqlRow& row) { video = row.integer(0); });
}

// --- Alerts ---

constexpr double kTwoTo63 = 9223372036854775808.0;

// When an alert was shown on the desktop of the person $1, in a query that
// joins alert AS a with that person's alert_shown AS s: a mark made before
// marks were each person's counts for everyone.
#define TREVOLAN_SHOWN "coalesce(a.delivered, s.shown)"

// Reads the alerts that `where` selects, the newest first; `params` begin
// with the person whose desktop marks are read ($1).
std::optional<Problem> readAlertsWhere(StoreDriver& driver, std::string_view where, const SqlParams& params,
                                       std::vector<StoredAlert>& alerts) {
    // `where` is joined in without brackets as the whole condition, so one with OR in it works
    // just as long as nothing is added after it with AND. It is SQL text written in this file;
    // values go in through `params`. The left join adds no duplicate alerts, since alert_shown
    // holds one mark for each alert and person.
    bool inRange = true;
    std::optional<Problem> problem = driver.query(
        "SELECT a.id, " TREVOLAN_CAPPED("v.video_id") ", " TREVOLAN_CAPPED("v.title") ", " TREVOLAN_CAPPED("a.day")
        ", " TREVOLAN_CAPPED("a.rule") ", a.value, a.reference, a.raised, " TREVOLAN_SHOWN ", a.posted "
        "FROM alert AS a JOIN video AS v ON v.id = a.video "
        "LEFT JOIN alert_shown AS s ON s.alert = a.id AND s.person = $1 WHERE " +
            std::string(where) + " ORDER BY a.raised DESC, a.day DESC, v.video_id, a.rule",
        params, [&](const SqlRow& row) {
            // A rule of a newer program's is not one this one can word, and a
            // figure that is no number or past 64 bits (planted: the program
            // writes none) is none to word either.
            const std::optional<analysis::AlertRule> rule = analysis::alertRuleOfKey(row.text(4));
            const double reference = row.real(6);
            // Rows that cannot be worded are left out and the read still succeeds. The finite test
            // is needed besides the range test because every comparison with NaN is false. The
            // largest 64-bit integer is 9223372036854775807, so a reference of 2^63 is the first
            // one too big, hence >= and not >.
            if (!rule || !std::isfinite(reference) || std::fabs(reference) >= kTwoTo63) {
                return;
            }
            // The times are read after the row has passed the test above, so a bad time in a row
            // that is left out does not make the answer damaged. deliveredAt is the mark as this
            // person sees it, either one for everyone or the person's own.
            alerts.push_back({.id = row.integer(0),
                              .videoId = row.text(1),
                              .title = row.text(2),
                              .alert = {.rule = *rule,
                                        .day = row.text(3),
                                        .value = row.integer(5),
                                        .reference = reference},
                              .raisedAt = row.time(7, inRange),
                              .deliveredAt = row.optionalTime(8, inRange),
                              .postedAt = row.optionalTime(9, inRange)});
        });
    return checkedTimes(std::move(problem), inRange);
}

}  // namespace

// --- The store ---

// One person's file keeps no one's name with its days: fetched_by stays
// empty. Its desktop marks are still that person's (user@host), so that
// they come over as theirs when the file is copied into a team's database.
HistoryStore::HistoryStore(std::optional<fs::path> file, const StoreOptions& options)
    : m_file(std::move(file)),
      m_description(m_file ? m_file->string() : Text()),
      m_person(options.person.value_or(userAtHost())),
      m_session(makeSqliteSession(m_file, options)) {}

HistoryStore::HistoryStore(const fs::path& file, const StoreOptions& options)
    : HistoryStore(std::optional<fs::path>(file), options) {}

HistoryStore::HistoryStore(const StoreAddress& address, const StoreOptions& options)
    : m_description(describeAddress(address)), m_person(options.person.value_or(userAtHost())) {
    // The session for a file is the same as the other constructors make. m_fetchedBy stays empty
    // in this branch, so no name is written with the days.
    if (const auto* file = std::get_if<fs::path>(&address)) {
        m_file = *file;
        m_session = makeSqliteSession(m_file, options);
    } else {
        // Set before the session is made, as the session gets it too. In a team's database the
        // days say who fetched them, under the same name that the desktop marks use.
        m_fetchedBy = m_person;
        m_session = makePostgresSession(std::get<PostgresAddress>(address), options, m_fetchedBy);
    }
}

// Sets no file, description or person. The failure goes to the session, which run() asks before an
// operation gets a driver, so callers handle a refused store like one that failed to open.
HistoryStore::HistoryStore(Failure refusal) : m_session(makeRefusingSession(std::move(refusal))) {}

// The destructor and the moves are defined here because store_session.h, included above, makes the
// session's type complete, which destroying an owned session needs.
HistoryStore::~HistoryStore() = default;
HistoryStore::HistoryStore(HistoryStore&& other) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&& other) noexcept = default;

const std::optional<fs::path>& HistoryStore::file() const {
    return m_file;
}

Text HistoryStore::description() const {
    return m_description;
}

// The one way every operation runs: the session opens the store when needed
// and may run the operation again (each time from an empty answer); what went
// wrong becomes one line with the purpose's prefix.
template <typename T, typename Operation>
Result<T> HistoryStore::run(Purpose purpose, Access access, Operation operation) {
    // An operation may run more than once, so its lambda must keep its working variables inside
    // itself. Only the answer is reset between attempts; a counter or vector declared outside the
    // lambda would keep what a failed attempt left in it.
    Result<T> result;
    bool cut = false;
    std::optional<Problem> problem = m_session->attempt(
        access,
        [&](StoreDriver& driver) {
            // Operations append rows and add up counts in the answer. Without this reset, rows
            // read before a lost attempt would appear twice after the next one.
            result.value = T{};
            std::optional<Problem> failed = operation(driver, result.value);
            // Assigned rather than combined with the former value, so the notice speaks of the
            // last attempt alone, the one whose answer is returned. It is asked for after the
            // operation, when the rows have been read.
            cut = driver.takeCutTexts();
            return failed;
        },
        result.notice);
    // The session may have left a notice of its own in the result, so the one about cut texts is
    // joined to it instead of replacing it.
    if (cut) {
        result.notice = messages::joined(result.notice.value_or(Text()), messages::textsCut(kLongestStoredText));
    }
    // A read can fail halfway with rows already in the answer. They are dropped, so a result with
    // a failure always carries an empty value and never a part that could be taken for the whole.
    if (problem) {
        result.value = T{};
        result.failure = Failure{.kind = problem->kind, .reason = messages::failureLine(purpose, problem->cause)};
    }
    return result;
}

// The operation does nothing. Going through run() is what makes the session open the store, and
// the result then tells whether that worked.
Result<> HistoryStore::open() {
    return run<std::monostate>(Purpose::Read, Access::Read,
                               [](StoreDriver&, std::monostate&) { return std::optional<Problem>(); });
}

Result<RecordSummary> HistoryStore::record(const AnalysisRecord& analysis) {
    // Nothing was fetched, so the store is not even opened: no video row is made, no label or time
    // changes, and the result is an empty summary without a failure.
    if (analysis.days.empty()) {
        return {};
    }
    // One transaction holds the labels, days, summary and alerts together, so that a failure
    // cannot leave new days beside an old day_count or an alert without the days that raised it.
    return run<RecordSummary>(Purpose::Save, Access::Write, [&](StoreDriver& driver, RecordSummary& summary) {
        return driver.inTransaction([&] { return writeAnalysis(driver, analysis, m_fetchedBy, summary); });
    });
}

Result<std::vector<StoredDay>> HistoryStore::days(std::string_view videoId) {
    // Built on the first call and kept, since the columns are fixed when the program is built; the
    // initialisation of a local static is also safe between threads.
    static const std::string sql = [] {
        std::string texts;
        for (const std::string_view column : kDayCountColumns) {
            // The cap is written out because the column names are only known as strings here,
            // while TREVOLAN_CAPPED joins literals. Its length has to stay equal to the macro's.
            texts += ", substr(d." + std::string(column) + "_text, 1, 65537)";
        }
        return "SELECT d.day, " TREVOLAN_CAPPED("d.day_text") ", " TREVOLAN_CAPPED("d.shown") ", " +
               countColumns("d.") + texts +
               ", d.fetched_at FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = $1 "
               "ORDER BY d.day, d.day_text";
    }();
    // The counts start after day, day_text and shown: first the integers, then as many texts, then
    // the fetch time. If there were five metrics, the integers would be columns 3 to 7, the texts
    // 8 to 12 and fetched_at 3 + 2 * 5 = 13. A video not in the store gives an empty list and no
    // failure.
    constexpr int kFirstCount = 3;
    constexpr int kCounts = static_cast<int>(kDayCountColumns.size());
    return run<std::vector<StoredDay>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& days) {
        bool inRange = true;
        std::optional<Problem> problem = driver.query(sql, SqlParams().text(videoId), [&](const SqlRow& row) {
            std::array<Text, kDayCountColumns.size()> counts;
            for (int i = 0; i < kCounts; ++i) {
                counts[static_cast<std::size_t>(i)] = countOf(row, kFirstCount + i, kFirstCount + kCounts + i);
            }
            days.push_back({.day = analysis::makeDay(dateOf(row, 0), counts),
                            .fetchedAt = row.time(kFirstCount + 2 * kCounts, inRange)});
        });
        return checkedTimes(std::move(problem), inRange);
    });
}

// Reads the summary's number and does not count the day rows, which holds because recording
// rewrites the summary in the transaction that puts the days. An unknown video leaves the count at
// 0.
Result<int> HistoryStore::dayCount(std::string_view videoId) {
    return run<int>(Purpose::Read, Access::Read, [&](StoreDriver& driver, int& count) {
        return driver.query("SELECT day_count FROM video WHERE video_id = $1", SqlParams().text(videoId),
                            [&](const SqlRow& row) { count = static_cast<int>(row.integer(0)); });
    });
}

Result<std::optional<TimePoint>> HistoryStore::lastFetched(std::string_view videoId) {
    return run<std::optional<TimePoint>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& time) {
        bool inRange = true;
        // max() without grouping gives one row even when nothing matches, and its value is then
        // NULL. An unknown video and one without days therefore both come back as an empty time.
        std::optional<Problem> problem = driver.query(
            "SELECT max(d.fetched_at) FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = $1",
            SqlParams().text(videoId), [&](const SqlRow& row) { time = row.optionalTime(0, inRange); });
        return checkedTimes(std::move(problem), inRange);
    });
}

Result<std::optional<VideoSummary>> HistoryStore::video(std::string_view videoId) {
    return run<std::optional<VideoSummary>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& video) {
        // The shared reader fills a vector, but video_id is unique, so it holds one entry at most.
        // An unknown video leaves the optional empty, which is not a failure.
        std::vector<VideoSummary> found;
        std::optional<Problem> problem = readVideos(driver, kVideo, SqlParams().text(m_person).text(videoId), found);
        if (!problem && !found.empty()) {
            video = std::move(found.front());
        }
        return problem;
    });
}

Result<std::vector<VideoSummary>> HistoryStore::videos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& videos) {
        return readVideos(driver, kVideos, SqlParams().text(m_person), videos);
    });
}

Result<std::vector<VideoSummary>> HistoryStore::watchedVideos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& videos) {
        return readVideos(driver, kWatchedVideos, SqlParams().text(m_person), videos);
    });
}

Result<int> HistoryStore::watch(std::span<const Text> videoIds) {
    // The condition on the conflict branch leaves an already watched row untouched, so it is not
    // counted. With A already watched and B unknown, watching both gives 1, and B gets a row that
    // has no labels or days yet.
    static constexpr std::array kStatements = {
        "INSERT INTO video (video_id, watched) VALUES ($1, TRUE) "
        "ON CONFLICT (video_id) DO UPDATE SET watched = TRUE WHERE NOT video.watched",
    };
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& changed) {
        return changeVideos(driver, videoIds, kStatements, /*counted=*/0, changed);
    });
}

// The order matters: the first statement clears the flag that the other two test, and the settings
// go while the video row can still be found by its video_id. For a video that is kept, the
// subquery gives NULL, and a comparison with NULL matches no setting. The result counts the videos
// that stopped being watched, not the rows removed.
Result<int> HistoryStore::unwatch(std::span<const Text> videoIds) {
    // A video that is neither watched nor analysed is not kept.
    static constexpr std::array kStatements = {
        "UPDATE video SET watched = FALSE WHERE video_id = $1 AND watched",
        "DELETE FROM rule_setting WHERE video = (SELECT id FROM video WHERE video_id = $1 AND NOT watched "
        "AND day_count = 0 AND last_analysed IS NULL)",
        "DELETE FROM video WHERE video_id = $1 AND NOT watched AND day_count = 0 AND last_analysed IS NULL",
    };
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& changed) {
        return changeVideos(driver, videoIds, kStatements, /*counted=*/0, changed);
    });
}

Result<int> HistoryStore::deleteVideos(std::span<const Text> videoIds) {
    // The days, alerts with their marks and settings first, while the video
    // row still names them; the video rows count.
    static constexpr std::array kStatements = {
        "DELETE FROM day WHERE video = (SELECT id FROM video WHERE video_id = $1)",
        "DELETE FROM alert_shown WHERE alert IN (SELECT a.id FROM alert AS a JOIN video AS v ON v.id = a.video "
        "WHERE v.video_id = $1)",
        "DELETE FROM alert WHERE video = (SELECT id FROM video WHERE video_id = $1)",
        "DELETE FROM rule_setting WHERE video = (SELECT id FROM video WHERE video_id = $1)",
        "DELETE FROM video WHERE video_id = $1",
    };
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& changed) {
        // The counted index points at the last statement, the one that deletes the video row. It
        // has to move when a statement is added before it; otherwise the result would count days
        // or alerts. Ids not in the store add nothing.
        return changeVideos(driver, videoIds, kStatements, /*counted=*/4, changed);
    });
}

Result<std::vector<StoredAlert>> HistoryStore::alerts(const AlertQuery& query) {
    return run<std::vector<StoredAlert>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& alerts) {
        // Without a start time, $2 is NULL and all alerts are listed. With one, alerts not yet
        // shown to this person are listed whatever their age, and shown ones from that time on:
        // for a start of 1 March, an unshown alert of January appears and a shown one of January
        // does not.
        return readAlertsWhere(driver, "$2 IS NULL OR " TREVOLAN_SHOWN " IS NULL OR a.raised >= $2",
                               SqlParams().text(m_person).optionalTime(query.raisedSince), alerts);
    });
}

Result<std::vector<StoredAlert>> HistoryStore::pendingAlerts(AlertChannel channel, TimePoint raisedSince) {
    return run<std::vector<StoredAlert>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& alerts) {
        // Pending on the desktop depends on the person, while a posted mark is one for the whole
        // store. The person is bound for both channels, because the join in readAlertsWhere uses
        // $1 either way. Unlike alerts(), the start time here also leaves out old alerts that were
        // never shown.
        return readAlertsWhere(driver,
                               channel == AlertChannel::Desktop ? TREVOLAN_SHOWN " IS NULL AND a.raised >= $2"
                                                                : "a.posted IS NULL AND a.raised >= $2",
                               SqlParams().text(m_person).time(raisedSince), alerts);
    });
}

Result<int> HistoryStore::markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) {
    // A desktop mark is this person's, and none is added where an earlier
    // layout's mark counts for everyone.
    const bool desktop = channel == AlertChannel::Desktop;
    // Either form keeps the first mark: one that exists already is neither moved to a later time
    // nor counted. An alert id that is not in the store matches no row and passes without a
    // failure.
    const char* sql = desktop ? "INSERT INTO alert_shown (alert, person, shown) SELECT id, $3, $2 FROM alert "
                                "WHERE id = $1 AND delivered IS NULL ON CONFLICT (alert, person) DO NOTHING"
                              : "UPDATE alert SET posted = $2 WHERE id = $1 AND posted IS NULL";
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& changed) -> std::optional<Problem> {
        // None to mark: only whether marks can be written at all.
        if (alertIds.empty()) {
            return std::nullopt;
        }
        return driver.inTransaction([&]() -> std::optional<Problem> {
            for (const std::int64_t id : alertIds) {
                SqlParams params;
                params.integer(id).time(at);
                // The person is $3 in the desktop statement alone. Binding it for the other one
                // would give a parameter that the statement has no place for, which the databases
                // refuse.
                if (desktop) {
                    params.text(m_person);
                }
                if (auto failed = driver.run(sql, params, &changed)) {
                    return failed;
                }
            }
            return std::nullopt;
        });
    });
}

Result<int> HistoryStore::putAlerts(std::span<const StoredAlert> alerts) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& added) {
        return driver.inTransaction([&]() -> std::optional<Problem> {
            // The insert selects from the video table, so an alert whose video is not in the store
            // is skipped silently; the videos have to be there first. Desktop marks are not copied
            // here: putDesktopMarks brings them, after the alerts they belong to.
            for (const StoredAlert& alert : alerts) {
                const Text rule(analysis::alertRuleName(alert.alert.rule).key);
                if (auto problem = driver.run(
                        "INSERT INTO alert (video, day, rule, value, reference, raised, posted) "
                        "SELECT id, $2, $3, $4, $5, $6, $7 FROM video WHERE video_id = $1 "
                        "ON CONFLICT (video, day, rule) DO NOTHING",
                        SqlParams()
                            .text(alert.videoId)
                            .text(alert.alert.day)
                            .text(rule)
                            .integer(alert.alert.value)
                            .real(alert.alert.reference)
                            .time(alert.raisedAt)
                            .optionalTime(alert.postedAt),
                        &added)) {
                    return problem;
                }
                // One held gains the posted mark it lacks.
                if (!alert.postedAt) {
                    continue;
                }
                // An alert inserted just above already has its posted time, so this finds nothing
                // to do for it and matters only for one held before. It gets no counter, as the
                // result counts added alerts and not marks.
                if (auto problem = driver.run(
                        "UPDATE alert SET posted = $4 WHERE video = (SELECT id FROM video WHERE video_id = $1) "
                        "AND day = $2 AND rule = $3 AND posted IS NULL",
                        SqlParams().text(alert.videoId).text(alert.alert.day).text(rule).time(*alert.postedAt))) {
                    return problem;
                }
            }
            return std::nullopt;
        });
    });
}

Result<std::vector<DesktopMark>> HistoryStore::desktopMarks() {
    return run<std::vector<DesktopMark>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& marks) {
        bool inRange = true;
        // One reader serves both queries, which is why the first selects a NULL in the person's
        // place: the five columns then line up, and an empty person tells putDesktopMarks that the
        // mark counts for everyone.
        const auto read = [&](const SqlRow& row) {
            marks.push_back({.videoId = row.text(0),
                             .day = row.text(1),
                             .rule = row.text(2),
                             .person = row.optionalText(3),
                             .shownAt = row.time(4, inRange)});
        };
        // The marks that count for everyone, then each person's.
        std::optional<Problem> problem = driver.query(
            "SELECT " TREVOLAN_CAPPED("v.video_id") ", " TREVOLAN_CAPPED("a.day") ", " TREVOLAN_CAPPED("a.rule")
            ", NULL, a.delivered FROM alert AS a JOIN video AS v ON v.id = a.video WHERE a.delivered IS NOT NULL "
            "ORDER BY v.video_id, a.day, a.rule",
            {}, read);
        // The second query runs only after the first has succeeded, so its outcome cannot hide an
        // earlier problem. Both share the time check, and a bad time in either fails the answer.
        if (!problem) {
            problem = driver.query("SELECT " TREVOLAN_CAPPED("v.video_id") ", " TREVOLAN_CAPPED("a.day") ", "
                                   TREVOLAN_CAPPED("a.rule") ", " TREVOLAN_CAPPED("s.person") ", s.shown "
                                   "FROM alert_shown AS s JOIN alert AS a ON a.id = s.alert "
                                   "JOIN video AS v ON v.id = a.video ORDER BY v.video_id, a.day, a.rule, s.person",
                                   {}, read);
        }
        return checkedTimes(std::move(problem), inRange);
    });
}

Result<int> HistoryStore::putDesktopMarks(std::span<const DesktopMark> marks) {
    return run<int>(Purpose::Change, Access::Write, [&](StoreDriver& driver, int& added) {
        return driver.inTransaction([&]() -> std::optional<Problem> {
            for (const DesktopMark& mark : marks) {
                SqlParams params;
                // The person is bound last, as $5, so that the statement for everyone, which has
                // no person, can use $1 to $4 with the same meaning.
                params.text(mark.videoId).text(mark.day).text(mark.rule).time(mark.shownAt);
                if (mark.person) {
                    params.text(*mark.person);
                }
                // Both statements find the alert by video, day and rule, since row ids differ from
                // store to store. A mark whose alert is not there changes nothing, so the alerts
                // have to be put first. A mark already held keeps its time and is not counted.
                if (auto problem = driver.run(
                        mark.person ? "INSERT INTO alert_shown (alert, person, shown) SELECT a.id, $5, $4 "
                                      "FROM alert AS a JOIN video AS v ON v.id = a.video "
                                      "WHERE v.video_id = $1 AND a.day = $2 AND a.rule = $3 "
                                      "ON CONFLICT (alert, person) DO NOTHING"
                                    : "UPDATE alert SET delivered = $4 WHERE video = (SELECT id FROM video "
                                      "WHERE video_id = $1) AND day = $2 AND rule = $3 AND delivered IS NULL",
                        params, &added)) {
                    return problem;
                }
            }
            return std::nullopt;
        });
    });
}

Result<analysis::RuleSettings> HistoryStore::ruleSettings(std::string_view videoId) {
    return run<analysis::RuleSettings>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& settings) {
        std::optional<std::int64_t> video;
        std::optional<Problem> problem = driver.query("SELECT id FROM video WHERE video_id = $1",
                                                      SqlParams().text(videoId),
                                                      [&](const SqlRow& row) { video = row.integer(0); });
        // An unknown video is no failure: the answer keeps the defaults it was made with, the same
        // as for a video without settings of its own.
        if (!problem && video) {
            problem = readSettingsOf(driver, *video, settings);
        }
        return problem;
    });
}

Result<bool> HistoryStore::setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) {
    return run<bool>(Purpose::Change, Access::Write, [&](StoreDriver& driver, bool& found) {
        return driver.inTransaction([&]() -> std::optional<Problem> {
            std::optional<std::int64_t> video;
            if (auto problem = videoRow(driver, videoId, video)) {
                return problem;
            }
            // Tells the caller whether the video exists. A false answer comes without a failure
            // and with nothing written, because settings are not kept for a video that has no row.
            found = video.has_value();
            if (!video) {
                return std::nullopt;
            }
            // The new settings replace the old ones as a whole: a name that is no longer among the
            // texts loses its row and reads as its default again. The transaction and the lock
            // from videoRow keep another writer from mixing its rows in between the delete and the
            // inserts where the dialect can lock.
            if (auto problem = driver.run("DELETE FROM rule_setting WHERE video = $1", SqlParams().integer(*video))) {
                return problem;
            }
            for (const Text& setting : analysis::ruleSettingTexts(settings)) {
                // Splits at the first '=', so a value may contain one itself: "a=b=c" is stored as
                // the name "a" and the value "b=c". Each text has to hold an '=' for the two parts
                // to be right.
                const std::size_t equals = setting.find('=');
                if (auto problem = driver.run("INSERT INTO rule_setting (video, name, value) VALUES ($1, $2, $3)",
                                              SqlParams()
                                                  .integer(*video)
                                                  .text(std::string_view(setting).substr(0, equals))
                                                  .text(std::string_view(setting).substr(equals + 1)))) {
                    return problem;
                }
            }
            return std::nullopt;
        });
    });
}

// A name without a row gives an empty optional, which is different from a stored empty text.
Result<std::optional<Text>> HistoryStore::setting(std::string_view name) {
    return run<std::optional<Text>>(Purpose::Read, Access::Read, [&](StoreDriver& driver, auto& value) {
        return driver.query("SELECT value FROM setting WHERE name = $1", SqlParams().text(name),
                            [&](const SqlRow& row) { value = row.text(0); });
    });
}

Result<> HistoryStore::setSetting(std::string_view name, const std::optional<Text>& value) {
    return run<std::monostate>(Purpose::Change, Access::Write, [&](StoreDriver& driver, std::monostate&) {
        return driver.inTransaction([&]() -> std::optional<Problem> {
            // No value removes the row, so setting() answers empty again; an empty text is a value
            // and is stored. Removing a name that is not there succeeds too.
            if (!value) {
                return driver.run("DELETE FROM setting WHERE name = $1", SqlParams().text(name));
            }
            return driver.run("INSERT INTO setting (name, value) VALUES ($1, $2) "
                              "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                              SqlParams().text(name).text(*value));
        });
    });
}

Result<std::int64_t> HistoryStore::dataVersion() {
    // Goes through run() for an open driver and the usual failure line, while the session does the
    // reading in its database's own way.
    return run<std::int64_t>(Purpose::Read, Access::Read, [&](StoreDriver& driver, std::int64_t& version) {
        return m_session->readDataVersion(driver, version);
    });
}

Result<RefreshTurn> HistoryStore::beginRefresh(std::string_view videoId, std::chrono::hours skipWithin) {
    // A turn lasts longer than this one operation, so it is not wrapped in a transaction here;
    // endRefresh gives it back for the same video, whether or not something was recorded.
    return run<RefreshTurn>(Purpose::Read, Access::Read, [&](StoreDriver& driver, RefreshTurn& turn) {
        return m_session->beginRefresh(driver, videoId, skipWithin, turn);
    });
}

Result<> HistoryStore::endRefresh(std::string_view videoId, bool recorded) {
    // A turn ended without a recording only gives its lock back: a store that
    // takes no writes ends it too.
    return run<std::monostate>(Purpose::Save, recorded ? Access::Write : Access::Read,
                               [&](StoreDriver& driver, std::monostate&) {
        return m_session->endRefresh(driver, videoId, recorded);
    });
}

Result<Text> HistoryStore::integrityCheck() {
    return run<Text>(Purpose::Read, Access::Read,
                     [&](StoreDriver& driver, Text& answer) { return m_session->checkIntegrity(driver, answer); });
}

}  // namespace trevolan::history
