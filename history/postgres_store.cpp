/*
 * Keeps the history of analysed videos (days, alerts, rule settings, refresh times) in a
 * PostgreSQL database that several programs can share. Each public operation hands a lambda to
 * run, which connects when needed, and a new connection is prepared and its layout migrated before
 * the lambda runs. Statements go through query and execute, whose errors problemOf sorts into a
 * Problem; a lost connection is noted in m_lost and made again once. Writes run in inTransaction,
 * which advances store_change so that dataVersion can tell other programs' writes from this
 * store's own. Recording upserts the video, puts its days, reads all its stored days back, and
 * from those rewrites the summary and raises alerts. A refresh spans two operations: beginRefresh
 * leaves an advisory lock on the connection, and endRefresh gives it back.
 */
#include "history/postgres_store.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/pg_connection.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace {

using messages::Purpose;

// Both defaults apply only where StoreOptions leaves its own value empty. The first bounds making
// a connection, the second each statement once connected, including the time a statement waits for
// a lock.
constexpr std::chrono::seconds kDefaultConnectTimeout{10};
constexpr std::chrono::seconds kDefaultStatementTimeout{30};

// The day_number of a day whose date is not recognisable: after every date
// number (YYYYMMDD), so that such days come last, in the byte order of
// their texts (day_text, bytea).
constexpr std::int64_t kTextDay = 2147483647;

// Version 1. As the SQLite store keeps it (see history_schema.cpp), with
// PostgreSQL's types: every text received from outside (ids, labels, dates,
// counts, settings) is bytea, kept byte for byte; times are seconds since
// 1970. A day is keyed by its date number, or by kTextDay and its text; it
// keeps when it was fetched and by whom (user@host), and a day fetched again
// replaces it only when fetched as late or later. Rows of a video go with it.
// store_change is advanced by every write transaction: what dataVersion reads.
constexpr const char* kVersion1 = R"sql(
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

// Version 2: each video keeps when it was last refreshed and by whom, which
// the refreshes of a team's programs read before asking the API.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE video ADD COLUMN refreshed_at bigint, ADD COLUMN refreshed_by text;
)sql";

// Entry v takes a database from version v to v + 1, so the order of the list is the order of the
// versions. A database already past an entry does not run it again: a change to the layout needs a
// new entry, a higher kPostgresSchemaVersion and a matching kLayoutColumns.
constexpr std::array<const char*, kPostgresSchemaVersion> kMigrations = {kVersion1, kVersion2};

// The tables and columns the layout makes, as information_schema names their
// types: what integrityCheck compares the database with.
constexpr const char* kLayoutColumns =
    "alert.id bigint\nalert.video bigint\nalert.day bytea\nalert.rule text\nalert.value bigint\n"
    "alert.reference double precision\nalert.raised bigint\nalert.delivered bigint\nalert.posted bigint\n"
    "day.video bigint\nday.day_number integer\nday.day_text bytea\nday.shown bytea\nday.plays bytea\n"
    "day.likes bytea\nday.comments bytea\nday.follows bytea\nday.downloads bytea\nday.shares bytea\n"
    "day.fetched_at bigint\nday.fetched_by text\n"
    "layout_version.version integer\nlayout_version.made_at timestamp with time zone\nlayout_version.made_by text\n"
    "rule_setting.video bigint\nrule_setting.name text\nrule_setting.value text\n"
    "setting.name bytea\nsetting.value bytea\n"
    "video.id bigint\nvideo.video_id bytea\nvideo.title bytea\nvideo.author bytea\nvideo.publish_time bytea\n"
    "video.category bytea\nvideo.music_author bytea\nvideo.music_title bytea\nvideo.first_analysed bigint\n"
    "video.last_analysed bigint\nvideo.watched boolean\nvideo.day_count integer\nvideo.first_day bytea\n"
    "video.last_day bytea\nvideo.latest_plays bytea\nvideo.plays_change bigint\n"
    "video.plays_change_percent double precision\nvideo.mean_of_last_7 double precision\nvideo.peak_day bytea\n"
    "video.peak_plays bigint\nvideo.days_since_peak bigint\nvideo.total_plays bigint\nvideo.refreshed_at bigint\n"
    "video.refreshed_by text";

// The advisory lock a refresh holds on one video: the 64-bit FNV-1a hash of its id.
std::int64_t refreshLockKey(std::string_view videoId) {
    // Every program of a team must come to the same key for the same id, or two of them could
    // refresh one video at once. The multiplication wraps modulo 2^64, which unsigned arithmetic
    // defines.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : videoId) {
        // Through unsigned char, because plain char is signed on some platforms: a byte of 0x80 or
        // more would be sign-extended there, flip the upper bits as well and give another key.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // PostgreSQL's lock keys are signed, so the upper half of the hashes becomes negative. The
    // starting value itself, 14695981039346656037, would turn into -3750763034362895579; no bits
    // are lost.
    return static_cast<std::int64_t>(hash);
}

// Who is fetching: the login name and the machine's name, "user@host".
std::string userAtHost() {
    // The buffer holds the strings that the passwd entry points to, so the name is copied into
    // `user` before the buffer goes out of scope.
    std::string user;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 also when the user has no entry and then leaves `found` null, so both
    // are tested.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        user = found->pw_name;
    } else {
        // A user id without an entry, as is common in containers, still gets a distinct name: id
        // 1000 gives "uid1000".
        user = "uid" + std::to_string(geteuid());
    }
    // Zero-filled, and one byte is withheld from gethostname: a name cut short may come without
    // its terminator, and the last byte then still ends the string.
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) {
        // A failed call may have left part of a name behind; emptying it leads to "localhost"
        // below.
        host[0] = '\0';
    }
    return user + "@" + (host[0] != '\0' ? std::string(host.data()) : std::string("localhost"));
}

// Rounds down, also before 1970: 1.9 s gives 1 and -0.5 s gives -1, where a plain cast would give
// 0. Times therefore keep their order once stored.
std::int64_t secondsOf(TimePoint time) {
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// A stored time; the epoch, and `inRange` false, for one out of range.
TimePoint timeOf(std::int64_t seconds, bool& inRange) {
    // Both limits are themselves accepted. `inRange` is only ever cleared here, so a caller sets
    // it true once, reads many rows with it and checks it at the end.
    if (seconds < kEarliestStoredSeconds || seconds > kLatestStoredSeconds) {
        inRange = false;
        return TimePoint();
    }
    return TimePoint(std::chrono::seconds(seconds));
}

// NULL means the time was never set and leaves `inRange` alone; only a number outside the limits
// counts as damage.
std::optional<TimePoint> optionalTime(const PgResult& rows, int row, int column, bool& inRange) {
    if (rows.isNull(row, column)) {
        return std::nullopt;
    }
    return timeOf(rows.int64(row, column), inRange);
}

// Ends a read: a problem already met goes first, and a time out of range becomes a Damaged problem
// only when there was none.
std::optional<Problem> checkedTimes(std::optional<Problem> problem, bool inRange) {
    if (!problem && !inRange) {
        return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
    }
    return problem;
}

// The date of a day row as received: `shown` when kept, else the key's own
// form: "YYYY-MM-DD" for a date number, the text for a text key.
Text dateOf(const PgResult& rows, int row, int numberColumn, int textColumn, int shownColumn) {
    // The column numbers are places in the caller's own select list. `shown` goes first because it
    // is the text as received, while the key only tells which day it is.
    if (!rows.isNull(row, shownColumn)) {
        return rows.bytes(row, shownColumn);
    }
    // With `shown` NULL, number 20240105 gives "2024-01-05". A number that is no calendar date
    // falls through to the text column, as the text key does.
    const std::int64_t number = rows.int64(row, numberColumn);
    if (number != kTextDay) {
        if (const auto day = analysis::dayOfDateNumber(number)) {
            return analysis::formatDate(*day);
        }
    }
    return rows.bytes(row, textColumn);
}

// One open database, and what its operations share.
class PostgresStore final : public StoreBackend {
public:
    // Does not connect: the first operation, usually open, does. The user and host are looked up
    // once here and then stand beside every day, migration and refresh this store writes.
    PostgresStore(const PostgresAddress& address, const StoreOptions& options)
        : m_address(address.connection),
          m_connectTimeout(options.connectTimeout.value_or(kDefaultConnectTimeout)),
          m_statementTimeout(options.statementTimeout.value_or(kDefaultStatementTimeout)),
          m_fetchedBy(userAtHost()) {}

    Result<> open() override;
    Result<RecordSummary> record(const AnalysisRecord& analysis) override;
    Result<std::vector<StoredDay>> days(std::string_view videoId) override;
    Result<int> dayCount(std::string_view videoId) override;
    Result<std::optional<TimePoint>> lastFetched(std::string_view videoId) override;
    Result<std::optional<VideoSummary>> video(std::string_view videoId) override;
    Result<std::vector<VideoSummary>> videos() override;
    Result<std::vector<VideoSummary>> watchedVideos() override;
    Result<int> watch(std::span<const Text> videoIds) override;
    Result<int> unwatch(std::span<const Text> videoIds) override;
    Result<int> deleteVideos(std::span<const Text> videoIds) override;
    Result<std::vector<StoredAlert>> alerts(const AlertQuery& query) override;
    Result<std::vector<StoredAlert>> pendingAlerts(AlertChannel channel, TimePoint raisedSince) override;
    Result<int> markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) override;
    Result<analysis::RuleSettings> ruleSettings(std::string_view videoId) override;
    Result<bool> setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) override;
    Result<std::optional<Text>> setting(std::string_view name) override;
    Result<> setSetting(std::string_view name, const std::optional<Text>& value) override;
    Result<std::int64_t> dataVersion() override;
    Result<Text> integrityCheck() override;
    Result<int> putAlerts(std::span<const StoredAlert> alerts) override;
    Result<RefreshTurn> beginRefresh(std::string_view videoId, std::chrono::hours skipWithin) override;
    Result<> endRefresh(std::string_view videoId, bool recorded) override;

