#include "history/history_schema.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "history/history_messages.h"
#include "history/store_operations.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace {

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
constexpr const char* kVersion1 = R"sql(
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

// Version 2. The growth of each video's plays, brought up to date with its
// summary so that the list of videos still reads one table (the latest day
// and its plays are last_day and latest_plays); the alerts its rules raised,
// at most one per video, latest day (its key text) and rule, with the plays
// and the figure they were judged against, when raised, when shown on the
// desktop (delivered) and when posted to the webhook (NULL: not yet); a video's rule settings as NAME=VALUE texts; and the
// program's own settings by name.
constexpr const char* kVersion2 = R"sql(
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

constexpr std::array<const char*, kSchemaVersion> kMigrations = {kVersion1, kVersion2};

static_assert(kApplicationId == 1414682184, "the application id in the first migration");

// Whether the SQL declares `column` as "<column> ANY", as a CREATE TABLE or an
// ALTER TABLE … ADD COLUMN does.
constexpr bool declaresColumn(std::string_view sql, std::string_view column) {
    for (std::size_t at = sql.find(column); at != std::string_view::npos; at = sql.find(column, at + 1)) {
        const bool wordStart = at > 0 && (sql[at - 1] == ' ' || sql[at - 1] == '\n');
        if (wordStart && sql.substr(at + column.size()).starts_with(" ANY")) {
            return true;
        }
    }
    return false;
}

// Each metric has a count column, and some migration makes it.
static_assert(std::ranges::all_of(kDayCountColumns,
                                  [](std::string_view column) {
                                      return !column.empty() &&
                                             std::ranges::any_of(kMigrations, [column](const char* migration) {
                                                 return declaresColumn(migration, column);
                                             });
                                  }),
              "a metric without its day column: name it in kDayCountColumns and add it in a migration");

// One entry of sqlite_schema: its type, name, table and SQL text (empty for
// SQLite's own indexes).
using SchemaEntry = std::tuple<std::string, std::string, std::string, std::string>;
using Schema = std::vector<SchemaEntry>;

constexpr const char* kReadSchema =
    "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema ORDER BY type, name";

// What the migrations up to `version` make, as SQLite keeps it: they run on a
// database in memory, once per version.
const Schema& schemaOfVersion(int version) {
    static const std::array<Schema, kSchemaVersion + 1> schemas = [] {
        std::array<Schema, kSchemaVersion + 1> made;
        for (int v = 1; v <= kSchemaVersion; ++v) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            for (int m = 0; m < v; ++m) {
                sqlite3_exec(db, kMigrations[static_cast<std::size_t>(m)], nullptr, nullptr, nullptr);
            }
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, kReadSchema, -1, &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto column = [statement](int i) {
                    const unsigned char* text = sqlite3_column_text(statement, i);
                    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
                };
                made[static_cast<std::size_t>(v)].emplace_back(column(0), column(1), column(2), column(3));
            }
            sqlite3_finalize(statement);
            sqlite3_close_v2(db);
        }
        return made;
    }();
    return schemas[static_cast<std::size_t>(version)];
}

// Whether the store's tables, indexes, triggers and views are what the
// migrations up to `version` make. A store of a newer version, whose layout
// this program cannot know, holds no trigger and no view: ours read its
// tables and nothing else may run meanwhile (a statement of ours that does
// not fit its tables fails). sqlite_schema is read as data, so nothing in it
// runs.
std::optional<Problem> checkSchema(StoreConnection& connection, int version) {
    Schema found;
    if (auto problem = connection.query(kReadSchema, {}, [&](const SqliteStatement& row) {
            found.emplace_back(row.columnText(0), row.columnText(1), row.columnText(2), row.columnText(3));
        })) {
        return problem;
    }
    bool matches = true;
    if (version <= kSchemaVersion) {
        matches = found == schemaOfVersion(version);
    } else {
        matches = std::ranges::none_of(found, [](const SchemaEntry& entry) {
            return std::get<0>(entry) == "trigger" || std::get<0>(entry) == "view";
        });
    }
    if (!matches) {
        return Problem{FailureKind::Damaged, messages::unknownLayout(connection.file())};
    }
    return std::nullopt;
}

