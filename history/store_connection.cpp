#include "history/store_connection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "platform/file_placement.h"

namespace trevolan::history {

namespace fs = std::filesystem;

StoreConnection::StoreConnection(fs::path file, std::chrono::milliseconds busyTimeout, bool readOnly)
    : m_file(std::move(file)), m_busyTimeout(busyTimeout), m_openReadOnly(readOnly), m_busyWait{.timeout = busyTimeout} {}

StoreConnection::~StoreConnection() {
    close();
}

// SQLite's own busy time-out sleeps up to 100 ms between tries, so a writer
// that commits again and again can keep the lock for longer than the whole
// time-out. Trying every millisecond finds the gap between two of its
// transactions.
int StoreConnection::waitWhileBusy(void* context, int tries) {
    auto& wait = *static_cast<BusyWait*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) {
        wait.since = now;
    }
    if (now - wait.since >= wait.timeout) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

std::optional<Problem> StoreConnection::open() {
    if (auto problem = makeFile()) {
        return problem;
    }
    SqliteError error;
    if (!m_connection.open(m_file, error, m_openReadOnly)) {
        return problemOf(error);
    }
    sqlite3_busy_handler(m_connection.handle(), &waitWhileBusy, &m_busyWait);
    m_writeRefusal.reset();
    return std::nullopt;
}

std::optional<Problem> StoreConnection::makeFile() {
    const fs::path folder = m_file.has_parent_path() ? m_file.parent_path() : fs::path(".");
    if (m_openReadOnly) {
        return checkRegularFile();
    }
    const platform::FoldersMade folders = platform::makeFolders(folder, 0700);
    if (!folders.result.ok()) {
        const int error = folders.result.error;
        return problemOfErrno(error, messages::folderNotMade(folders.failed, messages::systemReason(error)));
    }
    const platform::FileResult made = platform::makeFileIfMissing(m_file, 0600);
    if (!made.ok()) {
        return problemOfErrno(made.error, messages::fileNotMade(m_file, messages::systemReason(made.error)));
    }
    return checkRegularFile();
}

std::optional<Problem> StoreConnection::checkRegularFile() {
    struct stat status {};
    if (::stat(m_file.c_str(), &status) != 0) {
        return Problem{FailureKind::CannotOpen, messages::notOpened(m_file, messages::systemReason(errno))};
    }
    // A device or a pipe is no history: SQLite would read it as an empty
    // database and make its journal beside it.
    if (!S_ISREG(status.st_mode)) {
        return Problem{FailureKind::CannotOpen, messages::notRegularFile(m_file)};
    }
    m_device = status.st_dev;
    m_inode = status.st_ino;
    if (!m_openReadOnly) {
        restoreCompanionModes(status);
    }
    return std::nullopt;
}

// SQLite makes the -wal and -shm files with the mode of the history file. A
// read while the file was read-only (0444) leaves them read-only, and as
// long as that -shm is there SQLite opens it for reading only and every
// write fails, even once the file is writable again. Ours (the file's owner,
// and we may write the file) take the file's mode back.
void StoreConnection::restoreCompanionModes(const struct stat& fileStatus) const {
    if (fileStatus.st_uid != ::geteuid() || ::access(m_file.c_str(), W_OK) != 0) {
        return;
    }
    for (const char* companion : {"-wal", "-shm"}) {
        fs::path path = m_file;
        path += companion;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != fileStatus.st_uid ||
            (status.st_mode & S_IWUSR) != 0) {
            continue;
        }
        ::chmod(path.c_str(), fileStatus.st_mode & 0777);
    }
}

// Two programs opening a new file at once both read it in the old journal
// mode; the one that asks second for the write lock to turn it to WAL holds a
// read lock meanwhile, so SQLite fails it at once rather than wait (the busy
// handler is not called, waiting could deadlock). Asking again reads the file
// afresh and finds WAL already set.
std::optional<Problem> StoreConnection::useWalJournal() {
    BusyWait wait{.timeout = m_busyTimeout};
    for (int tries = 0;; ++tries) {
        std::optional<Problem> problem = run("PRAGMA journal_mode = WAL");
        if (!problem) {
            break;
        }
        if (problem->kind != FailureKind::Busy || waitWhileBusy(&wait, tries) == 0) {
            return problem;
        }
    }
    return execute("PRAGMA synchronous = FULL");
}

void StoreConnection::forget() {
    // The statements go first, so the connection really closes now.
    m_statements.clear();
    m_writeRefusal.reset();
}

void StoreConnection::close() {
    forget();
    m_connection.close();
}

void StoreConnection::closeUntouched() {
    forget();
    m_connection.closeUntouched();
}