private:
    // Write does two separate things: given to run, it refuses the operation on a layout newer
    // than this program; given to inTransaction, it advances store_change. A writing operation
    // therefore names it in both places.
    enum class Access { Read, Write };

    // Every operation runs here: connects when needed, runs it, and turns
    // what went wrong into one line. A connection found lost (the server
    // restarted since the last operation) is made again once and the
    // operation run again: each is one transaction, and doing one twice
    // comes to the same as doing it once.
    template <typename T, typename Operation>
    Result<T> run(Purpose purpose, Access access, Operation operation) {
        // The operation fills result.value directly, so whatever a failed attempt left there is
        // cleared both before a second attempt and before a failure is returned.
        Result<T> result;
        // Taken before the first attempt, because connectAndRun closes a lost connection. Only a
        // connection that was open beforehand is tried again; one that was made just now and lost
        // at once is reported, so there are at most two attempts.
        const bool wasOpen = m_connection.valid();
        std::optional<Problem> problem = connectAndRun(access, operation, result.value);
        if (problem && wasOpen && m_lost) {
            result.value = T{};
            problem = connectAndRun(access, operation, result.value);
        }
        if (problem) {
            result.value = T{};
            // The purpose (reading, saving, changing) words the start of the line and the
            // problem's cause the rest; the kind is passed on for callers that act on it.
            result.failure = Failure{.kind = problem->kind, .reason = messages::failureLine(purpose, problem->cause)};
        }
        return result;
    }

    // The operation is taken by reference because run may call it a second time. Its lambda must
    // therefore keep no state between calls except what it writes into `value`.
    template <typename T, typename Operation>
    std::optional<Problem> connectAndRun(Access access, Operation& operation, T& value) {
        // Cleared for each attempt, so that a loss met earlier does not close the new connection
        // or start another retry.
        m_lost = false;
        if (auto problem = connect()) {
            return problem;
        }
        // Checked after connect, since preparing the connection is what finds the newer layout.
        // Reads go on and may well succeed; writes stop here before any statement is sent.
        if (access == Access::Write && m_writeRefusal) {
            return m_writeRefusal;
        }
        std::optional<Problem> problem = operation(value);
        // Closed at once, so that the next connect starts afresh instead of taking this connection
        // for a usable one.
        if (m_lost) {
            m_connection.close();
        }
        return problem;
    }

    std::optional<Problem> connect();
    // Must have succeeded before any operation uses the connection: it sets the session's
    // time-out, fills m_writeRefusal and brings the layout up to date.
    std::optional<Problem> prepare();
    std::optional<Problem> migrate(int version);

    // A failed call, sorted by what the user can do about it.
    Problem problemOf(const PgError& error);
    Problem connectProblem(const PgError& error) const;

    // The program's statements; each answers with the problem it met.
    std::optional<Problem> query(const char* sql, const PgParams& params, PgResult& rows) {
        // For a single statement with its values as parameters. Beyond reporting the error, a
        // failure may set m_lost through problemOf, which is what lets run try again.
        PgError error;
        if (!m_connection.query(sql, params, rows, error)) {
            return problemOf(error);
        }
        return std::nullopt;
    }
    // For text without parameters: BEGIN, COMMIT and the migration scripts, which hold several
    // statements in one string.
    std::optional<Problem> execute(const char* sql) {
        PgError error;
        if (!m_connection.execute(sql, error)) {
            return problemOf(error);
        }
        return std::nullopt;
    }

    // Runs `body` in one transaction, rolled back when anything fails. A
    // write advances store_change first.
    std::optional<Problem> inTransaction(Access access, const std::function<std::optional<Problem>()>& body);

    // Operations shared by several.
    std::optional<Problem> writeAnalysis(const AnalysisRecord& analysis, RecordSummary& summary);
    // Appends the video's stored days in key order, with only the plays filled in.
    std::optional<Problem> readPlays(std::int64_t video, std::vector<analysis::Day>& days);
    std::optional<Problem> updateSummary(std::int64_t video, std::span<const analysis::Day> days,
                                         RecordSummary& summary);
    std::optional<Problem> readSettingsOf(std::int64_t video, analysis::RuleSettings& settings);
    std::optional<Problem> raiseAlerts(std::int64_t video, std::span<const analysis::Day> days,
                                       std::optional<std::int64_t> totalBefore, std::int64_t raisedAt,
                                       RecordSummary& summary);
    std::optional<Problem> readVideos(const char* sql, const PgParams& params, std::vector<VideoSummary>& videos);
    // Runs every statement for every id in one transaction; `changed` adds up only the rows
    // changed by the statement at index `counted`.
    std::optional<Problem> changeVideos(std::span<const Text> videoIds, std::span<const char* const> statements,
                                        std::size_t counted, int& changed);
    std::optional<Problem> readAlertsWhere(const char* sql, const PgParams& params, std::vector<StoredAlert>& alerts);
    // Sets `video` to the row's id, or leaves it empty when the video is not stored, which is no
    // problem in itself. `forUpdate` makes sense only within a transaction, as the lock ends with
    // it.
    std::optional<Problem> videoRow(std::string_view videoId, std::optional<std::int64_t>& video, bool forUpdate);

    std::string m_address;
    std::chrono::seconds m_connectTimeout;
    std::chrono::seconds m_statementTimeout;
    // The "user@host" of this program, written as made_by, fetched_by and refreshed_by.
    std::string m_fetchedBy;
    // The single connection of this store. The lock beginRefresh takes belongs to its session, so
    // closing it also gives that lock up.
    PgConnection m_connection;
    // Set by problemOf when the error means that the connection is gone; read by inTransaction,
    // connectAndRun and run within the same operation.
    bool m_lost = false;
    // Filled by prepare when the layout is newer than this program knows, and kept until the next
    // new connection. Holding it does not stop reads.
    std::optional<Problem> m_writeRefusal;
    // store_change values this store took itself, which dataVersion leaves out.
    std::int64_t m_ownChanges = 0;
};

// --- Connecting and the layout ---

Problem PostgresStore::connectProblem(const PgError& error) const {
    const Text where = describeServer(m_connection.host(), m_connection.port(), m_connection.database());
    // 28P01: a wrong password; 28000: no entry of pg_hba.conf lets the user
    // in, or the role may not log in.
    if (error.sqlState == "28P01" || error.sqlState == "28000") {
        // The sorting goes from the most exact evidence to the least: first the server's own
        // codes, then whether a password was wanted, then the message, and last the general answer
        // that the server cannot be reached.
        return {FailureKind::CannotOpen, messages::passwordRefused(where)};
    }
    // 3D000 is PostgreSQL's code for a database that does not exist.
    if (error.sqlState == "3D000") {
        return {FailureKind::CannotOpen, messages::noSuchDatabase(where)};
    }
    if (m_connection.neededPassword()) {
        return {FailureKind::CannotOpen, messages::passwordMissing(where)};
    }
    // A time-out arises in the client library, not the server, so there is no SQLSTATE to go by
    // and the library's wording is compared. The connection's own time-out, when it has one, is
    // the figure shown; otherwise the store's.
    if (error.message == "timeout expired") {
        const std::chrono::seconds waited = m_connection.connectTimeout().value_or(m_connectTimeout);
        return {FailureKind::CannotOpen, messages::serverTimedOut(where, static_cast<int>(waited.count()))};
    }
    return {FailureKind::CannotOpen, messages::serverUnreachable(where)};
}

