#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace trevolan::history {

// Owns one prepared statement and finalises it in its destructor. Movable,
// not copyable. Parameters are bound, never written into the SQL.
class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepares the program's own SQL text for repeated use; the result code.
    int prepare(sqlite3* db, std::string_view sql);
    bool valid() const { return m_statement != nullptr; }

    // Parameters count from 1. A failed bind shows in the next step().
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    // A text SQLite reads in place: it must stay until the statement is reset.
    void bindUncopied(int index, std::string_view text);
    void bindNull(int index);
    void bindReal(int index, double value);

    // Named parameters, ":video" say, bound by name. A name the statement does
    // not have fails the next step() with SQLITE_RANGE.
    void bind(const char* name, std::int64_t value);
    void bind(const char* name, std::string_view text);
    void bindNull(const char* name);
    void bindReal(const char* name, double value);

    // SQLITE_ROW, SQLITE_DONE or the error code.
    int step();

    // Makes the statement ready for its next use and clears its parameters;
    // this also ends the read it may hold open.
    void reset();

    int columnType(int column) const;
    std::int64_t columnInt(int column) const;
    double columnReal(int column) const;
    // The column as text: integers in decimal, NULL as "".
    std::string columnText(int column) const;

    void finalize();

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_bindError = SQLITE_OK;
};

// Resets a statement when the scope it is used in ends, whichever way.
class StatementUse {
public:
    explicit StatementUse(SqliteStatement& statement) : m_statement(statement) {}
    ~StatementUse() { m_statement.reset(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    SqliteStatement& m_statement;
};

}  // namespace trevolan::history