bool StoreConnection::stillAtPath() const {
    struct stat status {};
    return ::stat(m_file.c_str(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode;
}

namespace {

// A row of a SQLite answer, read as the layout's types.
class SqliteRow final : public SqlRow {
public:
    SqliteRow(const SqliteStatement& statement, const std::function<Text(Text)>& cut)
        : m_statement(statement), m_cut(cut) {}

    bool isNull(int column) const override { return m_statement.columnType(column) == SQLITE_NULL; }
    std::int64_t integer(int column) const override { return m_statement.columnInt(column); }
    double real(int column) const override { return m_statement.columnReal(column); }
    Text text(int column) const override { return m_cut(m_statement.columnText(column)); }
    std::int64_t seconds(int column) const override { return m_statement.columnInt(column); }
    std::optional<std::int64_t> date(int column) const override {
        if (m_statement.columnType(column) != SQLITE_TEXT) {
            return std::nullopt;
        }
        const Text stored = m_statement.columnText(column);
        if (stored == "infinity") {
            return kUndatedDay;
        }
        const std::optional<analysis::CalendarDate> day = analysis::parseDate(stored);
        if (!day || analysis::formatDate(*day) != stored) {
            return std::nullopt;
        }
        return day->time_since_epoch().count();
    }

private:
    const SqliteStatement& m_statement;
    const std::function<Text(Text)>& m_cut;
};

void bindParam(SqliteStatement& statement, int index, const SqlParams::Param& param) {
    if (param.null) {
        statement.bindNull(index);
        return;
    }
    switch (param.type) {
    case SqlType::Integer:
    case SqlType::Boolean:
    case SqlType::Time:
        statement.bind(index, param.integer);
        return;
    case SqlType::Real:
        statement.bindReal(index, param.real);
        return;
    case SqlType::Utf8:
        // The parameters outlive the statement's use, which resets it.
        statement.bindUncopied(index, param.text);
        return;
    case SqlType::Date:
        statement.bind(index, param.integer == kUndatedDay
                                  ? Text("infinity")
                                  : analysis::formatDate(analysis::CalendarDate(std::chrono::days(param.integer))));
        return;
    }
}

}  // namespace

std::optional<Problem> StoreConnection::query(std::string_view sql, const SqlParams& params, const RowFn& row,
                                              int* changed) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        SqliteStatement prepared;
        const int code = prepared.prepare(m_connection.handle(), sqliteParameters(sql));
        if (code != SQLITE_OK) {
            return problemOf(m_connection.lastError(code));
        }
        found = m_statements.emplace(std::string(sql), std::move(prepared)).first;
    }
    SqliteStatement& statement = found->second;
    StatementUse use(statement);
    int index = 1;
    for (const SqlParams::Param& param : params.params()) {
        bindParam(statement, index++, param);
    }
    const std::function<Text(Text)> cut = [this](Text read) { return cutText(std::move(read)); };
    const SqliteRow answer(statement, cut);
    for (;;) {
        const int code = statement.step();
        if (code == SQLITE_ROW) {
            if (row) {
                row(answer);
            }
        } else if (code == SQLITE_DONE) {
            if (changed != nullptr) {
                *changed += m_connection.changes();
            }
            return std::nullopt;
        } else {
            return problemOf(m_connection.lastError(code));
        }
    }
}

const Dialect& StoreConnection::dialect() const {
    // One person's file: a day fetched again replaces the stored one. A
    // statement takes up to 32,766 parameters.
    static constexpr Dialect kSqlite{.laterFetchWins = "", .daysPerStatement = 500, .lockRow = ""};
    return kSqlite;
}

std::optional<Problem> StoreConnection::execute(const char* sql) {
    SqliteError error;
    if (!m_connection.execute(sql, error)) {
        return problemOf(error);
    }
    return std::nullopt;
}

std::optional<Problem> StoreConnection::inTransaction(const std::function<std::optional<Problem>()>& body) {
    if (auto problem = run("BEGIN IMMEDIATE")) {
        return problem;
    }
    std::optional<Problem> problem = body();
    if (!problem) {
        problem = run("COMMIT");
    }
    // Nothing to roll back when SQLite has already done it (a full disk, say).
    if (problem && sqlite3_get_autocommit(m_connection.handle()) == 0) {
        run("ROLLBACK");
    }
    return problem;
}

Problem StoreConnection::problemOf(const SqliteError& error) const {
    return problemFrom(error, {.file = m_file, .busyTimeout = m_busyTimeout, .writeRefusal = m_writeRefusal});
}

Problem StoreConnection::problemOfErrno(int errorNumber, Text cause) const {
    return problemFromErrno(errorNumber, std::move(cause), m_file);
}

}  // namespace trevolan::history