Problem PostgresStore::problemOf(const PgError& error) {
    const Text where = describeServer(m_connection.host(), m_connection.port(), m_connection.database());
    // Tested before the codes, because an error caused by a broken connection need not carry one.
    if (error.connectionLost) {
        m_lost = true;
        return {FailureKind::CannotOpen, messages::connectionLost(where)};
    }
    const std::string_view state = error.sqlState;
    // 57014 is a cancelled statement, which is how the statement time-out shows itself. A long
    // wait for another program's row lock or for the layout lock ends here too, hence Busy.
    if (state == "57014") {
        return {FailureKind::Busy, messages::statementTimedOut(static_cast<int>(m_statementTimeout.count()))};
    }
    // A serialization failure, a deadlock and a lock not available: in each the statement gave way
    // to another program's work, and trying later may succeed.
    if (state == "40001" || state == "40P01" || state == "55P03") {
        return {FailureKind::Busy, messages::databaseBusy(error.message)};
    }
    // Class 53 is the server's lack of resources, 53100 (disk full) among them.
    if (state.starts_with("53")) {
        return {FailureKind::DiskFull, messages::databaseFull(where)};
    }
    // 25006 is a write in a read-only transaction, as on a standby server; 42501 is a right the
    // role does not have.
    if (state == "25006" || state == "42501") {
        return {FailureKind::ReadOnly, messages::databaseReadOnly(where, error.message)};
    }
    // Class 08 are connection errors and 57P the server shutting down or not accepting sessions
    // yet. Marking the connection lost lets run connect once more, as after a restart.
    if (state.starts_with("08") || state.starts_with("57P")) {
        m_lost = true;
        return {FailureKind::CannotOpen, messages::connectionLost(where)};
    }
    // A layout that this version's statements do not fit: a newer one, or
    // one that something else changed.
    if (state == "42P01" || state == "42703") {
        // An undefined table or column (42P01, 42703) on a newer layout is explained by that
        // layout, so the reader is told of the newer version rather than of damage.
        if (m_writeRefusal) {
            return *m_writeRefusal;
        }
        return {FailureKind::Damaged, messages::databaseLayout(where)};
    }
    return {FailureKind::Other, error.message};
}

std::optional<Problem> PostgresStore::connect() {
    // The usual case: every operation calls this, and an open connection costs no exchange with
    // the server.
    if (m_connection.valid() && !m_connection.broken()) {
        return std::nullopt;
    }
    // Another connection may find another layout, for instance after the database was restored, so
    // the earlier verdict is dropped and prepare decides anew.
    m_writeRefusal.reset();
    PgError error;
    if (!m_connection.connect(m_address, m_connectTimeout, error)) {
        return connectProblem(error);
    }
    std::optional<Problem> problem = prepare();
    // A connection that is open but not prepared must not stay: the next call would return early
    // above and work without time-out or layout check. Closed, it is prepared from the start next
    // time.
    if (problem) {
        m_connection.close();
    }
    return problem;
}

// Sets the statement time-out, then makes or migrates the layout in one
// transaction under the advisory lock: whoever comes second waits and then
// finds it done.
std::optional<Problem> PostgresStore::prepare() {
    PgResult rows;
    // The setting counts in milliseconds when no unit is given: 30 seconds are sent as "30000".
    // The false in set_config makes it last for the session, and it runs outside the transaction
    // below so that a rollback there does not undo it.
    const std::string timeout = std::to_string(std::chrono::milliseconds(m_statementTimeout).count());
    if (auto problem = query("SELECT set_config('statement_timeout', $1, false)", PgParams().text(timeout), rows)) {
        return problem;
    }
    // Access::Read although the migrations write: in an empty database store_change does not exist
    // yet, and advancing it would fail before the script could make it.
    return inTransaction(Access::Read, [&]() -> std::optional<Problem> {
        // A transaction-level lock, which the server releases at COMMIT or ROLLBACK, so no path
        // out of here has to unlock it. The version must be read after it is held; read earlier,
        // it could be out of date by the time the migration starts.
        if (auto problem = query("SELECT pg_advisory_xact_lock($1)", PgParams().int64(kLayoutLockKey), rows)) {
            return problem;
        }
        if (auto problem = query(
                "SELECT to_regclass('layout_version') IS NOT NULL, EXISTS (SELECT 1 FROM pg_catalog.pg_tables "
                "WHERE schemaname = current_schema() AND tablename IN ('video', 'day', 'alert', 'rule_setting', "
                "'setting'))",
                PgParams(), rows)) {
            return problem;
        }
        // Both answers are taken out now because `rows` is filled again by the version query
        // below.
        const bool hasLayout = rows.boolean(0, 0);
        const bool hasOurNames = rows.boolean(0, 1);
        // Tables with this layout's names but no layout_version belong to something else. Stopping
        // here leaves them as they are and gives a clear reason, where CREATE TABLE would fail on
        // the name.
        if (!hasLayout && hasOurNames) {
            return Problem{FailureKind::ForeignFile,
                           messages::foreignDatabase(
                               describeServer(m_connection.host(), m_connection.port(), m_connection.database()))};
        }
        // Version 0 stands for a database without the layout, and also for an empty layout_version
        // table; migrate then begins with the first script.
        int version = 0;
        if (hasLayout) {
            if (auto problem = query("SELECT coalesce(max(version), 0) FROM layout_version", PgParams(), rows)) {
                return problem;
            }
            version = static_cast<int>(rows.int64(0, 0));
        }
        // Not a failure of the connection: the transaction ends normally and reads are tried as
        // usual. Only the refusal is noted, which connectAndRun gives to each write.
        if (version > kPostgresSchemaVersion) {
            m_writeRefusal = Problem{FailureKind::NewerStore, messages::newerStore(version, kPostgresSchemaVersion)};
            return std::nullopt;
        }
        return migrate(version);
    });
}

std::optional<Problem> PostgresStore::migrate(int version) {
    // A database at version 1 starts with index 1, which is kVersion2, and then records version 2;
    // one at version 0 runs both scripts; one at the current version does nothing.
    for (auto v = static_cast<std::size_t>(version); v < kMigrations.size(); ++v) {
        if (auto problem = execute(kMigrations[v])) {
            return problem;
        }
        PgResult rows;
        // Each step is recorded in the same transaction as its script. PostgreSQL undoes CREATE
        // and ALTER on rollback too, so a failure at any step leaves the database at the version
        // it had.
        if (auto problem = query("INSERT INTO layout_version (version, made_by) VALUES ($1, $2)",
                                 PgParams().int64(static_cast<std::int64_t>(v) + 1).text(m_fetchedBy), rows)) {
            return problem;
        }
    }
    return std::nullopt;
}

std::optional<Problem> PostgresStore::inTransaction(Access access,
                                                    const std::function<std::optional<Problem>()>& body) {
    // When BEGIN fails there is no transaction, so there is nothing to roll back.
    if (auto problem = execute("BEGIN")) {
        return problem;
    }
    std::optional<Problem> problem;
    if (access == Access::Write) {
        PgResult rows;
        problem = query("SELECT nextval('store_change')", PgParams(), rows);
        if (!problem) {
            // Counted as soon as the number is taken, not after COMMIT: a sequence does not go
            // back on rollback, so a write that fails later has still advanced store_change and
            // dataVersion must still leave it out.
            ++m_ownChanges;
        }
    }
    if (!problem) {
        problem = body();
    }
    if (!problem) {
        problem = execute("COMMIT");
    }
    // Without this the session would stay in the failed transaction and refuse every later
    // statement. On a lost connection the server rolls back by itself. An error of ROLLBACK is
    // dropped so that the caller learns the first cause.
    if (problem && !m_lost) {
        PgError ignored;
        m_connection.execute("ROLLBACK", ignored);
    }
    return problem;
}

// --- Recording ---

constexpr const char* kUpsertVideo =
    "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, first_analysed, "
    "last_analysed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $8) "
    "ON CONFLICT (video_id) DO UPDATE SET "
    "title = coalesce(nullif(excluded.title, ''::bytea), video.title), "
    "author = coalesce(nullif(excluded.author, ''::bytea), video.author), "
    "publish_time = coalesce(nullif(excluded.publish_time, ''::bytea), video.publish_time), "
    "category = coalesce(nullif(excluded.category, ''::bytea), video.category), "
    "music_author = coalesce(nullif(excluded.music_author, ''::bytea), video.music_author), "
    "music_title = coalesce(nullif(excluded.music_title, ''::bytea), video.music_title), "
    "first_analysed = least(video.first_analysed, excluded.first_analysed), "
    "last_analysed = greatest(video.last_analysed, excluded.last_analysed) "
    "RETURNING id, day_count, total_plays, watched";

