#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace trevolan::history {

// A failed SQLite call: its extended result code, the system's error number
// behind it (0 when none) and SQLite's message.
struct SqliteError {
    int code = SQLITE_ERROR;
    int systemErrno = 0;
    std::string message;

    int primaryCode() const { return code & 0xff; }
};

// Owns one SQLite connection and closes it in its destructor. Movable, not
// copyable. sqlite3_close_v2 waits for the statements prepared on it to be
// finalised, so the order in which their owners go does not matter.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens an existing file for reading and writing (read-only when the
    // file takes no writes; see readOnly()). On failure nothing stays open.
    bool open(const std::filesystem::path& file, SqliteError& error, bool readOnly = false);

    bool valid() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }
    bool readOnly() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const { return sqlite3_changes(m_db); }

    // Runs the program's own SQL text, which takes no parameters; input never
    // goes into it (statements bind their parameters).
    bool execute(const char* sql, SqliteError& error);

    // The error state of the connection after a call gave `code`.
    SqliteError lastError(int code) const;

    void close();
    // Closes without the checkpoint SQLite does on the last close and keeps
    // the WAL file, so that a file being set aside stays exactly as it was.
    void closeUntouched();

private:
    sqlite3* m_db = nullptr;
};

}  // namespace trevolan::history
