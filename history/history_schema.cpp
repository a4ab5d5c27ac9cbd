#include "history/history_schema.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace {

// --- Version 1 ---

// Version 1. One row per video with its labels and a summary of its days that
// each recording brings up to date (so that listing all videos reads this
// table alone), and one row per video and day. Days are keyed by the date
// number YYYYMMDD when the date is recognisable and by the text as received
// otherwise; integers sort before texts, so unrecognised dates come after all
// others, in the byte order of their texts. `shown` holds the date as
// received only when it is not the key's own YYYY-MM-DD. Counts are kept as
// integers when the integer gives back the received text exactly, as texts
// otherwise (STRICT's ANY keeps what is bound). Times are seconds since 1970.
// Integer keys, WITHOUT ROWID and these compact forms keep a video-day small.
constexpr const char* kSqliteVersion1 = R"sql(
CREATE TABLE video (
    id INTEGER PRIMARY KEY,
    video_id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    author TEXT NOT NULL DEFAULT '',
    publish_time TEXT NOT NULL DEFAULT '',
    category TEXT NOT NULL DEFAULT '',
    music_author TEXT NOT NULL DEFAULT '',
    music_title TEXT NOT NULL DEFAULT '',
    first_analysed INTEGER,
    last_analysed INTEGER,
    watched INTEGER NOT NULL DEFAULT 0,
    day_count INTEGER NOT NULL DEFAULT 0,
    first_day TEXT,
    last_day TEXT,
    latest_plays ANY
) STRICT;
CREATE TABLE day (
    video INTEGER NOT NULL,
    day ANY NOT NULL,
    shown TEXT,
    plays ANY NOT NULL,
    likes ANY NOT NULL,
    comments ANY NOT NULL,
    follows ANY NOT NULL,
    downloads ANY NOT NULL,
    shares ANY NOT NULL,
    fetched INTEGER NOT NULL,
    PRIMARY KEY (video, day)
) STRICT, WITHOUT ROWID;
PRAGMA application_id = 1414682184;
)sql";

// In a PostgreSQL database, with its types: every text received from outside
// (ids, labels, dates, counts, settings) as bytea, kept byte for byte; times
// as seconds since 1970. A day is keyed by its date number, or by 2147483647
// and its text; it keeps when it was fetched and by whom (user@host).
// store_change is advanced by every write transaction: what dataVersion reads.
constexpr const char* kPostgresVersion1 = R"sql(
CREATE TABLE layout_version (
    version integer PRIMARY KEY,
    made_at timestamptz NOT NULL DEFAULT now(),
    made_by text NOT NULL
);
CREATE SEQUENCE store_change;
CREATE TABLE video (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video_id bytea NOT NULL UNIQUE,
    title bytea NOT NULL DEFAULT '',
    author bytea NOT NULL DEFAULT '',
    publish_time bytea NOT NULL DEFAULT '',
    category bytea NOT NULL DEFAULT '',
    music_author bytea NOT NULL DEFAULT '',
    music_title bytea NOT NULL DEFAULT '',
    first_analysed bigint,
    last_analysed bigint,
    watched boolean NOT NULL DEFAULT false,
    day_count integer NOT NULL DEFAULT 0,
    first_day bytea,
    last_day bytea,
    latest_plays bytea,
    plays_change bigint,
    plays_change_percent double precision,
    mean_of_last_7 double precision,
    peak_day bytea,
    peak_plays bigint,
    days_since_peak bigint,
    total_plays bigint
);
CREATE INDEX video_by_last_analysed ON video (last_analysed DESC NULLS LAST, video_id);
CREATE TABLE day (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day_number integer NOT NULL,
    day_text bytea NOT NULL,
    shown bytea,
    plays bytea NOT NULL,
    likes bytea NOT NULL,
    comments bytea NOT NULL,
    follows bytea NOT NULL,
    downloads bytea NOT NULL,
    shares bytea NOT NULL,
    fetched_at bigint NOT NULL,
    fetched_by text NOT NULL,
    PRIMARY KEY (video, day_number, day_text)
);
CREATE TABLE alert (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day bytea NOT NULL,
    rule text NOT NULL,
    value bigint NOT NULL,
    reference double precision NOT NULL,
    raised bigint NOT NULL,
    delivered bigint,
    posted bigint,
    UNIQUE (video, day, rule)
);
CREATE TABLE rule_setting (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    name text NOT NULL,
    value text NOT NULL,
    PRIMARY KEY (video, name)
);
CREATE TABLE setting (
    name bytea PRIMARY KEY,
    value bytea NOT NULL
);
)sql";

