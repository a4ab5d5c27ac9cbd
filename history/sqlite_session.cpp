#include <stdlib.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "history/damaged_file.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/store_connection.h"
#include "history/store_session.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kDefaultBusyTimeout = std::chrono::seconds(5);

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
            for (const char* script : layoutScripts(Database::Sqlite, v)) {
                sqlite3_exec(db, script, nullptr, nullptr, nullptr);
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

// The columns of the current layout's tables: table, column and declared type.
using Column = std::tuple<std::string, std::string, std::string>;

const std::vector<Column>& columnsOfCurrentLayout() {
    static const std::vector<Column> columns = [] {
        std::vector<Column> made;
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        for (const char* script : layoutScripts(Database::Sqlite, kSchemaVersion)) {
            sqlite3_exec(db, script, nullptr, nullptr, nullptr);
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT m.name, c.name, c.type FROM sqlite_schema AS m, pragma_table_xinfo(m.name) AS c "
                           "WHERE m.type = 'table' ORDER BY m.name, c.cid",
                           -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto column = [statement](int i) {
                return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            };
            made.emplace_back(column(0), column(1), column(2));
        }
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        return made;
    }();
    return columns;
}

// Whether a newer program's tables still hold ours: every column of ours with
// its type, as plain tables with no generated or hidden column (a generated
// column could make any text on reading). Added columns are the newer
// program's business.
bool holdsOurColumns(StoreConnection& connection) {
    std::vector<Column> found;
    bool plain = true;
    if (connection.query("SELECT m.name, c.name, c.type, c.hidden, m.sql FROM sqlite_schema AS m, "
                         "pragma_table_xinfo(m.name) AS c WHERE m.type = 'table'",
                         {}, [&](const SqlRow& row) {
                             found.emplace_back(row.text(0), row.text(1), row.text(2));
                             plain = plain && row.integer(3) == 0 && !row.text(4).starts_with("CREATE VIRTUAL");
                         })) {
        return false;
    }
    return plain && std::ranges::all_of(columnsOfCurrentLayout(), [&](const Column& ours) {
               return std::ranges::find(found, ours) != found.end();
           });
}

// Whether the store's tables, indexes, triggers and views are what the
// migrations up to `version` make. A store of a newer version, whose layout
// this program cannot know, holds no trigger and no view but its documented
// ones: ours read its tables and nothing else may run meanwhile (a statement
// of ours that does not fit its tables fails). sqlite_schema is read as
// data, so nothing in it runs.
std::optional<Problem> checkSchema(StoreConnection& connection, int version) {
    Schema found;
    if (auto problem = connection.query(kReadSchema, {}, [&](const SqlRow& row) {
            found.emplace_back(row.text(0), row.text(1), row.text(2), row.text(3));
        })) {
        return problem;
    }
    bool matches = true;
    if (version <= kSchemaVersion) {
        matches = found == schemaOfVersion(version);
    } else {
        // Its documented views (trevolan_…) may be a newer program's; they
        // only read, and none of our statements reads them.
        matches = std::ranges::none_of(found,
                                       [](const SchemaEntry& entry) {
                                           return std::get<0>(entry) == "trigger" ||
                                                  (std::get<0>(entry) == "view" &&
                                                   !std::get<1>(entry).starts_with("trevolan_"));
                                       }) &&
                  holdsOurColumns(connection);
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
            "SELECT EXISTS (SELECT 1 FROM video WHERE first_analysed NOT BETWEEN $1 AND $2 "
            "OR last_analysed NOT BETWEEN $1 AND $2 OR refreshed_at NOT BETWEEN $1 AND $2) "
            "OR EXISTS (SELECT 1 FROM day WHERE fetched_at NOT BETWEEN $1 AND $2) "
            "OR EXISTS (SELECT 1 FROM alert WHERE raised NOT BETWEEN $1 AND $2 "
            "OR delivered NOT BETWEEN $1 AND $2 OR posted NOT BETWEEN $1 AND $2)",
            SqlParams().integer(kEarliestStoredSeconds).integer(kLatestStoredSeconds),
            [&](const SqlRow& row) { outOfRange = row.integer(0) != 0; })) {
        return problem;
    }
    if (outOfRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    return std::nullopt;
}

std::optional<Problem> readVersion(StoreConnection& connection, int& version) {
    return connection.query("PRAGMA user_version", {},
                            [&](const SqlRow& row) { version = static_cast<int>(row.integer(0)); });
}

// Brings the store to the current version in one transaction. The version is
// read again inside it: another program may have migrated meanwhile.
std::optional<Problem> migrateFile(StoreConnection& connection) {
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
        return migrate(connection, Database::Sqlite, version, "");
    });
}