// Days fetched again replace the stored ones when they were fetched as late
// or later: a slow writer does not put back an older figure. Up to
// kDaysPerStatement days go in one statement, one row of kDayColumns
// parameters each.
constexpr const char* kPutDaysStart =
    "INSERT INTO day (video, day_number, day_text, shown, plays, likes, comments, follows, downloads, shares, "
    "fetched_at, fetched_by) VALUES ";
// The WHERE compares the incoming time with the stored one: a day stored at 200 stays when one
// fetched at 100 arrives, and is replaced by one fetched at 200 or later. A day left alone this
// way is not an error.
constexpr const char* kPutDaysEnd =
    " ON CONFLICT (video, day_number, day_text) DO UPDATE SET shown = excluded.shown, plays = excluded.plays, "
    "likes = excluded.likes, comments = excluded.comments, follows = excluded.follows, "
    "downloads = excluded.downloads, shares = excluded.shares, fetched_at = excluded.fetched_at, "
    "fetched_by = excluded.fetched_by WHERE excluded.fetched_at >= day.fetched_at";
// Must equal the number of parameters addDay binds: video, number, text and shown (4), the counts
// (6), the time and the fetcher (2).
constexpr int kDayColumns = 12;
// With 12 parameters a day the protocol would take at most 5,461 days in one statement, so a new
// column leaves plenty of room.
constexpr std::size_t kDaysPerStatement = 1000;  // 12,000 parameters of the protocol's 65,535

// Adding a count column means changing the table, both statements and kDayColumns together; this
// stops the build until someone has looked at them.
static_assert(kDayCountColumns.size() == 6, "kPutDaysStart and the day table name each count column");

// The statement for `count` days: its parameters' places, never their values.
std::string putDaysSql(std::size_t count) {
    // For two days the values read "($1, ..., $12), ($13, ..., $24)": the second day's first place
    // is 1 * 12 + 1 = 13. `count` must be at least 1, as VALUES needs a row; the loop in
    // writeAnalysis asks for no less.
    std::string sql = kPutDaysStart;
    for (std::size_t day = 0; day < count; ++day) {
        sql += day == 0 ? "(" : ", (";
        for (int column = 1; column <= kDayColumns; ++column) {
            sql += (column == 1 ? "$" : ", $") + std::to_string(static_cast<int>(day) * kDayColumns + column);
        }
        sql += ")";
    }
    return sql + kPutDaysEnd;
}

// A day's key in the day table: its date number and no text, or kTextDay and its text.
std::pair<std::int64_t, std::string_view> keyOf(const analysis::Day& day) {
    // 5 January 2024 gives {20240105, empty}, whatever way the date was written, so two spellings
    // of one date are one day. For a text key the view points into `day`, which has to outlive the
    // result.
    if (const auto* calendarDay = std::get_if<analysis::CalendarDate>(&day.key)) {
        return {analysis::dateNumber(*calendarDay), std::string_view()};
    }
    return {kTextDay, day.date};
}

// The days to put, the last of several with one key (one statement may not
// change a row twice), in the order received.
std::vector<const analysis::Day*> lastOfEachKey(std::span<const analysis::Day> days) {
    std::map<std::pair<std::int64_t, std::string_view>, std::size_t> last;
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Later entries overwrite earlier ones, so the map ends with the last index of each key.
        last[keyOf(days[i])] = i;
    }
    std::vector<const analysis::Day*> kept;
    for (std::size_t i = 0; i < days.size(); ++i) {
        // For the days A, B, A the map holds A at 2 and B at 1, so index 0 is dropped and B, then
        // the second A, are kept. The result points into the caller's days and copies none.
        if (last[keyOf(days[i])] == i) {
            kept.push_back(&days[i]);
        }
    }
    return kept;
}

void addDay(PgParams& params, std::int64_t video, const analysis::Day& day, std::int64_t fetched,
            const std::string& fetchedBy) {
    // The order of binding here is the order of the columns in kPutDaysStart. A swap would not
    // always be refused by the server, since most of the columns share the type bytea.
    const auto [number, text] = keyOf(day);
    params.int64(video).int64(number).bytes(text);
    const auto* calendarDay = std::get_if<analysis::CalendarDate>(&day.key);
    // `shown` keeps the date as received only when it is not the key's own YYYY-MM-DD.
    params.optionalBytes(calendarDay != nullptr && analysis::formatDate(*calendarDay) != day.date
                             ? std::optional<std::string_view>(day.date)
                             : std::nullopt);
    // The text of each count is stored as received, not its number, so a count that cannot be read
    // as a number is kept as well. The counts follow the order of the table's columns.
    for (const analysis::Count& count : day.counts) {
        params.bytes(count.given);
    }
    params.int64(fetched).text(fetchedBy);
}

// The order by number and then text puts calendar days from oldest to newest and the text days
// after them, because kTextDay is higher than any date number. updateSummary takes the first and
// last day from this order.
std::optional<Problem> PostgresStore::readPlays(std::int64_t video, std::vector<analysis::Day>& days) {
    PgResult rows;
    if (auto problem = query("SELECT day_number, day_text, shown, plays FROM day WHERE video = $1 "
                             "ORDER BY day_number, day_text",
                             PgParams().int64(video), rows)) {
        return problem;
    }
    for (int row = 0; row < rows.rows(); ++row) {
        // The other counts stay empty: the growth and the rules are worked out from plays, and
        // reading one count column keeps the query small.
        std::array<Text, kDayCountColumns.size()> counts;
        counts[analysis::kPlays] = rows.bytes(row, 3);
        days.push_back(analysis::makeDay(dateOf(rows, row, 0, 1, 2), counts));
    }
    return std::nullopt;
}

std::optional<Problem> PostgresStore::updateSummary(std::int64_t video, std::span<const analysis::Day> days,
                                                    RecordSummary& summary) {
    // Takes its figures from the days in the table, not from those just received, so the summary
    // also covers days from earlier analyses or other programs.
    summary.daysStored = static_cast<int>(days.size());
    const analysis::Growth growth = analysis::growthOf(days);
    PgParams params;
    params.int64(video).int64(summary.daysStored);
    // `days` is in key order, so front and back are the first and last day; if there are text
    // days, the last one is the back. Each access is guarded because an analysis may leave a video
    // with no days at all.
    params.bytes(days.empty() ? Text() : days.front().date).bytes(days.empty() ? Text() : days.back().date);
    params.bytes(days.empty() ? Text() : days.back().plays().given);
    params.optionalInt64(growth.change).optionalReal(growth.changePercent).optionalReal(growth.meanOfLast7);
    params.optionalBytes(growth.peakDay ? std::optional<std::string_view>(*growth.peakDay) : std::nullopt);
    params.optionalInt64(growth.peakPlays).optionalInt64(growth.daysSincePeak).optionalInt64(growth.totalPlays);
    PgResult rows;
    // The places $2 to $12 follow the order of the calls above, with the row's id first. Growth
    // figures that could not be worked out are stored as NULL, so an earlier value does not
    // linger.
    return query(
        "UPDATE video SET day_count = $2, first_day = $3, last_day = $4, latest_plays = $5, plays_change = $6, "
        "plays_change_percent = $7, mean_of_last_7 = $8, peak_day = $9, peak_plays = $10, days_since_peak = $11, "
        "total_plays = $12 WHERE id = $1",
        params, rows);
}

std::optional<Problem> PostgresStore::readSettingsOf(std::int64_t video, analysis::RuleSettings& settings) {
    PgResult rows;
    if (auto problem = query("SELECT name, value FROM rule_setting WHERE video = $1 ORDER BY name",
                             PgParams().int64(video), rows)) {
        return problem;
    }
    for (int row = 0; row < rows.rows(); ++row) {
        // Joins name and value into the "name=value" form that setRuleSettings took apart.
        // Settings without a row keep the value the caller's object came with.
        analysis::applyRuleSetting(settings, rows.bytes(row, 0) + "=" + rows.bytes(row, 1));
    }
    return std::nullopt;
}