// --- Version 2 ---

// Version 2. The growth of each video's plays, brought up to date with its
// summary so that the list of videos still reads one table (the latest day
// and its plays are last_day and latest_plays); the alerts its rules raised,
// at most one per video, latest day (its key text) and rule, with the plays
// and the figure they were judged against, when raised, when shown on the
// desktop (delivered) and when posted to the webhook (NULL: not yet); a video's rule settings as NAME=VALUE texts; and the
// program's own settings by name.
constexpr const char* kSqliteVersion2 = R"sql(
ALTER TABLE video ADD COLUMN plays_change INTEGER;
ALTER TABLE video ADD COLUMN plays_change_percent REAL;
ALTER TABLE video ADD COLUMN mean_of_last_7 REAL;
ALTER TABLE video ADD COLUMN peak_day TEXT;
ALTER TABLE video ADD COLUMN peak_plays INTEGER;
ALTER TABLE video ADD COLUMN days_since_peak INTEGER;
ALTER TABLE video ADD COLUMN total_plays INTEGER;
CREATE TABLE alert (
    id INTEGER PRIMARY KEY,
    video INTEGER NOT NULL,
    day TEXT NOT NULL,
    rule TEXT NOT NULL,
    value INTEGER NOT NULL,
    reference REAL NOT NULL,
    raised INTEGER NOT NULL,
    delivered INTEGER,
    posted INTEGER,
    UNIQUE (video, day, rule)
) STRICT;
CREATE TABLE rule_setting (
    video INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (video, name)
) STRICT, WITHOUT ROWID;
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) STRICT, WITHOUT ROWID;
)sql";

// Each video keeps when it was last refreshed and by whom, which the
// refreshes of a team's programs read before asking the API.
constexpr const char* kPostgresVersion2 = R"sql(
ALTER TABLE video ADD COLUMN refreshed_at bigint, ADD COLUMN refreshed_by text;
)sql";

// --- Version 3: typed columns, the same layout in both databases ---
//
// Ids, labels, settings and day texts as text (valid UTF-8: what was stored
// as other bytes comes over with U+FFFD in place of each invalid sequence, and
// of each NUL); a day as a date, 'infinity' for one that is no calendar date,
// whose text is then day_text; `shown` keeps the date as received only when
// it is not the day's own YYYY-MM-DD; each count as a 64-bit integer, with its
// text beside it only where the integer does not give it back ("007",
// "1.5万", a number past 64 bits); times as seconds since 1970 in SQLite and
// timestamptz in PostgreSQL. The old tables are renamed, the new ones made,
// the rows copied over (copyIntoTypedLayout), and the old tables dropped.
// Two views, trevolan_days and trevolan_videos, are the documented face for
// people and their tools: their columns stay as they are in later versions.

