#include "history/sqlite_connection.h"

#include <utility>

namespace trevolan::history {

SqliteConnection::~SqliteConnection() {
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

bool SqliteConnection::open(const std::filesystem::path& file, SqliteError& error, bool readOnly) {
    close();
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(
        file.c_str(), &db,
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (code != SQLITE_OK) {
        // A handle comes back even on most failures, to carry the message.
        error = db != nullptr ? SqliteError{code, sqlite3_system_errno(db), sqlite3_errmsg(db)}
                              : SqliteError{code, 0, sqlite3_errstr(code)};
        sqlite3_close_v2(db);
        return false;
    }
    // A history may come from anyone: its schema's triggers and views run no
    // function with side effects, and no statement can write the schema itself.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    m_db = db;
    SqliteError pragmaError;
    if (!execute("PRAGMA trusted_schema = OFF", pragmaError)) {
        error = pragmaError;
        close();
        return false;
    }
    return true;
}

bool SqliteConnection::readOnly() const {
    return m_db != nullptr && sqlite3_db_readonly(m_db, "main") == 1;
}

bool SqliteConnection::execute(const char* sql, SqliteError& error) {
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        error = lastError(code);
        return false;
    }
    return true;
}

SqliteError SqliteConnection::lastError(int code) const {
    if (m_db == nullptr) {
        return {code, 0, sqlite3_errstr(code)};
    }
    // The connection's own code carries the extended detail, unless a later
    // call (a reset) has replaced it.
    const int extended = sqlite3_extended_errcode(m_db);
    return {(extended & 0xff) == (code & 0xff) ? extended : code, sqlite3_system_errno(m_db), sqlite3_errmsg(m_db)};
}

void SqliteConnection::close() {
    if (m_db != nullptr) {
        sqlite3_close_v2(std::exchange(m_db, nullptr));
    }
}

void SqliteConnection::closeUntouched() {
    if (m_db != nullptr) {
        int keep = 1;
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        close();
    }
}

}  // namespace trevolan::history