std::optional<Problem> PostgresStore::raiseAlerts(std::int64_t video, std::span<const analysis::Day> days,
                                                  std::optional<std::int64_t> totalBefore, std::int64_t raisedAt,
                                                  RecordSummary& summary) {
    analysis::RuleSettings settings;
    if (auto problem = readSettingsOf(video, settings)) {
        return problem;
    }
    // The rules look at all stored days on every recording, so the same alert is found again each
    // time; the table's UNIQUE (video, day, rule) is what lets it be raised only once.
    for (const analysis::RaisedAlert& alert : analysis::evaluateRules(days, totalBefore, analysis::rulesWith(settings))) {
        PgResult rows;
        if (auto problem = query("INSERT INTO alert (video, day, rule, value, reference, raised) "
                                 "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (video, day, rule) DO NOTHING",
                                 PgParams()
                                     .int64(video)
                                     .bytes(alert.day)
                                     .text(analysis::alertRuleName(alert.rule).key)
                                     .int64(alert.value)
                                     .real(alert.reference)
                                     .int64(raisedAt),
                                 rows)) {
            return problem;
        }
        // A row that already existed is left alone by DO NOTHING and counts as no change. Only
        // alerts new with this recording reach the summary, so one already raised, here or by
        // another program, is not announced again.
        if (rows.changed() > 0) {
            summary.alerts.push_back(alert);
        }
    }
    return std::nullopt;
}

std::optional<Problem> PostgresStore::writeAnalysis(const AnalysisRecord& analysis, RecordSummary& summary) {
    const VideoLabels& labels = analysis.labels;
    const std::int64_t analysedAt = secondsOf(analysis.analysedAt);
    PgResult rows;
    // Inserts the video or updates it in one statement. An empty label does not wipe a stored one,
    // and the first and last analysis times move only outwards, so an analysis recorded late does
    // not disturb newer times.
    if (auto problem = query(kUpsertVideo,
                             PgParams()
                                 .bytes(analysis.videoId)
                                 .bytes(labels.title)
                                 .bytes(labels.author)
                                 .bytes(labels.publishTime)
                                 .bytes(labels.category)
                                 .bytes(labels.musicAuthor)
                                 .bytes(labels.musicTitle)
                                 .int64(analysedAt),
                             rows)) {
        return problem;
    }
    // The row is locked until the end of the transaction: another program
    // recording this video waits, so the summary below counts every day.
    const std::int64_t video = rows.int64(0, 0);
    // The upsert touches neither day_count nor total_plays, so these are the figures from before
    // this recording: 0 and NULL for a new video. They must be read before updateSummary
    // overwrites them.
    const int daysBefore = static_cast<int>(rows.int64(0, 1));
    const std::optional<std::int64_t> totalBefore = rows.optionalInt64(0, 2);
    const bool watched = rows.boolean(0, 3);
    const std::vector<const analysis::Day*> put = lastOfEachKey(analysis.days);
    // In portions: 2,500 days go as 1,000, 1,000 and 500. An analysis without days sends no
    // statement here, and the steps below still run.
    for (std::size_t first = 0; first < put.size(); first += kDaysPerStatement) {
        const std::size_t count = std::min(kDaysPerStatement, put.size() - first);
        PgParams params;
        for (std::size_t i = first; i < first + count; ++i) {
            addDay(params, video, *put[i], analysedAt, m_fetchedBy);
        }
        PgResult ignored;
        if (auto problem = query(putDaysSql(count).c_str(), params, ignored)) {
            return problem;
        }
    }
    // Read back after the inserts, in the same transaction, because the table may hold older days
    // than were received, and may have kept a newer figure in place of a received one.
    std::vector<analysis::Day> days;
    if (auto problem = readPlays(video, days)) {
        return problem;
    }
    if (auto problem = updateSummary(video, days, summary)) {
        return problem;
    }
    // Alerts are raised for watched videos only. The flag comes from the locked row, so it cannot
    // change before the end of this transaction.
    if (watched) {
        if (auto problem = raiseAlerts(video, days, totalBefore, analysedAt, summary)) {
            return problem;
        }
    }
    summary.recorded = true;
    // With 28 days stored before and 30 after, 2 are new; a day that only replaced a stored one
    // does not count.
    summary.newDays = summary.daysStored - daysBefore;
    return std::nullopt;
}

// --- Videos ---

// The columns of a video's summary; then the count of its alerts not
// delivered yet: looked up for one video, and counted once for all in a list.
#define TREVOLAN_VIDEO_COLUMNS                                                                                     \
    "video_id, title, author, publish_time, category, music_author, music_title, day_count, first_day, last_day, " \
    "latest_plays, first_analysed, last_analysed, watched, plays_change, plays_change_percent, mean_of_last_7, "   \
    "peak_day, peak_plays, days_since_peak, total_plays, "
// A subquery for the one row found; for a whole list it would run once per video, which the join
// below avoids.
#define TREVOLAN_ONE_VIDEO \
    "(SELECT count(*) FROM alert WHERE alert.video = video.id AND alert.delivered IS NULL) FROM video "
// The subquery calls its video column id so that USING (id) can join on it. The LEFT JOIN keeps
// videos without waiting alerts, and coalesce turns their missing count into 0.
#define TREVOLAN_ALL_VIDEOS                                                                                       \
    "coalesce(waiting.alerts, 0) FROM video LEFT JOIN (SELECT video AS id, count(*) AS alerts FROM alert "      \
    "WHERE delivered IS NULL GROUP BY video) AS waiting USING (id) "

// Reads by position: 0 to 20 are TREVOLAN_VIDEO_COLUMNS in order and 21 is the count of waiting
// alerts. A column added in the middle there shifts all the numbers after it here.
VideoSummary videoOf(const PgResult& rows, int row, bool& inRange) {
    VideoSummary video;
    video.videoId = rows.bytes(row, 0);
    video.labels = {.title = rows.bytes(row, 1),
                    .author = rows.bytes(row, 2),
                    .publishTime = rows.bytes(row, 3),
                    .category = rows.bytes(row, 4),
                    .musicAuthor = rows.bytes(row, 5),
                    .musicTitle = rows.bytes(row, 6)};
    video.daysStored = static_cast<int>(rows.int64(row, 7));
    video.firstDay = rows.optionalBytes(row, 8);
    video.lastDay = rows.optionalBytes(row, 9);
    video.latestPlays = rows.optionalBytes(row, 10);
    video.firstAnalysed = optionalTime(rows, row, 11, inRange);
    video.lastAnalysed = optionalTime(rows, row, 12, inRange);
    video.watched = rows.boolean(row, 13);
    analysis::Growth& growth = video.growth;
    // The latest day and plays are not stored as growth figures; they are worked out again from
    // the texts in last_day and latest_plays. The rest of the growth comes straight from its
    // columns.
    if (video.lastDay) {
        growth.latestDay = analysis::keyText(analysis::dayKeyOf(*video.lastDay));
    }
    if (video.latestPlays) {
        growth.latestPlays = analysis::countOf(*video.latestPlays).value;
    }
    growth.change = rows.optionalInt64(row, 14);
    growth.changePercent = rows.optionalReal(row, 15);
    growth.meanOfLast7 = rows.optionalReal(row, 16);
    growth.peakDay = rows.optionalBytes(row, 17);
    growth.peakPlays = rows.optionalInt64(row, 18);
    growth.daysSincePeak = rows.optionalInt64(row, 19);
    growth.totalPlays = rows.optionalInt64(row, 20);
    video.newAlerts = static_cast<int>(rows.int64(row, 21));
    return video;
}

// The statements are joined from literals at compile time, which is why the macros can be
// undefined right after. The id is always a parameter, never part of the text.
constexpr const char* kVideo = "SELECT " TREVOLAN_VIDEO_COLUMNS TREVOLAN_ONE_VIDEO "WHERE video_id = $1";
constexpr const char* kVideos =
    "SELECT " TREVOLAN_VIDEO_COLUMNS TREVOLAN_ALL_VIDEOS "ORDER BY last_analysed DESC NULLS LAST, video_id";
// Same order as the full list: latest analysis first, videos never analysed last, and the id to
// settle ties, so the order is the same on each reading.
constexpr const char* kWatchedVideos =
    "SELECT " TREVOLAN_VIDEO_COLUMNS TREVOLAN_ALL_VIDEOS "WHERE watched ORDER BY last_analysed DESC NULLS LAST, video_id";

#undef TREVOLAN_VIDEO_COLUMNS
#undef TREVOLAN_ONE_VIDEO
#undef TREVOLAN_ALL_VIDEOS

std::optional<Problem> PostgresStore::readVideos(const char* sql, const PgParams& params,
                                                 std::vector<VideoSummary>& videos) {
    PgResult rows;
    if (auto problem = query(sql, params, rows)) {
        return problem;
    }
    // One flag for the whole list: a single time out of range turns the answer into a Damaged
    // failure, and run then discards the videos read so far.
    bool inRange = true;
    for (int row = 0; row < rows.rows(); ++row) {
        videos.push_back(videoOf(rows, row, inRange));
    }
    return checkedTimes(std::nullopt, inRange);
}