constexpr const char* kSqliteVersion3 = R"sql(
ALTER TABLE video RENAME TO old_video;
ALTER TABLE day RENAME TO old_day;
ALTER TABLE alert RENAME TO old_alert;
ALTER TABLE rule_setting RENAME TO old_rule_setting;
ALTER TABLE setting RENAME TO old_setting;
CREATE TABLE video (
    id INTEGER PRIMARY KEY,
    video_id TEXT NOT NULL UNIQUE,
    title TEXT NOT NULL DEFAULT '',
    author TEXT NOT NULL DEFAULT '',
    publish_time TEXT NOT NULL DEFAULT '',
    category TEXT NOT NULL DEFAULT '',
    music_author TEXT NOT NULL DEFAULT '',
    music_title TEXT NOT NULL DEFAULT '',
    first_analysed INTEGER,
    last_analysed INTEGER,
    watched INTEGER NOT NULL DEFAULT 0,
    day_count INTEGER NOT NULL DEFAULT 0,
    first_day TEXT,
    last_day TEXT,
    latest_plays INTEGER,
    latest_plays_text TEXT,
    plays_change INTEGER,
    plays_change_percent REAL,
    mean_of_last_7 REAL,
    peak_day TEXT,
    peak_plays INTEGER,
    days_since_peak INTEGER,
    total_plays INTEGER,
    refreshed_at INTEGER,
    refreshed_by TEXT
) STRICT;
CREATE TABLE day (
    video INTEGER NOT NULL,
    day TEXT NOT NULL,
    day_text TEXT NOT NULL DEFAULT '',
    shown TEXT,
    plays INTEGER,
    likes INTEGER,
    comments INTEGER,
    follows INTEGER,
    downloads INTEGER,
    shares INTEGER,
    plays_text TEXT,
    likes_text TEXT,
    comments_text TEXT,
    follows_text TEXT,
    downloads_text TEXT,
    shares_text TEXT,
    fetched_at INTEGER NOT NULL,
    fetched_by TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (video, day, day_text)
) STRICT, WITHOUT ROWID;
CREATE TABLE alert (
    id INTEGER PRIMARY KEY,
    video INTEGER NOT NULL,
    day TEXT NOT NULL,
    rule TEXT NOT NULL,
    value INTEGER NOT NULL,
    reference REAL NOT NULL,
    raised INTEGER NOT NULL,
    delivered INTEGER,
    posted INTEGER,
    UNIQUE (video, day, rule)
) STRICT;
CREATE TABLE rule_setting (
    video INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (video, name)
) STRICT, WITHOUT ROWID;
CREATE TABLE setting (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) STRICT, WITHOUT ROWID;
)sql";

constexpr const char* kSqliteVersion3Done = R"sql(
DROP TABLE old_video;
DROP TABLE old_day;
DROP TABLE old_alert;
DROP TABLE old_rule_setting;
DROP TABLE old_setting;
CREATE VIEW trevolan_days AS
SELECT v.video_id, v.title, v.author,
    CASE WHEN d.day = 'infinity' THEN NULL ELSE d.day END AS day,
    coalesce(d.shown, nullif(d.day_text, ''), d.day) AS day_as_received,
    d.plays, d.likes, d.comments, d.follows, d.downloads, d.shares,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.likes / d.plays, 3) END AS like_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.comments / d.plays, 3) END AS comment_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.follows / d.plays, 3) END AS follow_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.downloads / d.plays, 3) END AS download_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.shares / d.plays, 3) END AS share_rate,
    datetime(d.fetched_at, 'unixepoch') AS fetched_at, d.fetched_by
FROM day AS d JOIN video AS v ON v.id = d.video;
CREATE VIEW trevolan_videos AS
SELECT video_id, title, author, publish_time, category, music_author, music_title,
    watched, day_count AS days_stored,
    CASE WHEN first_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN first_day END AS first_day,
    CASE WHEN last_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN last_day END AS last_day,
    latest_plays, plays_change, plays_change_percent, mean_of_last_7,
    CASE WHEN peak_day GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' THEN peak_day END AS peak_day,
    peak_plays, days_since_peak, total_plays,
    datetime(first_analysed, 'unixepoch') AS first_analysed, datetime(last_analysed, 'unixepoch') AS last_analysed
FROM video;
)sql";