// Readies a newly opened file for use: tells a new file, a store and
// another program's file apart, refuses as damaged a store whose version or
// layout our migrations do not make or whose times the clock cannot hold,
// refuses writes to a store of a newer version or a read-only one, turns the
// journal to WAL and brings an older store to the current version.
std::optional<Problem> prepareFile(StoreConnection& connection) {
    // What the file is, read before anything is written to it.
    std::int64_t applicationId = 0;
    int version = 0;
    std::int64_t objects = 0;
    if (auto problem =
            connection.query("SELECT (SELECT application_id FROM pragma_application_id()), "
                             "(SELECT user_version FROM pragma_user_version()), (SELECT count(*) FROM sqlite_schema)",
                             {}, [&](const SqlRow& row) {
                                 applicationId = row.integer(0);
                                 version = static_cast<int>(row.integer(1));
                                 objects = row.integer(2);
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
    return migrateFile(connection);
}

// Before a write: a store that another program brought to a newer version
// since it was opened takes no more writes; one whose version or layout is
// no longer ours is damaged.
std::optional<Problem> checkWritableVersion(StoreConnection& connection, std::optional<std::int64_t>& checkedSchema) {
    int version = 0;
    std::int64_t schema = 0;
    if (auto problem = connection.query("SELECT (SELECT user_version FROM pragma_user_version()), "
                                        "(SELECT schema_version FROM pragma_schema_version())",
                                        {}, [&](const SqlRow& row) {
                                            version = static_cast<int>(row.integer(0));
                                            schema = row.integer(1);
                                        })) {
        return problem;
    }
    if (version < kSchemaVersion) {
        return Problem{FailureKind::Damaged, messages::unknownLayout(connection.file())};
    }
    if (version > kSchemaVersion) {
        connection.refuseWrites({FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)});
        return connection.writeRefusal();
    }
    // Another program may have changed the layout since it was opened: the
    // schema's version in the file's header tells whether anyone did since
    // the last check.
    if (checkedSchema == schema) {
        return std::nullopt;
    }
    if (auto problem = checkSchema(connection, version)) {
        return problem;
    }
    checkedSchema = schema;
    return std::nullopt;
}

// The store in one SQLite file: see HistoryStore for what it does with the
// file. Each operation opens the file when it is not open yet.
class SqliteSession final : public StoreSession {
public:
    SqliteSession(std::optional<fs::path> file, const StoreOptions& options)
        : m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })),
          m_busyTimeout(options.busyTimeout.value_or(kDefaultBusyTimeout)),
          m_setAsideDamaged(options.setAsideDamaged.value_or(false)),
          m_readOnly(options.readOnly.value_or(false)) {
        if (file) {
            m_connection.emplace(*file, m_busyTimeout, m_readOnly);
        }
    }
    ~SqliteSession() override {
        m_connection.reset();
        if (!m_copyFolder.empty()) {
            std::error_code ignored;
            fs::remove_all(m_copyFolder, ignored);
        }
    }
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    // Damage met on the way sets the file aside (or, for a file the user
    // named, leaves it as it is), and the operation runs once more in a new store.
    std::optional<Problem> attempt(Access access, const Operation& operation, std::optional<Text>& notice) override {
        std::optional<Problem> problem = openAndRun(access, operation);
        if (problem && problem->kind == FailureKind::Damaged && !m_setAsideDamaged) {
            // Left as it is, and read afresh by the next operation.
            m_connection->closeUntouched();
            problem->cause = messages::damagedAndLeft(m_connection->file(), problem->cause);
        } else if (problem && problem->kind == FailureKind::Damaged) {
            problem = setAsideDamaged(*m_connection, m_clock(), notice);
            if (!problem) {
                problem = openAndRun(access, operation);
                if (problem && problem->kind == FailureKind::Damaged) {
                    problem->cause = messages::damagedAndKept(m_connection->file(), problem->cause);
                }
            }
        }
        return problem;
    }

    std::optional<Problem> readDataVersion(StoreDriver& driver, std::int64_t& version) override {
        return driver.query("PRAGMA data_version", {}, [&](const SqlRow& row) { version = row.integer(0); });
    }

    std::optional<Problem> checkIntegrity(StoreDriver& driver, Text& answer) override {
        return driver.query("PRAGMA integrity_check", {}, [&](const SqlRow& row) {
            answer += answer.empty() ? "" : "\n";
            answer += row.text(0);
        });
    }

    // One person's file: every refresh is this program's, and nothing is kept of it.
    std::optional<Problem> beginRefresh(StoreDriver&, std::string_view, std::chrono::hours,
                                        RefreshTurn& turn) override {
        turn.mine = true;
        return std::nullopt;
    }
    std::optional<Problem> endRefresh(StoreDriver&, std::string_view, bool) override { return std::nullopt; }