std::optional<Problem> PostgresStore::changeVideos(std::span<const Text> videoIds,
                                                   std::span<const char* const> statements, std::size_t counted,
                                                   int& changed) {
    // All ids succeed or none do. Ids are taken in turn, so a later repeat of an id sees what the
    // earlier one did: watching an unwatched video twice in one call counts 1.
    std::optional<Problem> problem = inTransaction(Access::Write, [&]() -> std::optional<Problem> {
        for (const Text& id : videoIds) {
            for (std::size_t i = 0; i < statements.size(); ++i) {
                PgResult rows;
                if (auto failed = query(statements[i], PgParams().bytes(id), rows)) {
                    return failed;
                }
                if (i == counted) {
                    changed += rows.changed();
                }
            }
        }
        return std::nullopt;
    });
    // The rows counted so far were rolled back, so the caller is told that nothing changed.
    if (problem) {
        changed = 0;
    }
    return problem;
}

std::optional<Problem> PostgresStore::videoRow(std::string_view videoId, std::optional<std::int64_t>& video,
                                               bool forUpdate) {
    PgResult rows;
    // FOR UPDATE holds the row until the transaction ends, so other writers that lock or change
    // this video wait. The plain form is for reads, which need not wait.
    if (auto problem = query(forUpdate ? "SELECT id FROM video WHERE video_id = $1 FOR UPDATE"
                                       : "SELECT id FROM video WHERE video_id = $1",
                             PgParams().bytes(videoId), rows)) {
        return problem;
    }
    if (rows.rows() > 0) {
        video = rows.int64(0, 0);
    }
    return std::nullopt;
}

// --- Alerts ---

// Which alerts a query lists: every one (those not delivered with those
// raised since $1, or all when $1 is NULL), or those raised since $1 not
// yet gone out on a channel.
enum class AlertList { All, PendingOnDesktop, PendingOnWebhook };

// The result is a string literal, so the pointer stays good for the whole run. Every list shares
// one select, whose column order readAlertsWhere relies on, and one order with the newest first.
const char* alertsSql(AlertList list) {
#define TREVOLAN_ALERT_SELECT                                                                                   \
    "SELECT a.id, v.video_id, v.title, a.day, a.rule, a.value, a.reference, a.raised, a.delivered, a.posted " \
    "FROM alert AS a JOIN video AS v ON v.id = a.video WHERE "
#define TREVOLAN_ALERT_ORDER " ORDER BY a.raised DESC, a.day DESC, v.video_id, a.rule"
    // Desktop and webhook delivery are tracked apart, in `delivered` and `posted`: an alert sent
    // on one channel still waits on the other.
    switch (list) {
    case AlertList::PendingOnDesktop:
        return TREVOLAN_ALERT_SELECT "a.delivered IS NULL AND a.raised >= $1" TREVOLAN_ALERT_ORDER;
    case AlertList::PendingOnWebhook:
        return TREVOLAN_ALERT_SELECT "a.posted IS NULL AND a.raised >= $1" TREVOLAN_ALERT_ORDER;
    case AlertList::All:
        break;
    }
    // With $1 at 100, an alert raised at 50 is listed while it is undelivered and left out once
    // delivered. The cast states the parameter's type, which IS NULL alone does not give.
    return TREVOLAN_ALERT_SELECT "$1::bigint IS NULL OR a.delivered IS NULL OR a.raised >= $1" TREVOLAN_ALERT_ORDER;
#undef TREVOLAN_ALERT_SELECT
#undef TREVOLAN_ALERT_ORDER
}

std::optional<Problem> PostgresStore::readAlertsWhere(const char* sql, const PgParams& params,
                                                      std::vector<StoredAlert>& alerts) {
    PgResult rows;
    if (auto problem = query(sql, params, rows)) {
        return problem;
    }
    bool inRange = true;
    for (int row = 0; row < rows.rows(); ++row) {
        // A rule of a newer program's is not one this one can word.
        const std::optional<analysis::AlertRule> rule = analysis::alertRuleOfKey(rows.bytes(row, 4));
        // Skipped rather than failed, so one unfamiliar rule does not hide the others; the list
        // may be shorter than the rows read.
        if (!rule) {
            continue;
        }
        alerts.push_back({.id = rows.int64(row, 0),
                          .videoId = rows.bytes(row, 1),
                          .title = rows.bytes(row, 2),
                          .alert = {.rule = *rule,
                                    .day = rows.bytes(row, 3),
                                    .value = rows.int64(row, 5),
                                    .reference = rows.real(row, 6)},
                          .raisedAt = timeOf(rows.int64(row, 7), inRange),
                          .deliveredAt = optionalTime(rows, row, 8, inRange),
                          .postedAt = optionalTime(rows, row, 9, inRange)});
    }
    return checkedTimes(std::nullopt, inRange);
}

}  // namespace

// --- The operations ---

Result<> PostgresStore::open() {
    // The operation itself is empty: connecting and preparing the layout in run is the whole work.
    // As a read it also succeeds on a newer layout.
    return run<std::monostate>(Purpose::Read, Access::Read, [](std::monostate&) { return std::optional<Problem>(); });
}

Result<RecordSummary> PostgresStore::record(const AnalysisRecord& analysis) {
    return run<RecordSummary>(Purpose::Save, Access::Write, [&](RecordSummary& summary) {
        std::optional<Problem> problem =
            inTransaction(Access::Write, [&] { return writeAnalysis(analysis, summary); });
        // writeAnalysis fills the summary as it goes, alerts included, and may then fail, or
        // COMMIT may; a recording that was rolled back must not report any of that.
        if (problem) {
            summary = {};
        }
        return problem;
    });
}

Result<std::vector<StoredDay>> PostgresStore::days(std::string_view videoId) {
    return run<std::vector<StoredDay>>(Purpose::Read, Access::Read, [&](std::vector<StoredDay>& days) {
        PgResult rows;
        if (auto problem = query("SELECT d.day_number, d.day_text, d.shown, d.plays, d.likes, d.comments, d.follows, "
                                 "d.downloads, d.shares, d.fetched_at FROM video AS v JOIN day AS d ON d.video = v.id "
                                 "WHERE v.video_id = $1 ORDER BY d.day_number, d.day_text",
                                 PgParams().bytes(videoId), rows)) {
            return std::optional<Problem>(problem);
        }
        // The counts begin at column 3, after the three that make up the date, and fetched_at
        // follows them: 3 + 6 = 9. A video that is not stored has no rows and gives an empty list,
        // the same as one without days.
        constexpr int kFirstCount = 3;
        constexpr int kFetched = kFirstCount + static_cast<int>(kDayCountColumns.size());
        bool inRange = true;
        for (int row = 0; row < rows.rows(); ++row) {
            std::array<Text, kDayCountColumns.size()> counts;
            for (std::size_t i = 0; i < counts.size(); ++i) {
                counts[i] = rows.bytes(row, kFirstCount + static_cast<int>(i));
            }
            days.push_back({.day = analysis::makeDay(dateOf(rows, row, 0, 1, 2), counts),
                            .fetchedAt = timeOf(rows.int64(row, kFetched), inRange)});
        }
        return checkedTimes(std::nullopt, inRange);
    });
}

Result<int> PostgresStore::dayCount(std::string_view videoId) {
    return run<int>(Purpose::Read, Access::Read, [&](int& count) {
        PgResult rows;
        // Reads the count kept by updateSummary instead of counting day rows. A video that is not
        // stored leaves `count` as it was.
        auto problem = query("SELECT day_count FROM video WHERE video_id = $1", PgParams().bytes(videoId), rows);
        if (!problem && rows.rows() > 0) {
            count = static_cast<int>(rows.int64(0, 0));
        }
        return problem;
    });
}

Result<std::optional<TimePoint>> PostgresStore::lastFetched(std::string_view videoId) {
    return run<std::optional<TimePoint>>(Purpose::Read, Access::Read, [&](std::optional<TimePoint>& time) {
        PgResult rows;
        if (auto problem = query("SELECT max(d.fetched_at) FROM video AS v JOIN day AS d ON d.video = v.id "
                                 "WHERE v.video_id = $1",
                                 PgParams().bytes(videoId), rows)) {
            return std::optional<Problem>(problem);
        }
        bool inRange = true;
        // max without GROUP BY gives one row even when nothing matches, so row 0 exists; it is
        // then NULL, which becomes an empty time.
        time = optionalTime(rows, 0, 0, inRange);
        return checkedTimes(std::nullopt, inRange);
    });
}