constexpr const char* kPostgresVersion3 = R"sql(
DROP INDEX video_by_last_analysed;
ALTER TABLE video RENAME TO old_video;
ALTER TABLE day RENAME TO old_day;
ALTER TABLE alert RENAME TO old_alert;
ALTER TABLE rule_setting RENAME TO old_rule_setting;
ALTER TABLE setting RENAME TO old_setting;
CREATE TABLE video (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video_id text COLLATE "C" NOT NULL UNIQUE,
    title text NOT NULL DEFAULT '',
    author text NOT NULL DEFAULT '',
    publish_time text NOT NULL DEFAULT '',
    category text NOT NULL DEFAULT '',
    music_author text NOT NULL DEFAULT '',
    music_title text NOT NULL DEFAULT '',
    first_analysed timestamptz,
    last_analysed timestamptz,
    watched boolean NOT NULL DEFAULT false,
    day_count integer NOT NULL DEFAULT 0,
    first_day text,
    last_day text,
    latest_plays bigint,
    latest_plays_text text,
    plays_change bigint,
    plays_change_percent double precision,
    mean_of_last_7 double precision,
    peak_day text,
    peak_plays bigint,
    days_since_peak bigint,
    total_plays bigint,
    refreshed_at timestamptz,
    refreshed_by text
);
CREATE INDEX video_by_last_analysed ON video (last_analysed DESC NULLS LAST, video_id);
CREATE TABLE day (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day date NOT NULL,
    day_text text COLLATE "C" NOT NULL DEFAULT '',
    shown text,
    plays bigint,
    likes bigint,
    comments bigint,
    follows bigint,
    downloads bigint,
    shares bigint,
    plays_text text,
    likes_text text,
    comments_text text,
    follows_text text,
    downloads_text text,
    shares_text text,
    fetched_at timestamptz NOT NULL,
    fetched_by text NOT NULL DEFAULT '',
    PRIMARY KEY (video, day, day_text)
);
CREATE TABLE alert (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    day text COLLATE "C" NOT NULL,
    rule text COLLATE "C" NOT NULL,
    value bigint NOT NULL,
    reference double precision NOT NULL,
    raised timestamptz NOT NULL,
    delivered timestamptz,
    posted timestamptz,
    UNIQUE (video, day, rule)
);
CREATE TABLE rule_setting (
    video bigint NOT NULL REFERENCES video (id) ON DELETE CASCADE,
    name text COLLATE "C" NOT NULL,
    value text NOT NULL,
    PRIMARY KEY (video, name)
);
CREATE TABLE setting (
    name text COLLATE "C" PRIMARY KEY,
    value text NOT NULL
);
)sql";

constexpr const char* kPostgresVersion3Done = R"sql(
DROP TABLE old_alert;
DROP TABLE old_rule_setting;
DROP TABLE old_day;
DROP TABLE old_video;
DROP TABLE old_setting;
CREATE VIEW trevolan_days AS
SELECT v.video_id, v.title, v.author,
    CASE WHEN d.day = 'infinity' THEN NULL ELSE d.day END AS day,
    coalesce(d.shown, nullif(d.day_text, ''), to_char(d.day, 'YYYY-MM-DD')) AS day_as_received,
    d.plays, d.likes, d.comments, d.follows, d.downloads, d.shares,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.likes / d.plays, 3) END AS like_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.comments / d.plays, 3) END AS comment_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.follows / d.plays, 3) END AS follow_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.downloads / d.plays, 3) END AS download_rate,
    CASE WHEN d.plays > 0 THEN round(100.0 * d.shares / d.plays, 3) END AS share_rate,
    d.fetched_at, d.fetched_by
FROM day AS d JOIN video AS v ON v.id = d.video;
CREATE VIEW trevolan_videos AS
SELECT video_id, title, author, publish_time, category, music_author, music_title,
    watched, day_count AS days_stored,
    CASE WHEN first_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(first_day, 'YYYY-MM-DD') END AS first_day,
    CASE WHEN last_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(last_day, 'YYYY-MM-DD') END AS last_day,
    latest_plays, plays_change, plays_change_percent, mean_of_last_7,
    CASE WHEN peak_day ~ '^\d{4}-\d{2}-\d{2}$' THEN to_date(peak_day, 'YYYY-MM-DD') END AS peak_day,
    peak_plays, days_since_peak, total_plays, first_analysed, last_analysed
FROM video;
)sql";

// --- Version 4: desktop marks per person ---
//
// An alert shown on a desktop is marked for the person it was shown to
// (user@host, as fetched_by names them), one row each in alert_shown; the
// webhook's mark (alert.posted) stays the team's. alert.delivered keeps the
// marks made before: an alert shown then counts as shown to everyone, so
// that no one is shown it again after the upgrade. The column stays, so that
// an earlier program still reads a store of this layout.

constexpr const char* kSqliteVersion4 = R"sql(
CREATE TABLE alert_shown (
    alert INTEGER NOT NULL,
    person TEXT NOT NULL,
    shown INTEGER NOT NULL,
    PRIMARY KEY (alert, person)
) STRICT, WITHOUT ROWID;
)sql";

constexpr const char* kPostgresVersion4 = R"sql(
CREATE TABLE alert_shown (
    alert bigint NOT NULL REFERENCES alert (id) ON DELETE CASCADE,
    person text COLLATE "C" NOT NULL,
    shown timestamptz NOT NULL,
    PRIMARY KEY (alert, person)
);
)sql";