private:
    std::optional<Problem> openAndRun(Access access, const Operation& operation) {
        if (auto problem = openFile()) {
            return problem;
        }
        if (access == Access::Write) {
            if (m_connection->writeRefusal()) {
                return m_connection->writeRefusal();
            }
            if (auto problem = checkWritableVersion(*m_connection, m_checkedSchema)) {
                return problem;
            }
        }
        return operation(*m_connection);
    }

    std::optional<Problem> openFile() {
        if (!m_connection) {
            return Problem{FailureKind::NoLocation, messages::noHomeFolder()};
        }
        if (m_connection->isOpen()) {
            return std::nullopt;
        }
        m_checkedSchema.reset();
        std::optional<Problem> problem = m_connection->open();
        if (!problem) {
            problem = prepareFile(*m_connection);
        }
        if (problem && problem->kind == FailureKind::ReadOnly && m_readOnly && m_copyFolder.empty()) {
            problem = openUpgradedCopy();
        }
        if (problem && problem->kind == FailureKind::Damaged) {
            // Closed without a checkpoint, so that it is set aside as it was.
            m_connection->closeUntouched();
        } else if (problem) {
            m_connection->close();
        }
        return problem;
    }

    // A file of an older layout that is only to be read: copied whole as
    // SQLite reads it (VACUUM INTO) into a folder of its own in the temporary
    // folder, and the copy upgraded and read; the file stays as it was.
    std::optional<Problem> openUpgradedCopy() {
        std::string folder = (fs::temp_directory_path() / "trevolan-read-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            return Problem{FailureKind::CannotOpen, messages::folderNotMade(folder, messages::systemReason(errno))};
        }
        m_copyFolder = folder;
        const fs::path source = m_connection->file();
        const fs::path copy = m_copyFolder / "history.sqlite3";
        if (auto problem = m_connection->open()) {
            return problem;
        }
        std::optional<Problem> problem = m_connection->run("VACUUM INTO $1", SqlParams().text(copy.string()));
        m_connection->close();
        if (problem) {
            return problem;
        }
        m_connection.emplace(copy, m_busyTimeout);
        problem = m_connection->open();
        if (!problem) {
            problem = prepareFile(*m_connection);
        }
        if (!problem) {
            m_connection->refuseWrites({FailureKind::ReadOnly, messages::readOnly(source, "")});
        }
        return problem;
    }

    std::function<TimePoint()> m_clock;
    std::chrono::milliseconds m_busyTimeout;
    bool m_setAsideDamaged = false;
    bool m_readOnly = false;
    fs::path m_copyFolder;                        // the upgraded copy's, while there is one
    std::optional<std::int64_t> m_checkedSchema;  // the schema version last found ours
    std::optional<StoreConnection> m_connection;  // none without a file
};

// A store that is not to be used (a settings file that names no usable
// history): every operation fails with the same cause, worded for what it
// was to do, and nothing is kept.
class RefusingSession final : public StoreSession {
public:
    explicit RefusingSession(Failure refusal) : m_refusal(std::move(refusal)) {}

    std::optional<Problem> attempt(Access, const Operation&, std::optional<Text>&) override {
        return Problem{m_refusal.kind, m_refusal.reason};
    }
    std::optional<Problem> readDataVersion(StoreDriver&, std::int64_t&) override { return std::nullopt; }
    std::optional<Problem> checkIntegrity(StoreDriver&, Text&) override { return std::nullopt; }
    std::optional<Problem> beginRefresh(StoreDriver&, std::string_view, std::chrono::hours, RefreshTurn&) override {
        return std::nullopt;
    }
    std::optional<Problem> endRefresh(StoreDriver&, std::string_view, bool) override { return std::nullopt; }

private:
    Failure m_refusal;
};

}  // namespace

std::unique_ptr<StoreSession> makeSqliteSession(std::optional<fs::path> file, const StoreOptions& options) {
    return std::make_unique<SqliteSession>(std::move(file), options);
}

std::unique_ptr<StoreSession> makeRefusingSession(Failure refusal) {
    return std::make_unique<RefusingSession>(std::move(refusal));
}

}  // namespace trevolan::history
