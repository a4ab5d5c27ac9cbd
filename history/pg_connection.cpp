/*
 * Talks to a PostgreSQL server through libpq without blocking past a deadline: connecting and
 * waiting for answers both poll the socket here instead of leaving the wait to libpq. Parameters
 * are packed as big-endian binary values with their type numbers, and a query asks for its answer
 * in binary too, so the readers of a result choose the decoding by the column's type. A connection
 * must be made before a statement can succeed; each statement is sent, its results are collected
 * until libpq has no more, and one check turns the outcome into a result or an error. An error
 * carries the SQLSTATE, a message and whether the connection counts as lost, and a server that
 * stays silent even after a cancel has its connection closed.
 */
#include "history/pg_connection.h"

#include <endian.h>
#include <poll.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

namespace trevolan::history {

namespace {

// The type numbers of PostgreSQL's catalogue (pg_type.oid) this program sends and reads.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kText = 25;
constexpr Oid kFloat8 = 701;
constexpr Oid kDate = 1082;
constexpr Oid kTimestampTz = 1184;

// PostgreSQL counts its times and dates from 2000-01-01.
constexpr std::int64_t kEpochDays = 10957;
// 10957 * 86400 = 946684800, the Unix time of 2000-01-01 00:00 UTC; it is subtracted when sending
// a time and added when reading one.
constexpr std::int64_t kEpochSeconds = kEpochDays * 86400;
// PostgreSQL sends the date "infinity" as the largest 32-bit number. The same number stands for it
// in this program's day counts, so both directions must test for it before shifting the epoch.
constexpr std::int32_t kInfiniteDate = INT32_MAX;

// The eight bytes in network order, as PostgreSQL's binary format wants 64-bit values: 1 becomes
// seven zero bytes and then a 1.
std::string bigEndian(std::uint64_t value) {
    const std::uint64_t wire = htobe64(value);
    std::string bytes(sizeof wire, '\0');
    std::memcpy(bytes.data(), &wire, sizeof wire);
    return bytes;
}

// The SQLSTATE in a verbose error message ("FATAL:  28P01: …"), or nothing.
std::string sqlStateIn(std::string_view message) {
    // FATAL is looked for before ERROR, wherever each stands in the text. In "FATAL:  28P01: …"
    // the rest after the severity has its colon at index 5, so "28P01" is returned; without a
    // colon there the text is not taken for a code.
    for (std::string_view severity : {"FATAL:  ", "ERROR:  "}) {
        const std::size_t at = message.find(severity);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = message.substr(at + severity.size());
        if (rest.size() > 5 && rest[5] == ':') {
            return std::string(rest.substr(0, 5));
        }
    }
    return {};
}

// The password file libpq read for a connection (the passfile option,
// PGPASSFILE or ~/.pgpass) when it skipped it as anyone but its owner may
// read or write it, as libpq does with a warning; else empty.
std::string passfileSkipped(PGconn* conn) {
    std::string file;
    PQconninfoOption* options = PQconninfo(conn);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (std::string_view(option->keyword) == "passfile" && option->val != nullptr) {
            // Copied, as the option strings go with PQconninfoFree below.
            file = option->val;
        }
    }
    PQconninfoFree(options);
    struct stat status {};
    // Any permission bit for group or others counts: a regular file of mode 0644 is returned, one
    // of mode 0600 is not. A file that is missing or cannot be looked at gives empty as well.
    if (file.empty() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return {};
    }
    return file;
}

// The first line of libpq's message, without the verbose SQLSTATE.
std::string firstLine(std::string_view message) {
    message = message.substr(0, message.find('\n'));
    return std::string(message);
}

// The time-out for this connection: what the string sets, as libpq reads it
// (anything under 2 as 2), else ours; a string's 0, which libpq takes as
// none, does not take the program's deadline away.
std::chrono::seconds timeoutOf(PGconn* conn, std::chrono::seconds ours) {
    // With ours at 10 s, "1" gives 2 s and "15" gives 15 s, while "0", a negative number or text
    // without a leading number leaves 10 s.
    std::chrono::seconds timeout = ours;
    PQconninfoOption* options = PQconninfo(conn);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr) {
            char* end = nullptr;
            const long seconds = std::strtol(option->val, &end, 10);
            if (end != option->val && seconds > 0) {
                timeout = std::chrono::seconds(seconds < 2 ? 2 : seconds);
            }
        }
    }
    PQconninfoFree(options);
    return timeout;
}

// Everything but a finished command or a set of rows is a failure, and so is a null result, for
// which libpq reports a fatal error.
bool failed(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
}

}  // namespace