// One version's SQL in each database, and whether its rows are copied into
// new tables between `before` and `after`.
struct Migration {
    const char* sqlite;
    const char* postgres;
    bool copiesRows = false;
    const char* sqliteAfter = nullptr;
    const char* postgresAfter = nullptr;
};

constexpr std::array<Migration, kSchemaVersion> kMigrations = {{
    {.sqlite = kSqliteVersion1, .postgres = kPostgresVersion1},
    {.sqlite = kSqliteVersion2, .postgres = kPostgresVersion2},
    {.sqlite = kSqliteVersion3,
     .postgres = kPostgresVersion3,
     .copiesRows = true,
     .sqliteAfter = kSqliteVersion3Done,
     .postgresAfter = kPostgresVersion3Done},
    {.sqlite = kSqliteVersion4, .postgres = kPostgresVersion4},
}};

static_assert(kApplicationId == 1414682184, "the application id in the first migration");

// Whether a migration's SQL declares `column` with `type`, as a CREATE TABLE
// or an ALTER TABLE … ADD COLUMN does: "<column> <type>".
constexpr bool declares(std::string_view sql, std::string_view column, std::string_view type) {
    for (std::size_t at = sql.find(column); at != std::string_view::npos; at = sql.find(column, at + 1)) {
        const bool wordStart = at > 0 && (sql[at - 1] == ' ' || sql[at - 1] == '\n');
        const std::string_view rest = sql.substr(at + column.size());
        if (wordStart && rest.size() > type.size() && rest[0] == ' ' && rest.substr(1).starts_with(type)) {
            return true;
        }
    }
    return false;
}

constexpr bool declaredInBoth(std::string_view column, std::string_view sqliteType, std::string_view postgresType) {
    return std::ranges::any_of(kMigrations, [&](const Migration& m) { return declares(m.sqlite, column, sqliteType); }) &&
           std::ranges::any_of(kMigrations, [&](const Migration& m) { return declares(m.postgres, column, postgresType); });
}

// Each metric has its integer and its text column in both databases.
static_assert(std::ranges::all_of(kDayCountColumns,
                                  [](std::string_view column) {
                                      return !column.empty() && declaredInBoth(column, "INTEGER", "bigint") &&
                                             declaredInBoth(std::string(column) + "_text", "TEXT", "text");
                                  }),
              "a metric without its day columns: name it in kDayCountColumns and add both in a migration");

// --- Copying the rows of version 2 into the typed tables ---

// What each database's old tables are read with: the same columns in the
// same order, whatever their names and types were.
struct OldRows {
    const char* videos;  // id, video_id, six labels, first and last analysed, watched, refreshed at and by
    const char* days;    // of the video $1: day key, day text, shown, six counts, fetched, fetched by
    const char* alerts;
    const char* ruleSettings;
    const char* settings;
};

constexpr OldRows kSqliteOldRows = {
    .videos = "SELECT id, video_id, title, author, publish_time, category, music_author, music_title, "
              "first_analysed, last_analysed, watched, NULL, NULL FROM old_video ORDER BY id",
    .days = "SELECT day, NULL, shown, plays, likes, comments, follows, downloads, shares, fetched, '' "
            "FROM old_day WHERE video = $1",
    .alerts = "SELECT video, day, rule, value, reference, raised, delivered, posted FROM old_alert ORDER BY id",
    .ruleSettings = "SELECT video, name, value FROM old_rule_setting",
    .settings = "SELECT name, value FROM old_setting",
};

constexpr OldRows kPostgresOldRows = {
    .videos = "SELECT id, video_id, title, author, publish_time, category, music_author, music_title, "
              "first_analysed, last_analysed, watched, refreshed_at, refreshed_by FROM old_video ORDER BY id",
    .days = "SELECT day_number, day_text, shown, plays, likes, comments, follows, downloads, shares, fetched_at, "
            "fetched_by FROM old_day WHERE video = $1",
    .alerts = "SELECT video, day, rule, value, reference, raised, delivered, posted FROM old_alert ORDER BY id",
    .ruleSettings = "SELECT video, name, value FROM old_rule_setting",
    .settings = "SELECT name, value FROM old_setting",
};

