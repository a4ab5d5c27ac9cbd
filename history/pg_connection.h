#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_types.h"

namespace trevolan::history {

using text::Text;

// A failed libpq call: the SQLSTATE (empty when the server gave none, as
// when it cannot be reached), the server's or libpq's primary message, and
// whether the connection is gone.
struct PgError {
    std::string sqlState;
    std::string message;
    bool connectionLost = false;
};

// The parameters of one statement, $1, $2, … in the order added, each sent
// in binary with its type, so that no value is ever read as SQL or as a
// text libpq would have to escape. Texts go as bytea: any bytes, NUL included.
class PgParams {
public:
    PgParams& bytes(std::string_view value);
    PgParams& text(std::string_view value);  // valid UTF-8 only: names the program chose
    PgParams& int64(std::int64_t value);
    PgParams& real(double value);
    PgParams& boolean(bool value);
    // timestamptz from seconds since 1970; date from days since 1970, or
    // 'infinity' for INT32_MAX.
    PgParams& timestamp(std::int64_t seconds);
    PgParams& date(std::int64_t days);
    PgParams& nullOf(Oid type);
    PgParams& optionalInt64(const std::optional<std::int64_t>& value);
    PgParams& optionalReal(const std::optional<double>& value);
    PgParams& optionalBytes(const std::optional<std::string_view>& value);

    int count() const { return static_cast<int>(m_types.size()); }
    const Oid* types() const { return m_types.data(); }
    const char* const* values() const { return m_pointers.data(); }
    const int* lengths() const { return m_lengths.data(); }
    const int* formats() const { return m_formats.data(); }

private:
    PgParams& add(Oid type, std::optional<std::string> value);

    std::vector<Oid> m_types;
    std::vector<std::unique_ptr<std::string>> m_values;  // stable addresses
    std::vector<const char*> m_pointers;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// The rows of a statement's answer, every column in binary, read by its type.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(PGresult* result) : m_result(result, &PQclear) {}

    int rows() const { return m_result ? PQntuples(m_result.get()) : 0; }
    // Rows an INSERT, UPDATE or DELETE changed.
    int changed() const;
    bool isNull(int row, int column) const;
    // bytea and text as their bytes.
    std::string bytes(int row, int column) const;
    // Whether a column is of int2, int4 or int8.
    bool isInteger(int column) const;
    // int2, int4, int8 and bool as a 64-bit integer; 0 for a value of
    // another type or length.
    std::int64_t int64(int row, int column) const;
    // timestamptz as seconds since 1970 (rounded down), int8 as it is.
    std::int64_t seconds(int row, int column) const;
    // date as days since 1970, INT32_MAX for 'infinity'; none for another type.
    std::optional<std::int64_t> date(int row, int column) const;
    double real(int row, int column) const;
    bool boolean(int row, int column) const;
    std::optional<std::string> optionalBytes(int row, int column) const;
    std::optional<std::int64_t> optionalInt64(int row, int column) const;
    std::optional<double> optionalReal(int row, int column) const;

private:
    // The value's bytes when it has exactly `size` of them, else nothing.
    const char* fixed(int row, int column, int size) const;

    std::shared_ptr<PGresult> m_result;
};

// Owns one libpq connection and closes it in its destructor. Movable, not
// copyable.
class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(PgConnection&& other) noexcept;
    PgConnection& operator=(PgConnection&& other) noexcept;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects to the database a connection string names, waiting at most
    // `connectTimeout` unless the string sets connect_timeout itself. Errors
    // are verbose, so that a refusal at connection time still carries its
    // SQLSTATE. On failure nothing stays open and `error` says why; where
    // the connection tried is told by host(), port() and database() until
    // the next connect.
    bool connect(const std::string& connection, std::chrono::seconds connectTimeout, PgError& error);
    bool valid() const { return m_conn != nullptr; }
    bool broken() const { return m_conn != nullptr && PQstatus(m_conn) != CONNECTION_OK; }
    void close();

    // Where the last connection went or tried to go.
    const std::string& host() const { return m_host; }
    const std::string& port() const { return m_port; }
    const std::string& database() const { return m_database; }
    const std::string& user() const { return m_user; }
    // Whether the server asked for a password and none was found, and
    // whether one was sent.
    bool neededPassword() const { return m_neededPassword; }
    bool usedPassword() const { return m_usedPassword; }
    // The password file libpq skipped because others may read it (its mode
    // allows group or other access), when a password was needed; else empty.
    const std::string& ignoredPassfile() const { return m_ignoredPassfile; }
    // How long the last connect waited at most; none: without end.
    std::optional<std::chrono::seconds> connectTimeout() const { return m_connectTimeout; }

    // The longest the program waits for an answer once a statement is sent
    // (none: without end). Past it the statement is cancelled, and when no
    // answer comes after the cancel either, the connection is given up as
    // lost: a server that stops answering (a network gone mid-query) holds
    // nothing longer than this.
    void setAnswerDeadline(std::optional<std::chrono::milliseconds> deadline) { m_answerDeadline = deadline; }

    // Runs one of the program's statements with bound parameters; every
    // column of the answer comes back in binary.
    bool query(const char* sql, const PgParams& params, PgResult& result, PgError& error);
    bool run(const char* sql, const PgParams& params, PgError& error);
    // The program's own SQL text without parameters (one or more statements).
    bool execute(const char* sql, PgError& error);

private:
    bool check(PGresult* raw, PgResult& result, PgError& error);
    // The answer to what was sent (the last result, or the first failure),
    // waited for until the answer deadline; nothing when sending failed or
    // no answer came.
    PGresult* awaitAnswer(bool sent, bool& gaveUp);

    PGconn* m_conn = nullptr;
    std::string m_host;
    std::string m_port;
    std::string m_database;
    std::string m_user;
    std::string m_ignoredPassfile;
    bool m_neededPassword = false;
    bool m_usedPassword = false;
    std::optional<std::chrono::seconds> m_connectTimeout;
    std::optional<std::chrono::milliseconds> m_answerDeadline;
};

}  // namespace trevolan::history
