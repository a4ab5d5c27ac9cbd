/*
 * Carries one SQLite statement through its cycle: prepare, bind, step, read the columns, then
 * reset for another round or finalise. The bind calls return nothing. The first code that is not
 * SQLITE_OK stays in m_bindError, and step() returns it instead of running the statement. Both
 * reset() and finalize() clear that code.
 */
#include "history/sqlite_statement.h"

#include <utility>

namespace trevolan::history {

SqliteStatement::~SqliteStatement() {
    finalize();
}

// The source is left with a null handle, so its destructor finalises nothing; a pending bind error
// moves along with the statement.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr)),
      m_bindError(std::exchange(other.m_bindError, SQLITE_OK)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Moving onto itself would otherwise finalise the very statement being kept.
    if (this != &other) {
        finalize();
        m_statement = std::exchange(other.m_statement, nullptr);
        m_bindError = std::exchange(other.m_bindError, SQLITE_OK);
    }
    return *this;
}

int SqliteStatement::prepare(sqlite3* db, std::string_view sql) {
    // Releases the earlier statement before its handle is overwritten. If preparation fails,
    // SQLite sets the handle to null, so valid() is false.
    finalize();
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_statement,
                              nullptr);
}

void SqliteStatement::bind(int index, std::int64_t value) {
    const int code = sqlite3_bind_int64(m_statement, index, value);
    // The first failure wins: after codes 25 and 0, m_bindError is still 25.
    if (m_bindError == SQLITE_OK) {
        m_bindError = code;
    }
}

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT: SQLite copies the bytes, so the caller's text may go.
    const int code = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (m_bindError == SQLITE_OK) {
        m_bindError = code;
    }
}

void SqliteStatement::bindUncopied(int index, std::string_view text) {
    const int code = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (m_bindError == SQLITE_OK) {
        m_bindError = code;
    }
}

void SqliteStatement::bindNull(int index) {
    const int code = sqlite3_bind_null(m_statement, index);
    if (m_bindError == SQLITE_OK) {
        m_bindError = code;
    }
}

void SqliteStatement::bind(const char* name, std::int64_t value) {
    // An unknown name gives index 0, which SQLite rejects because parameters count from 1.
    bind(sqlite3_bind_parameter_index(m_statement, name), value);
}

void SqliteStatement::bind(const char* name, std::string_view text) {
    bind(sqlite3_bind_parameter_index(m_statement, name), text);
}

void SqliteStatement::bindNull(const char* name) {
    bindNull(sqlite3_bind_parameter_index(m_statement, name));
}

int SqliteStatement::step() {
    if (m_bindError != SQLITE_OK) {
        return m_bindError;
    }
    return sqlite3_step(m_statement);
}

void SqliteStatement::reset() {
    if (m_statement != nullptr) {
        sqlite3_reset(m_statement);
        // sqlite3_reset keeps the bindings, so without this call old values, including pointers
        // from bindUncopied(), would carry over.
        sqlite3_clear_bindings(m_statement);
    }
    m_bindError = SQLITE_OK;
}

int SqliteStatement::columnType(int column) const {
    return sqlite3_column_type(m_statement, column);
}

void SqliteStatement::bindReal(const char* name, double value) {
    bindReal(sqlite3_bind_parameter_index(m_statement, name), value);
}

void SqliteStatement::bindReal(int index, double value) {
    const int code = sqlite3_bind_double(m_statement, index, value);
    if (m_bindError == SQLITE_OK) {
        m_bindError = code;
    }
}

double SqliteStatement::columnReal(int column) const {
    return sqlite3_column_double(m_statement, column);
}

// Columns count from 0, unlike parameters.
std::int64_t SqliteStatement::columnInt(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

std::string SqliteStatement::columnText(int column) const {
    // The text first, then its length: the length read first could describe
    // another form of the value.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // The explicit size keeps any zero bytes inside the text.
    return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
}

void SqliteStatement::finalize() {
    if (m_statement != nullptr) {
        // The member is null afterwards, so the destructor can follow an explicit finalize().
        sqlite3_finalize(std::exchange(m_statement, nullptr));
    }
    m_bindError = SQLITE_OK;
}

}  // namespace trevolan::history