// --- Parameters ---

PgParams& PgParams::add(Oid type, std::optional<std::string> value) {
    // The types, formats, lengths and pointers are parallel arrays handed to libpq by index, so
    // each call must append exactly one entry to all four, for a null too. Format 1 is binary.
    m_types.push_back(type);
    m_formats.push_back(1);
    if (value) {
        m_lengths.push_back(static_cast<int>(value->size()));
        // Each string is held through a pointer because a short string keeps its characters inside
        // itself: were the strings stored directly, growing the vector would move them and leave
        // the earlier entries of m_pointers dangling.
        m_values.push_back(std::make_unique<std::string>(std::move(*value)));
        m_pointers.push_back(m_values.back()->data());
    } else {
        m_lengths.push_back(0);
        // A null pointer is what libpq sends as SQL NULL; an empty string has a non-null pointer
        // with length 0 and so stays an empty value.
        m_pointers.push_back(nullptr);
    }
    return *this;
}

PgParams& PgParams::bytes(std::string_view value) {
    return add(kBytea, std::string(value));
}

PgParams& PgParams::text(std::string_view value) {
    return add(kText, std::string(value));
}

PgParams& PgParams::int64(std::int64_t value) {
    return add(kInt8, bigEndian(static_cast<std::uint64_t>(value)));
}

PgParams& PgParams::real(double value) {
    return add(kFloat8, bigEndian(std::bit_cast<std::uint64_t>(value)));
}

PgParams& PgParams::boolean(bool value) {
    return add(kBool, std::string(1, value ? '\1' : '\0'));
}

PgParams& PgParams::timestamp(std::int64_t seconds) {
    // PostgreSQL's binary form is microseconds since 2000: 946684801 is sent as 1000000.
    return add(kTimestampTz, bigEndian(static_cast<std::uint64_t>((seconds - kEpochSeconds) * 1000000)));
}

PgParams& PgParams::date(std::int64_t days) {
    // The infinite date goes out unshifted; any other day moves to the 2000 epoch, so 10958
    // (2000-01-02) is sent as 1.
    const std::int32_t value = days == kInfiniteDate ? kInfiniteDate : static_cast<std::int32_t>(days - kEpochDays);
    const std::uint32_t wire = htobe32(static_cast<std::uint32_t>(value));
    std::string bytes(sizeof wire, '\0');
    std::memcpy(bytes.data(), &wire, sizeof wire);
    return add(kDate, std::move(bytes));
}

// The null still carries its type, so the server need not infer one for the parameter.
PgParams& PgParams::nullOf(Oid type) {
    return add(type, std::nullopt);
}

PgParams& PgParams::optionalInt64(const std::optional<std::int64_t>& value) {
    return value ? int64(*value) : nullOf(kInt8);
}

PgParams& PgParams::optionalReal(const std::optional<double>& value) {
    return value ? real(*value) : nullOf(kFloat8);
}

PgParams& PgParams::optionalBytes(const std::optional<std::string_view>& value) {
    return value ? bytes(*value) : nullOf(kBytea);
}

// --- Results ---

int PgResult::changed() const {
    if (!m_result) {
        return 0;
    }
    // libpq gives the row count as text, and an empty text for commands that have none (CREATE
    // TABLE, say), which counts as 0.
    const char* tuples = PQcmdTuples(m_result.get());
    return tuples != nullptr && *tuples != '\0' ? std::atoi(tuples) : 0;
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(m_result.get(), row, column) != 0;
}