// Whether every stored time is one the program's clock can hold (seconds
// since 1970 within about ±292 years), so that no operation, reading or
// writing, goes on in a store with damaged times. The reads check each time
// again as they convert it.
std::optional<Problem> checkTimes(StoreConnection& connection) {
    bool outOfRange = false;
    if (auto problem = connection.query(
            "SELECT EXISTS (SELECT 1 FROM video WHERE first_analysed NOT BETWEEN :earliest AND :latest "
            "OR last_analysed NOT BETWEEN :earliest AND :latest) "
            "OR EXISTS (SELECT 1 FROM day WHERE fetched NOT BETWEEN :earliest AND :latest) "
            "OR EXISTS (SELECT 1 FROM alert WHERE raised NOT BETWEEN :earliest AND :latest "
            "OR delivered NOT BETWEEN :earliest AND :latest OR posted NOT BETWEEN :earliest AND :latest)",
            [&](SqliteStatement& s) {
                s.bind(":earliest", kEarliestStoredSeconds);
                s.bind(":latest", kLatestStoredSeconds);
            },
            [&](const SqliteStatement& row) { outOfRange = row.columnInt(0) != 0; })) {
        return problem;
    }
    if (outOfRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    return std::nullopt;
}

std::optional<Problem> readVersion(StoreConnection& connection, int& version) {
    return connection.query("PRAGMA user_version", {},
                            [&](const SqliteStatement& row) { version = static_cast<int>(row.columnInt(0)); });
}

// Brings the store to the current version in one transaction. The version is
// read again inside it: another program may have migrated meanwhile.
std::optional<Problem> migrate(StoreConnection& connection) {
    int version = 0;
    if (auto problem = readVersion(connection, version)) {
        return problem;
    }
    if (version == kSchemaVersion) {
        return std::nullopt;
    }
    return connection.inTransaction([&]() -> std::optional<Problem> {
        if (auto problem = readVersion(connection, version)) {
            return problem;
        }
        if (version > kSchemaVersion) {
            return Problem{FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)};
        }
        if (version < 0) {
            return Problem{FailureKind::Damaged, messages::unknownLayout(connection.file())};
        }
        if (auto problem = checkSchema(connection, version)) {
            return problem;
        }
        for (auto v = static_cast<std::size_t>(version); v < kMigrations.size(); ++v) {
            if (auto problem = connection.execute(kMigrations[v])) {
                return problem;
            }
        }
        // A store of version 1 learns the growth of the videos it holds.
        if (version == 1) {
            if (auto problem = refreshGrowth(connection)) {
                return problem;
            }
        }
        // The version is the program's own constant, not input.
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        if (version < kSchemaVersion) {
            return connection.execute(setVersion.c_str());
        }
        return std::nullopt;
    });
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

std::span<const char* const> migrations() {
    return kMigrations;
}

std::optional<Problem> prepareStore(StoreConnection& connection) {
    // What the file is, read before anything is written to it.
    std::int64_t applicationId = 0;
    int version = 0;
    std::int64_t objects = 0;
    if (auto problem =
            connection.query("SELECT (SELECT application_id FROM pragma_application_id()), "
                             "(SELECT user_version FROM pragma_user_version()), (SELECT count(*) FROM sqlite_schema)",
                             {}, [&](const SqliteStatement& row) {
                                 applicationId = row.columnInt(0);
                                 version = static_cast<int>(row.columnInt(1));
                                 objects = row.columnInt(2);
                             })) {
        return problem;
    }
    const bool fresh = applicationId == 0 && version == 0 && objects == 0;
    if (!fresh && applicationId != kApplicationId) {
        return Problem{FailureKind::ForeignFile, messages::foreignFile(connection.file())};
    }
    // A version no migration of ours makes is not read as any of ours.
    if (version < 0) {
        return Problem{FailureKind::Damaged, messages::unknownLayout(connection.file())};
    }
    if (auto problem = checkSchema(connection, version)) {
        return problem;
    }
    // A newer layout's tables may differ; its times are checked as they are read.
    if (version == kSchemaVersion) {
        if (auto problem = checkTimes(connection)) {
            return problem;
        }
    }
    if (version > kSchemaVersion) {
        // Readable, but nothing is written; query_only guards that.
        connection.refuseWrites({FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)});
        connection.execute("PRAGMA query_only = ON");
        return std::nullopt;
    }
    if (connection.readOnly()) {
        const Problem refusal{FailureKind::ReadOnly, messages::readOnly(connection.file(), "")};
        if (version < kSchemaVersion) {
            return refusal;
        }
        connection.refuseWrites(refusal);
        return std::nullopt;
    }
    if (auto problem = connection.useWalJournal()) {
        return problem;
    }
    return migrate(connection);
}

std::optional<Problem> checkWritableVersion(StoreConnection& connection) {
    int version = 0;
    if (auto problem = readVersion(connection, version)) {
        return problem;
    }
    if (version < kSchemaVersion) {
        return Problem{FailureKind::Damaged, messages::unknownLayout(connection.file())};
    }
    if (version > kSchemaVersion) {
        connection.refuseWrites({FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)});
        return connection.writeRefusal();
    }
    // Another program may have changed the layout since it was opened.
    return checkSchema(connection, version);
}

}  // namespace trevolan::history