// An old time in seconds since 1970; one the program's clock cannot hold is damage.
std::optional<TimePoint> oldTime(const SqlRow& row, int column, bool& inRange) {
    if (row.isNull(column)) {
        return std::nullopt;
    }
    const std::int64_t seconds = row.integer(column);
    if (seconds < kEarliestStoredSeconds || seconds > kLatestStoredSeconds) {
        inRange = false;
        return TimePoint();
    }
    return TimePoint(std::chrono::seconds(seconds));
}

// The date of an old day row as received: `shown` when kept, else its key's
// own form: YYYY-MM-DD for a date number, else the key's text (SQLite's
// key column, or PostgreSQL's day_text beside its 2147483647).
Text oldDate(const SqlRow& row) {
    if (!row.isNull(2)) {
        return row.text(2);
    }
    const Text key = row.text(0);
    if (!row.isNull(1) && key == "2147483647") {
        return row.text(1);
    }
    if (!key.empty() && std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; }) && key.size() <= 9) {
        if (const auto day = analysis::dayOfDateNumber(std::stoll(key))) {
            return analysis::formatDate(*day);
        }
    }
    return key;
}

struct OldDay {
    analysis::Day day;
    TimePoint fetchedAt;
    Text fetchedBy;
};

std::optional<Problem> copyDays(StoreDriver& driver, const OldRows& old, std::int64_t from, std::int64_t to,
                                bool& inRange) {
    std::vector<OldDay> days;
    if (auto problem = driver.query(old.days, SqlParams().integer(from), [&](const SqlRow& row) {
            std::array<Text, kDayCountColumns.size()> counts;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                counts[i] = row.text(3 + static_cast<int>(i));
            }
            days.push_back({.day = analysis::makeDay(oldDate(row), counts),
                            .fetchedAt = oldTime(row, 9, inRange).value_or(TimePoint()),
                            .fetchedBy = row.text(10)});
        })) {
        return problem;
    }
    // The days of one fetch go in together, as they were recorded.
    std::map<std::pair<TimePoint, Text>, std::vector<analysis::Day>> fetches;
    for (OldDay& day : days) {
        fetches[{day.fetchedAt, day.fetchedBy}].push_back(std::move(day.day));
    }
    for (const auto& [fetch, fetched] : fetches) {
        if (auto problem = putDays(driver, to, fetched, fetch.first, fetch.second)) {
            return problem;
        }
    }
    return std::nullopt;
}