// The length comes from libpq and not from a terminator, since binary values may hold zero bytes.
// NULL reads as empty here; optionalBytes tells the two apart.
std::string PgResult::bytes(int row, int column) const {
    if (isNull(row, column)) {
        return {};
    }
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

// Guards the fixed-width readers: they copy exactly this many bytes, so NULL or a value of another
// length gives no pointer. The pointer goes into the result's own memory and is valid only as long
// as the result.
const char* PgResult::fixed(int row, int column, int size) const {
    if (isNull(row, column) || PQgetlength(m_result.get(), row, column) != size) {
        return nullptr;
    }
    return PQgetvalue(m_result.get(), row, column);
}

bool PgResult::isInteger(int column) const {
    const Oid type = PQftype(m_result.get(), column);
    return type == kInt2 || type == kInt4 || type == kInt8;
}

// The column's type decides the width, so callers need not know whether an expression came back as
// int2, int4 or int8. The bytes are copied with memcpy as the value may not be aligned, and
// narrower numbers are cast to their signed type first so that negative ones stay negative. NULL
// and other types read as 0.
std::int64_t PgResult::int64(int row, int column) const {
    switch (PQftype(m_result.get(), column)) {
    case kInt2:
        if (const char* value = fixed(row, column, 2)) {
            std::uint16_t wire = 0;
            std::memcpy(&wire, value, sizeof wire);
            return static_cast<std::int16_t>(be16toh(wire));
        }
        return 0;
    case kInt4:
        if (const char* value = fixed(row, column, 4)) {
            std::uint32_t wire = 0;
            std::memcpy(&wire, value, sizeof wire);
            return static_cast<std::int32_t>(be32toh(wire));
        }
        return 0;
    case kInt8:
        if (const char* value = fixed(row, column, 8)) {
            std::uint64_t wire = 0;
            std::memcpy(&wire, value, sizeof wire);
            return static_cast<std::int64_t>(be64toh(wire));
        }
        return 0;
    case kBool: {
        const char* value = fixed(row, column, 1);
        return value != nullptr && *value != 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

// Unix seconds from a timestamptz column; a column of another type is taken to hold seconds
// already. Division truncates towards zero, so a negative remainder takes one more off: -1500000
// µs gives -1 and then -2, which is 946684798 as Unix time.
std::int64_t PgResult::seconds(int row, int column) const {
    if (PQftype(m_result.get(), column) != kTimestampTz) {
        return int64(row, column);
    }
    const char* value = fixed(row, column, 8);
    if (value == nullptr) {
        return 0;
    }
    std::uint64_t wire = 0;
    std::memcpy(&wire, value, sizeof wire);
    const auto micros = static_cast<std::int64_t>(be64toh(wire));
    // Rounded down, and ±infinity (the ends of int64) kept out of range.
    const std::int64_t whole = micros / 1000000 - (micros % 1000000 < 0 ? 1 : 0);
    return whole > INT64_MAX - kEpochSeconds ? INT64_MAX : whole + kEpochSeconds;
}

std::optional<std::int64_t> PgResult::date(int row, int column) const {
    const char* value = PQftype(m_result.get(), column) == kDate ? fixed(row, column, 4) : nullptr;
    if (value == nullptr) {
        return std::nullopt;
    }
    std::uint32_t wire = 0;
    std::memcpy(&wire, value, sizeof wire);
    const auto days = static_cast<std::int32_t>(be32toh(wire));
    if (days == kInfiniteDate) {
        return kInfiniteDate;
    }
    // The smallest 32-bit number is PostgreSQL's "-infinity", which reads as no date, just as NULL
    // does. A stored 1 gives 10958.
    return days == INT32_MIN ? std::nullopt : std::optional<std::int64_t>(days + kEpochDays);
}

double PgResult::real(int row, int column) const {
    if (isNull(row, column)) {
        return 0;
    }
    if (PQftype(m_result.get(), column) != kFloat8) {
        // Integer columns are accepted too, so a query may return a whole number where a real one
        // is read.
        return static_cast<double>(int64(row, column));
    }
    const char* value = fixed(row, column, 8);
    if (value == nullptr) {
        return 0;
    }
    std::uint64_t wire = 0;
    std::memcpy(&wire, value, sizeof wire);
    return std::bit_cast<double>(be64toh(wire));
}

bool PgResult::boolean(int row, int column) const {
    // Goes through int64, which decodes bool columns as 1 or 0; in an integer column any number
    // but 0 is true.
    return int64(row, column) != 0;
}

std::optional<std::string> PgResult::optionalBytes(int row, int column) const {
    if (isNull(row, column)) {
        return std::nullopt;
    }
    return bytes(row, column);
}

std::optional<std::int64_t> PgResult::optionalInt64(int row, int column) const {
    if (isNull(row, column)) {
        return std::nullopt;
    }
    return int64(row, column);
}

std::optional<double> PgResult::optionalReal(int row, int column) const {
    if (isNull(row, column)) {
        return std::nullopt;
    }
    return real(row, column);
}

// --- The connection ---

PgConnection::~PgConnection() {
    close();
}

// The source's handle is set to null, or both destructors would finish the same connection.
PgConnection::PgConnection(PgConnection&& other) noexcept
    : m_conn(std::exchange(other.m_conn, nullptr)),
      m_host(std::move(other.m_host)),
      m_port(std::move(other.m_port)),
      m_database(std::move(other.m_database)),
      m_user(std::move(other.m_user)),
      m_ignoredPassfile(std::move(other.m_ignoredPassfile)),
      m_neededPassword(other.m_neededPassword),
      m_usedPassword(other.m_usedPassword),
      m_connectTimeout(other.m_connectTimeout) {}

PgConnection& PgConnection::operator=(PgConnection&& other) noexcept {
    // Without this test, assigning an object to itself would close its own connection.
    if (this != &other) {
        close();
        m_conn = std::exchange(other.m_conn, nullptr);
        m_host = std::move(other.m_host);
        m_port = std::move(other.m_port);
        m_database = std::move(other.m_database);
        m_user = std::move(other.m_user);
        m_ignoredPassfile = std::move(other.m_ignoredPassfile);
        m_neededPassword = other.m_neededPassword;
        m_usedPassword = other.m_usedPassword;
        m_connectTimeout = other.m_connectTimeout;
    }
    return *this;
}

void PgConnection::close() {
    if (m_conn != nullptr) {
        PQfinish(m_conn);
        // Cleared so that a further close, from the destructor or the next connect, does nothing.
        m_conn = nullptr;
    }
}

// On success m_conn holds the new connection; on failure it stays null, since any earlier
// connection is closed first. The host, port, database, user and password flags are filled in
// either way once an attempt has begun, so a caller can tell what was tried.
bool PgConnection::connect(const std::string& connection, std::chrono::seconds connectTimeout, PgError& error) {
    close();
    m_host.clear();
    m_port.clear();
    m_database.clear();
    m_user.clear();
    m_ignoredPassfile.clear();
    m_neededPassword = m_usedPassword = false;
    // Ours before the connection string, which may set them otherwise;
    // expand_dbname reads the string as libpq reads any.
    const std::string seconds = std::to_string(connectTimeout.count());
    const char* const keywords[] = {"connect_timeout", "application_name", "client_encoding", "dbname", nullptr};
    const char* const values[] = {seconds.c_str(), "trevolan", "UTF8", connection.c_str(), nullptr};
    PGconn* conn = PQconnectStartParams(keywords, values, /*expand_dbname=*/1);
    if (conn == nullptr) {
        error = {.sqlState = {}, .message = "out of memory", .connectionLost = true};
        return false;
    }
    // A failed connection leaves no result to ask for its SQLSTATE; only the verbose message text
    // carries it, for sqlStateIn to find.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // libpq leaves the time-out to whoever polls; over the whole connection
    // here, all hosts of the string together.
    const std::chrono::seconds timeout = timeoutOf(conn, connectTimeout);
    m_connectTimeout = timeout;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    // libpq wants the first wait to be for writing, as if PQconnectPoll had just asked for it.
    PostgresPollingStatusType state = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // The socket is asked for anew in each round, as libpq may open another one when it moves
        // on to the next host or retries.
        pollfd wait{.fd = PQsocket(conn), .events = static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                    .revents = 0};
        // Rounded up, so that 0.3 ms left waits 1 ms instead of counting as expired; held at 0 or
        // above, as poll takes a negative time as no limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int waitMs = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        // No socket to wait on (libpq between two hosts): poll libpq at once.
        const int ready = wait.fd >= 0 ? ::poll(&wait, 1, waitMs) : 1;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        if (ready < 0 && errno != EINTR) {
            break;
        }
        state = PQconnectPoll(conn);
    }
    // Read before PQfinish on the failure path, and copied, as libpq owns these strings.
    m_host = PQhost(conn) != nullptr ? PQhost(conn) : "";
    m_port = PQport(conn) != nullptr ? PQport(conn) : "";
    m_database = PQdb(conn) != nullptr ? PQdb(conn) : "";
    m_user = PQuser(conn) != nullptr ? PQuser(conn) : "";
    m_neededPassword = PQconnectionNeedsPassword(conn) != 0;
    m_usedPassword = PQconnectionUsedPassword(conn) != 0;
    // Only a password that was wanted and not available makes an ignored password file worth
    // telling.
    if (m_neededPassword) {
        m_ignoredPassfile = passfileSkipped(conn);
    }
    if (state == PGRES_POLLING_OK && PQstatus(conn) == CONNECTION_OK) {
        // The server's notices (a shutdown's warning, say) are not the
        // user's to read on standard error; failures say what they mean.
        PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
        PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
        m_conn = conn;
        return true;
    }
    const std::string message = PQerrorMessage(conn);
    // libpq knows nothing of the deadline kept here, so its own message would not mention the
    // time-out.
    error = {.sqlState = sqlStateIn(message),
             .message = timedOut ? std::string("timeout expired") : firstLine(message),
             .connectionLost = true};
    PQfinish(conn);
    return false;
}

// Takes over the raw result, which is released through result from here on, also when it is a
// failure. A null one, from a statement that could not be sent or a connection that broke, counts
// as fatal. A server error such as 23505 on a healthy connection leaves connectionLost false, so
// the connection can go on being used.
bool PgConnection::check(PGresult* raw, PgResult& result, PgError& error) {
    result = PgResult(raw);
    const ExecStatusType status = raw != nullptr ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return true;
    }
    const char* state = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = raw != nullptr ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // An error without a SQLSTATE is libpq's own: the server went away
    // (its status may still read as connected until the next call).
    error = {.sqlState = state != nullptr ? state : "",
             .message = primary != nullptr ? primary : firstLine(PQerrorMessage(m_conn)),
             .connectionLost = PQstatus(m_conn) != CONNECTION_OK || state == nullptr};
    return false;
}

// Returns the statement's result for the caller to own, or null when nothing was sent or the
// connection broke before any result. gaveUp is set only when the server stayed silent after the
// cancel as well. With a deadline of 30 s the cancel goes out at 30 s and the wait ends at about
// 32 s; an answer to the cancel comes back like any other failed result.
PGresult* PgConnection::awaitAnswer(bool sent, bool& gaveUp) {
    gaveUp = false;
    if (!sent) {
        return nullptr;
    }
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    if (m_answerDeadline) {
        deadline = Clock::now() + *m_answerDeadline;
    }
    bool cancelled = false;
    PGresult* answer = nullptr;
    for (;;) {
        if (PQconsumeInput(m_conn) == 0) {
            return answer;
        }
        // While libpq is not busy PQgetResult returns at once. It must be called until it gives
        // null, or the connection would not accept the next statement.
        while (PQisBusy(m_conn) == 0) {
            PGresult* next = PQgetResult(m_conn);
            if (next == nullptr) {
                return answer;
            }
            // The first failure is the answer; else the last result.
            if (answer != nullptr && failed(answer)) {
                PQclear(next);
            } else {
                PQclear(answer);
                answer = next;
            }
        }
        // Without a deadline poll waits until the server sends something.
        int waitMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            waitMs = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
        }
        pollfd wait{.fd = PQsocket(m_conn), .events = POLLIN, .revents = 0};
        const int ready = ::poll(&wait, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            return answer;
        }
        // Data has arrived or a signal interrupted the wait; either way the loop reads again, with
        // the deadline unchanged.
        if (ready != 0) {
            continue;
        }
        if (cancelled) {
            // No answer to the cancel either: the server is gone for us.
            PQclear(answer);
            gaveUp = true;
            return nullptr;
        }
        // Past the deadline: asked to cancel, and a short while more for its
        // answer. PQcancel waits for the server without end (a stopped one
        // never answers), so it is asked on a thread of its own, which ends
        // when the server answers or the program does.
        if (PGcancel* cancel = PQgetCancel(m_conn)) {
            std::thread([cancel] {
                std::array<char, 256> ignored{};
                PQcancel(cancel, ignored.data(), static_cast<int>(ignored.size()));
                PQfreeCancel(cancel);
            }).detach();
        }
        // Set even when no cancel could be made, so the next expiry ends the wait in any case.
        cancelled = true;
        deadline = Clock::now() + std::chrono::seconds(2);
    }
}

// Sends a single statement with its parameters. With no open connection the send fails, and check
// reports the connection as lost.
bool PgConnection::query(const char* sql, const PgParams& params, PgResult& result, PgError& error) {
    bool gaveUp = false;
    PGresult* answer =
        awaitAnswer(PQsendQueryParams(m_conn, sql, params.count(), params.types(), params.values(), params.lengths(),
                                      params.formats(), /*resultFormat=*/1) == 1,
                    gaveUp);
    if (gaveUp) {
        // The abandoned statement is still under way on this connection, so nothing more could be
        // sent on it.
        close();
        result = PgResult();
        error = {.sqlState = {}, .message = "no answer", .connectionLost = true};
        return false;
    }
    return check(answer, result, error);
}

bool PgConnection::run(const char* sql, const PgParams& params, PgError& error) {
    PgResult ignored;
    return query(sql, params, ignored, error);
}

// Uses the simple protocol, which takes no parameters but allows several statements in one string,
// separated by semicolons; awaitAnswer then reports the first that failed. Rows, if any, are
// dropped.
bool PgConnection::execute(const char* sql, PgError& error) {
    bool gaveUp = false;
    PGresult* answer = awaitAnswer(PQsendQuery(m_conn, sql) == 1, gaveUp);
    PgResult ignored;
    if (gaveUp) {
        close();
        error = {.sqlState = {}, .message = "no answer", .connectionLost = true};
        return false;
    }
    return check(answer, ignored, error);
}

}  // namespace trevolan::history