Result<std::optional<VideoSummary>> PostgresStore::video(std::string_view videoId) {
    return run<std::optional<VideoSummary>>(Purpose::Read, Access::Read, [&](std::optional<VideoSummary>& video) {
        std::vector<VideoSummary> found;
        auto problem = readVideos(kVideo, PgParams().bytes(videoId), found);
        // video_id is unique, so there is one row at most; none found is an empty answer and not a
        // failure.
        if (!problem && !found.empty()) {
            video = std::move(found.front());
        }
        return problem;
    });
}

Result<std::vector<VideoSummary>> PostgresStore::videos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read, [&](std::vector<VideoSummary>& videos) {
        return readVideos(kVideos, PgParams(), videos);
    });
}

Result<std::vector<VideoSummary>> PostgresStore::watchedVideos() {
    return run<std::vector<VideoSummary>>(Purpose::Read, Access::Read, [&](std::vector<VideoSummary>& videos) {
        return readVideos(kWatchedVideos, PgParams(), videos);
    });
}

Result<int> PostgresStore::watch(std::span<const Text> videoIds) {
    static constexpr std::array kStatements = {
        "INSERT INTO video (video_id, watched) VALUES ($1, true) "
        "ON CONFLICT (video_id) DO UPDATE SET watched = true WHERE NOT video.watched",
    };
    // The condition NOT video.watched makes the statement leave a video alone that is watched
    // already, so the count is of videos whose state changed. A video not stored yet is added
    // without any analysis times.
    return run<int>(Purpose::Change, Access::Write,
                    [&](int& changed) { return changeVideos(videoIds, kStatements, /*counted=*/0, changed); });
}

Result<int> PostgresStore::unwatch(std::span<const Text> videoIds) {
    // A video that is neither watched nor analysed is not kept (its rule
    // settings go with it).
    static constexpr std::array kStatements = {
        "UPDATE video SET watched = false WHERE video_id = $1 AND watched",
        "DELETE FROM video WHERE video_id = $1 AND NOT watched AND day_count = 0 AND last_analysed IS NULL",
    };
    // The order matters: the DELETE looks for rows that are not watched, which holds only after
    // the UPDATE. Only the UPDATE is counted, so a video that is also removed still counts once.
    return run<int>(Purpose::Change, Access::Write,
                    [&](int& changed) { return changeVideos(videoIds, kStatements, /*counted=*/0, changed); });
}

Result<int> PostgresStore::deleteVideos(std::span<const Text> videoIds) {
    // Days, alerts and rule settings go with the video row.
    static constexpr std::array kStatements = {"DELETE FROM video WHERE video_id = $1"};
    // Ids that are not stored change nothing and are not counted.
    return run<int>(Purpose::Change, Access::Write,
                    [&](int& changed) { return changeVideos(videoIds, kStatements, /*counted=*/0, changed); });
}

Result<std::vector<StoredAlert>> PostgresStore::alerts(const AlertQuery& query) {
    return run<std::vector<StoredAlert>>(Purpose::Read, Access::Read, [&](std::vector<StoredAlert>& alerts) {
        PgParams params;
        // Without a starting time the parameter is NULL, which the statement takes to mean every
        // alert.
        params.optionalInt64(query.raisedSince ? std::optional<std::int64_t>(secondsOf(*query.raisedSince))
                                               : std::nullopt);
        return readAlertsWhere(alertsSql(AlertList::All), params, alerts);
    });
}

Result<std::vector<StoredAlert>> PostgresStore::pendingAlerts(AlertChannel channel, TimePoint raisedSince) {
    return run<std::vector<StoredAlert>>(Purpose::Read, Access::Read, [&](std::vector<StoredAlert>& alerts) {
        return readAlertsWhere(alertsSql(channel == AlertChannel::Desktop ? AlertList::PendingOnDesktop : AlertList::PendingOnWebhook),
                               PgParams().int64(secondsOf(raisedSince)), alerts);
    });
}

Result<int> PostgresStore::markDelivered(std::span<const std::int64_t> alertIds, TimePoint at, AlertChannel channel) {
    // The IS NULL condition keeps the time of the first delivery: marking an alert again changes
    // no row and adds nothing to the count.
    const char* sql = channel == AlertChannel::Desktop
                          ? "UPDATE alert SET delivered = $2 WHERE id = $1 AND delivered IS NULL"
                          : "UPDATE alert SET posted = $2 WHERE id = $1 AND posted IS NULL";
    return run<int>(Purpose::Change, Access::Write, [&](int& changed) {
        std::optional<Problem> problem = inTransaction(Access::Write, [&]() -> std::optional<Problem> {
            for (const std::int64_t id : alertIds) {
                PgResult rows;
                if (auto failed = query(sql, PgParams().int64(id).int64(secondsOf(at)), rows)) {
                    return failed;
                }
                changed += rows.changed();
            }
            return std::nullopt;
        });
        if (problem) {
            changed = 0;
        }
        return problem;
    });
}

Result<analysis::RuleSettings> PostgresStore::ruleSettings(std::string_view videoId) {
    return run<analysis::RuleSettings>(Purpose::Read, Access::Read, [&](analysis::RuleSettings& settings) {
        std::optional<std::int64_t> video;
        auto problem = videoRow(videoId, video, /*forUpdate=*/false);
        // A video that is not stored gives the settings as a new RuleSettings has them, just like
        // one with no settings of its own.
        if (!problem && video) {
            problem = readSettingsOf(*video, settings);
        }
        return problem;
    });
}

Result<bool> PostgresStore::setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings) {
    return run<bool>(Purpose::Change, Access::Write, [&](bool& found) {
        return inTransaction(Access::Write, [&]() -> std::optional<Problem> {
            std::optional<std::int64_t> video;
            // Locking the video row makes two programs that set rules for it take turns, so their
            // deletes and inserts cannot mix into one set.
            if (auto problem = videoRow(videoId, video, /*forUpdate=*/true)) {
                return problem;
            }
            // Reported through the result: for an unknown video the answer is false, and nothing
            // is stored.
            found = video.has_value();
            if (!video) {
                return std::nullopt;
            }
            PgResult rows;
            // The new settings replace the whole set, so a rule missing from them goes back to its
            // default. Readers see the old set until COMMIT.
            if (auto problem = query("DELETE FROM rule_setting WHERE video = $1", PgParams().int64(*video), rows)) {
                return problem;
            }
            for (const Text& setting : analysis::ruleSettingTexts(settings)) {
                // Split at the first '=', so a value may contain one itself: "a=b=c" is stored as
                // name "a" and value "b=c".
                const std::size_t equals = setting.find('=');
                if (auto problem = query("INSERT INTO rule_setting (video, name, value) VALUES ($1, $2, $3)",
                                         PgParams()
                                             .int64(*video)
                                             .text(std::string_view(setting).substr(0, equals))
                                             .text(std::string_view(setting).substr(equals + 1)),
                                         rows)) {
                    return problem;
                }
            }
            return std::nullopt;
        });
    });
}

Result<std::optional<Text>> PostgresStore::setting(std::string_view name) {
    return run<std::optional<Text>>(Purpose::Read, Access::Read, [&](std::optional<Text>& value) {
        PgResult rows;
        auto problem = query("SELECT value FROM setting WHERE name = $1", PgParams().bytes(name), rows);
        if (!problem && rows.rows() > 0) {
            value = rows.bytes(0, 0);
        }
        return problem;
    });
}

Result<> PostgresStore::setSetting(std::string_view name, const std::optional<Text>& value) {
    return run<std::monostate>(Purpose::Change, Access::Write, [&](std::monostate&) {
        return inTransaction(Access::Write, [&]() -> std::optional<Problem> {
            PgResult rows;
            // An absent value removes the setting, so a later read finds none; an empty text is a
            // value and is stored.
            if (!value) {
                return query("DELETE FROM setting WHERE name = $1", PgParams().bytes(name), rows);
            }
            return query("INSERT INTO setting (name, value) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
                         PgParams().bytes(name).bytes(*value), rows);
        });
    });
}

Result<std::int64_t> PostgresStore::dataVersion() {
    return run<std::int64_t>(Purpose::Read, Access::Read, [&](std::int64_t& version) {
        PgResult rows;
        // A sequence that was never used shows last_value 1 with is_called false, the same number
        // as after its first use; the CASE makes the unused one 0.
        auto problem = query("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM store_change", PgParams(), rows);
        if (!problem) {
            // At last_value 7 with 2 of the changes made here the answer is 5. Another write by
            // this store gives 8 - 3 = 5, unchanged; a write by another program gives 9 - 3 = 6,
            // which tells the caller to read again.
            version = rows.int64(0, 0) - m_ownChanges;
        }
        return problem;
    });
}