// Copies every row of the old tables into the new ones: videos in their old
// order (their new ids follow it), days, alerts, rule settings and settings;
// each video's summary is made anew from its days, as recording makes it.
std::optional<Problem> copyIntoTypedLayout(StoreDriver& driver, Database database) {
    const OldRows& old = database == Database::Sqlite ? kSqliteOldRows : kPostgresOldRows;
    bool inRange = true;
    struct OldVideo {
        std::int64_t id;
        SqlParams row;
    };
    std::vector<OldVideo> videos;
    if (auto problem = driver.query(old.videos, {}, [&](const SqlRow& row) {
            SqlParams params;
            for (int column = 1; column <= 7; ++column) {
                params.text(row.text(column));
            }
            params.optionalTime(oldTime(row, 8, inRange)).optionalTime(oldTime(row, 9, inRange));
            params.boolean(row.integer(10) != 0);
            params.optionalTime(oldTime(row, 11, inRange));
            params.optionalText(row.optionalText(12));
            videos.push_back({row.integer(0), std::move(params)});
        })) {
        return problem;
    }
    std::map<std::int64_t, std::int64_t> newId;
    for (const OldVideo& video : videos) {
        std::int64_t id = 0;
        if (auto problem = driver.query(
                "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, "
                "first_analysed, last_analysed, watched, refreshed_at, refreshed_by) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
                video.row, [&](const SqlRow& row) { id = row.integer(0); })) {
            return problem;
        }
        newId[video.id] = id;
        if (auto problem = copyDays(driver, old, video.id, id, inRange)) {
            return problem;
        }
        std::vector<analysis::Day> days;
        if (auto problem = readPlays(driver, id, days)) {
            return problem;
        }
        int daysStored = 0;
        if (!days.empty()) {
            if (auto problem = updateSummary(driver, id, days, daysStored)) {
                return problem;
            }
        }
    }
    const auto videoOf = [&](const SqlRow& row) {
        const auto found = newId.find(row.integer(0));
        return found == newId.end() ? std::optional<std::int64_t>() : std::optional<std::int64_t>(found->second);
    };
    std::vector<SqlParams> alerts;
    std::vector<SqlParams> ruleSettings;
    std::vector<SqlParams> settings;
    if (auto problem = driver.query(old.alerts, {}, [&](const SqlRow& row) {
            if (const auto video = videoOf(row)) {
                alerts.push_back(SqlParams()
                                     .integer(*video)
                                     .text(row.text(1))
                                     .text(row.text(2))
                                     .integer(row.integer(3))
                                     .real(row.real(4))
                                     .optionalTime(oldTime(row, 5, inRange))
                                     .optionalTime(oldTime(row, 6, inRange))
                                     .optionalTime(oldTime(row, 7, inRange)));
            }
        })) {
        return problem;
    }
    if (auto problem = driver.query(old.ruleSettings, {}, [&](const SqlRow& row) {
            if (const auto video = videoOf(row)) {
                ruleSettings.push_back(SqlParams().integer(*video).text(row.text(1)).text(row.text(2)));
            }
        })) {
        return problem;
    }
    if (auto problem = driver.query(old.settings, {}, [&](const SqlRow& row) {
            settings.push_back(SqlParams().text(row.text(0)).text(row.text(1)));
        })) {
        return problem;
    }
    if (!inRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    // Texts made equal by the move to valid UTF-8 keep the first row.
    for (const SqlParams& alert : alerts) {
        if (auto problem = driver.run("INSERT INTO alert (video, day, rule, value, reference, raised, delivered, "
                                      "posted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
                                      "ON CONFLICT (video, day, rule) DO NOTHING",
                                      alert)) {
            return problem;
        }
    }
    for (const SqlParams& setting : ruleSettings) {
        if (auto problem = driver.run("INSERT INTO rule_setting (video, name, value) VALUES ($1, $2, $3) "
                                      "ON CONFLICT (video, name) DO NOTHING",
                                      setting)) {
            return problem;
        }
    }
    for (const SqlParams& setting : settings) {
        if (auto problem = driver.run(
                "INSERT INTO setting (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING", setting)) {
            return problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string dayCountList(std::string_view prefix) {
    std::string list;
    for (const std::string_view column : kDayCountColumns) {
        list += list.empty() ? "" : ", ";
        list += prefix;
        list += column;
    }
    return list;
}

std::vector<const char*> layoutScripts(Database database, int version) {
    std::vector<const char*> scripts;
    for (int v = 0; v < version && v < kSchemaVersion; ++v) {
        const Migration& migration = kMigrations[static_cast<std::size_t>(v)];
        scripts.push_back(database == Database::Sqlite ? migration.sqlite : migration.postgres);
        if (migration.copiesRows) {
            scripts.push_back(database == Database::Sqlite ? migration.sqliteAfter : migration.postgresAfter);
        }
    }
    return scripts;
}

std::optional<Problem> migrate(StoreDriver& driver, Database database, int version, std::string_view migratedBy) {
    for (int v = version; v < kSchemaVersion; ++v) {
        const Migration& migration = kMigrations[static_cast<std::size_t>(v)];
        if (auto problem = driver.execute(database == Database::Sqlite ? migration.sqlite : migration.postgres)) {
            return problem;
        }
        if (migration.copiesRows) {
            if (auto problem = copyIntoTypedLayout(driver, database)) {
                return problem;
            }
            if (auto problem =
                    driver.execute(database == Database::Sqlite ? migration.sqliteAfter : migration.postgresAfter)) {
                return problem;
            }
        }
        if (database == Database::Postgres) {
            if (auto problem = driver.run("INSERT INTO layout_version (version, made_by) VALUES ($1, $2)",
                                          SqlParams().integer(v + 1).text(migratedBy))) {
                return problem;
            }
        }
    }
    // SQLite's version is the program's own constant, not input.
    if (database == Database::Sqlite && version < kSchemaVersion) {
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        return driver.execute(setVersion.c_str());
    }
    return std::nullopt;
}

}  // namespace trevolan::history