Result<Text> PostgresStore::integrityCheck() {
    return run<Text>(Purpose::Read, Access::Read, [&](Text& answer) {
        PgResult rows;
        // Compares the shape of the tables, not their rows. Tables go by name and columns by
        // position, so a column that is missing, renamed, of another type or in another place
        // shows as a difference from kLayoutColumns.
        if (auto problem = query(
                "SELECT table_name::text || '.' || column_name::text || ' ' || data_type::text "
                "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name IN "
                "('video', 'day', 'alert', 'rule_setting', 'setting', 'layout_version') "
                "ORDER BY table_name, ordinal_position",
                PgParams(), rows)) {
            return std::optional<Problem>(problem);
        }
        std::string found;
        for (int row = 0; row < rows.rows(); ++row) {
            found += found.empty() ? "" : "\n";
            found += rows.bytes(row, 0);
        }
        if (auto problem = query("SELECT coalesce(max(version), 0) FROM layout_version", PgParams(), rows)) {
            return std::optional<Problem>(problem);
        }
        const std::int64_t version = rows.int64(0, 0);
        // Both must agree, as the columns can be right while the recorded version is not, and the
        // other way round.
        if (found == kLayoutColumns && version == kPostgresSchemaVersion) {
            answer = "ok";
            return std::optional<Problem>();
        }
        // The answer lists all the columns found, so that they can be held against the expected
        // ones; a wrong version is added to it, or stands alone when the columns fit.
        answer = found == kLayoutColumns ? Text() : "表或列与格式不符：\n" + found;
        if (version != kPostgresSchemaVersion) {
            answer = messages::joined(answer, "格式版本 " + std::to_string(version));
        }
        return std::optional<Problem>();
    });
}

Result<int> PostgresStore::putAlerts(std::span<const StoredAlert> alerts) {
    return run<int>(Purpose::Change, Access::Write, [&](int& added) {
        added = 0;
        return inTransaction(Access::Write, [&]() -> std::optional<Problem> {
            for (const StoredAlert& alert : alerts) {
                // Turns an optional time into optional seconds, so a delivery that has not
                // happened is stored as NULL.
                const auto at = [](const std::optional<TimePoint>& time) {
                    return time ? std::optional<std::int64_t>(secondsOf(*time)) : std::nullopt;
                };
                PgResult rows;
                // INSERT from a SELECT on video: an alert whose video is not stored selects no
                // row, so it is passed over without an error. RETURNING yields a row only for an
                // alert really inserted, which is what `added` counts.
                if (auto problem = query(
                        "INSERT INTO alert (video, day, rule, value, reference, raised, delivered, posted) "
                        "SELECT id, $2, $3, $4, $5, $6, $7, $8 FROM video WHERE video_id = $1 "
                        "ON CONFLICT (video, day, rule) DO NOTHING RETURNING 1",
                        PgParams()
                            .bytes(alert.videoId)
                            .bytes(alert.alert.day)
                            .text(analysis::alertRuleName(alert.alert.rule).key)
                            .int64(alert.alert.value)
                            .real(alert.alert.reference)
                            .int64(secondsOf(alert.raisedAt))
                            .optionalInt64(at(alert.deliveredAt))
                            .optionalInt64(at(alert.postedAt)),
                        rows)) {
                    return problem;
                }
                added += rows.rows();
                // For an alert that was there already, fills in only the delivery times it lacks:
                // stored with delivered 100 and posted NULL, and given 200 and 300, it ends with
                // 100 and 300. After a fresh insert the condition is false and nothing is written.
                // These updates are not counted as added.
                if (auto problem = query(
                        "UPDATE alert SET delivered = coalesce(delivered, $4), posted = coalesce(posted, $5) "
                        "WHERE video = (SELECT id FROM video WHERE video_id = $1) AND day = $2 AND rule = $3 "
                        "AND ((delivered IS NULL AND $4::bigint IS NOT NULL) OR (posted IS NULL AND $5::bigint IS NOT NULL))",
                        PgParams()
                            .bytes(alert.videoId)
                            .bytes(alert.alert.day)
                            .text(analysis::alertRuleName(alert.alert.rule).key)
                            .optionalInt64(at(alert.deliveredAt))
                            .optionalInt64(at(alert.postedAt)),
                        rows)) {
                    return problem;
                }
            }
            return std::nullopt;
        });
    });
}

// --- The team's refresh ---

Result<RefreshTurn> PostgresStore::beginRefresh(std::string_view videoId, std::chrono::hours skipWithin) {
    return run<RefreshTurn>(Purpose::Read, Access::Read, [&](RefreshTurn& turn) -> std::optional<Problem> {
        PgResult rows;
        const std::int64_t key = refreshLockKey(videoId);
        // The lock belongs to the session and not to a transaction, so it lasts after this
        // operation returns, until it is unlocked or the connection ends. The try form answers at
        // once instead of waiting for the other program.
        if (auto problem = query("SELECT pg_try_advisory_lock($1)", PgParams().int64(key), rows)) {
            return problem;
        }
        if (!rows.boolean(0, 0)) {
            return std::nullopt;  // another program is refreshing it now
        }
        // Read after the lock is taken, so that a refresh that ended just
        // before is seen.
        std::optional<Problem> problem = query(
            "SELECT refreshed_at, refreshed_by FROM video WHERE video_id = $1 AND refreshed_at IS NOT NULL "
            "AND refreshed_at > extract(epoch FROM now())::bigint - $2",
            PgParams().bytes(videoId).int64(std::chrono::seconds(skipWithin).count()), rows);
        // No row means that the video was not refreshed within the span, or is not stored at all;
        // the turn is the caller's and the lock stays held until endRefresh. With a span of 6
        // hours (21,600 s), a refresh 5 hours ago gives a row and one 7 hours ago does not. The
        // server's clock is used, so the team's machines need not agree on the time.
        if (!problem && rows.rows() == 0) {
            turn.mine = true;
            return std::nullopt;
        }
        bool inRange = true;
        // A recent refresh was found: the caller is told when and by whom, and can go without
        // asking the API.
        if (!problem) {
            turn.refreshedAt = timeOf(rows.int64(0, 0), inRange);
            turn.refreshedBy = rows.isNull(0, 1) ? Text() : rows.bytes(0, 1);
        }
        // From here on the turn is not the caller's, through a recent refresh or a failed query,
        // so the lock is given back. A lost connection has no session left to unlock.
        if (!m_lost) {
            PgResult unlocked;
            PgError ignored;
            // Sent on the connection directly rather than through query, so that a failed unlock
            // neither hides the first problem nor sets m_lost.
            m_connection.query("SELECT pg_advisory_unlock($1)", PgParams().int64(key), unlocked, ignored);
        }
        return checkedTimes(problem, inRange);
    });
}

Result<> PostgresStore::endRefresh(std::string_view videoId, bool recorded) {
    return run<std::monostate>(Purpose::Save, Access::Write, [&](std::monostate&) -> std::optional<Problem> {
        std::optional<Problem> problem;
        // A refresh that recorded nothing leaves the old time in place, so another program may try
        // at once.
        if (recorded) {
            // The time is committed before the unlock below: a program that gets the lock next
            // then reads this refresh and skips its own. In the other order it could miss it and
            // refresh again.
            problem = inTransaction(Access::Write, [&]() {
                PgResult rows;
                return query("UPDATE video SET refreshed_at = extract(epoch FROM now())::bigint, refreshed_by = $2 "
                             "WHERE video_id = $1",
                             PgParams().bytes(videoId).text(m_fetchedBy), rows);
            });
        }
        // A connection made again since beginRefresh holds no lock: unlocking
        // it answers false, which is as good.
        if (!m_lost) {
            PgResult rows;
            // The key is worked out again from the id, so it has to be the same id as in
            // beginRefresh. A problem with the update goes before one with the unlock.
            if (auto unlocked = query("SELECT pg_advisory_unlock($1)", PgParams().int64(refreshLockKey(videoId)), rows);
                unlocked && !problem) {
                problem = unlocked;
            }
        }
        return problem;
    });
}

// Does not touch the server, so a wrong address or password shows only when open or the first
// operation runs.
std::unique_ptr<StoreBackend> makePostgresStore(const PostgresAddress& address, const StoreOptions& options) {
    return std::make_unique<PostgresStore>(address, options);
}

}  // namespace trevolan::history
