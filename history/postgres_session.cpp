#include <array>
#include <string>
#include <utility>

#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/pg_connection.h"
#include "history/store_address.h"
#include "history/store_session.h"

namespace trevolan::history {

namespace {

using messages::Purpose;

constexpr std::chrono::seconds kDefaultConnectTimeout{10};
constexpr std::chrono::seconds kDefaultStatementTimeout{30};
// What the program waits for an answer past the statement time-out.
constexpr std::chrono::seconds kAnswerMargin{5};

// The tables and columns the layout makes, as information_schema names their
// types: what integrityCheck compares the database with.
constexpr const char* kLayoutColumns =
    "alert.id bigint\nalert.video bigint\nalert.day text\nalert.rule text\nalert.value bigint\n"
    "alert.reference double precision\nalert.raised timestamp with time zone\n"
    "alert.delivered timestamp with time zone\nalert.posted timestamp with time zone\n"
    "alert_shown.alert bigint\nalert_shown.person text\nalert_shown.shown timestamp with time zone\n"
    "day.video bigint\nday.day date\nday.day_text text\nday.shown text\nday.plays bigint\nday.likes bigint\n"
    "day.comments bigint\nday.follows bigint\nday.downloads bigint\nday.shares bigint\nday.plays_text text\n"
    "day.likes_text text\nday.comments_text text\nday.follows_text text\nday.downloads_text text\n"
    "day.shares_text text\nday.fetched_at timestamp with time zone\nday.fetched_by text\n"
    "layout_version.version integer\nlayout_version.made_at timestamp with time zone\nlayout_version.made_by text\n"
    "rule_setting.video bigint\nrule_setting.name text\nrule_setting.value text\n"
    "setting.name text\nsetting.value text\n"
    "video.id bigint\nvideo.video_id text\nvideo.title text\nvideo.author text\nvideo.publish_time text\n"
    "video.category text\nvideo.music_author text\nvideo.music_title text\n"
    "video.first_analysed timestamp with time zone\nvideo.last_analysed timestamp with time zone\n"
    "video.watched boolean\nvideo.day_count integer\nvideo.first_day text\nvideo.last_day text\n"
    "video.latest_plays bigint\nvideo.latest_plays_text text\nvideo.plays_change bigint\n"
    "video.plays_change_percent double precision\nvideo.mean_of_last_7 double precision\nvideo.peak_day text\n"
    "video.peak_plays bigint\nvideo.days_since_peak bigint\nvideo.total_plays bigint\n"
    "video.refreshed_at timestamp with time zone\nvideo.refreshed_by text";

// The advisory lock a refresh holds on one video: the 64-bit FNV-1a hash of its id.
std::int64_t refreshLockKey(std::string_view videoId) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : videoId) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return static_cast<std::int64_t>(hash);
}

// The server's refusal of a connection that no line of its pg_hba.conf
// takes: 'no pg_hba.conf entry for host "10.0.0.7", user "ann", database
// "trevolan", no encryption' (the server's messages in English, as
// Debian's server gives them unless lc_messages says otherwise).
struct HbaRefusal {
    std::string client;  // the client's address as the server saw it
    bool encrypted = false;
};

std::optional<HbaRefusal> hbaRefusalIn(std::string_view message) {
    constexpr std::string_view kEntry = "no pg_hba.conf entry for host \"";
    const std::size_t at = message.find(kEntry);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + kEntry.size();
    const std::size_t end = message.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return HbaRefusal{.client = std::string(message.substr(start, end - start)),
                      .encrypted = !message.ends_with("no encryption")};
}

// A row of a PostgreSQL answer (every column in binary), read as the layout's types.
class PgRow final : public SqlRow {
public:
    PgRow(const PgResult& rows, int row, const std::function<Text(Text)>& cut) : m_rows(rows), m_row(row), m_cut(cut) {}

    bool isNull(int column) const override { return m_rows.isNull(m_row, column); }
    std::int64_t integer(int column) const override { return m_rows.int64(m_row, column); }
    double real(int column) const override { return m_rows.real(m_row, column); }
    Text text(int column) const override {
        if (m_rows.isInteger(column)) {
            return isNull(column) ? Text() : std::to_string(m_rows.int64(m_row, column));
        }
        return m_cut(m_rows.bytes(m_row, column));
    }
    std::int64_t seconds(int column) const override { return m_rows.seconds(m_row, column); }
    std::optional<std::int64_t> date(int column) const override { return m_rows.date(m_row, column); }

private:
    const PgResult& m_rows;
    int m_row;
    const std::function<Text(Text)>& m_cut;
};

PgParams pgParams(const SqlParams& params) {
    // The type numbers of pg_type for a NULL of each type.
    constexpr std::array<Oid, 6> kNullTypes = {20, 701, 16, 25, 1184, 1082};
    PgParams out;
    for (const SqlParams::Param& param : params.params()) {
        if (param.null) {
            out.nullOf(kNullTypes[static_cast<std::size_t>(param.type)]);
            continue;
        }
        switch (param.type) {
        case SqlType::Integer:
            out.int64(param.integer);
            break;
        case SqlType::Real:
            out.real(param.real);
            break;
        case SqlType::Boolean:
            out.boolean(param.integer != 0);
            break;
        case SqlType::Utf8:
            out.text(param.text);
            break;
        case SqlType::Time:
            out.timestamp(param.integer);
            break;
        case SqlType::Date:
            out.date(param.integer);
            break;
        }
    }
    return out;
}

// The store's driver over one libpq connection: statements, transactions
// that advance store_change when they write, and failures sorted by what the
// user can do about them.
class PgDriver final : public StoreDriver {
public:
    explicit PgDriver(std::chrono::seconds statementTimeout) : m_statementTimeout(statementTimeout) {}

    PgConnection& connection() { return m_connection; }
    // Whether the last failure found the connection gone.
    bool lost() const { return m_lost; }
    void clearLost() { m_lost = false; }
    std::optional<Problem>& writeRefusal() { return m_writeRefusal; }
    std::int64_t ownChanges() const { return m_ownChanges; }

    std::optional<Problem> query(std::string_view sql, const SqlParams& params, const RowFn& row,
                                 int* changed = nullptr) override {
        PgResult rows;
        PgError error;
        const std::string text(sql);
        if (!m_connection.query(text.c_str(), pgParams(params), rows, error)) {
            return problemOf(error);
        }
        if (row) {
            const std::function<Text(Text)> cut = [this](Text read) { return cutText(std::move(read)); };
            for (int i = 0; i < rows.rows(); ++i) {
                row(PgRow(rows, i, cut));
            }
        }
        if (changed != nullptr) {
            *changed += rows.changed();
        }
        return std::nullopt;
    }

    std::optional<Problem> execute(const char* script) override {
        PgError error;
        if (!m_connection.execute(script, error)) {
            return problemOf(error);
        }
        return std::nullopt;
    }

    std::optional<Problem> inTransaction(const std::function<std::optional<Problem>()>& body) override {
        return transaction(/*writes=*/true, body);
    }

    // Runs `body` in one transaction, rolled back when anything fails. A
    // write advances store_change first, which dataVersion reads.
    std::optional<Problem> transaction(bool writes, const std::function<std::optional<Problem>()>& body) {
        std::optional<Problem> problem = execute("BEGIN");
        if (problem) {
            return problem;
        }
        if (writes) {
            // Typed: an untyped 'store_change' would let a member's own
            // nextval(text) in the schema win over PostgreSQL's.
            problem = run("SELECT nextval('store_change'::regclass)");
            m_ownChanges += problem ? 0 : 1;
        }
        if (!problem) {
            problem = body();
        }
        if (!problem) {
            problem = execute("COMMIT");
        }
        if (problem && !m_lost) {
            PgError ignored;
            m_connection.execute("ROLLBACK", ignored);
        }
        return problem;
    }

    const Dialect& dialect() const override {
        // A team's database: a slow program never puts back an older figure.
        // 18 parameters a day, within the protocol's 65,535.
        static constexpr Dialect kPostgres{.laterFetchWins = " WHERE excluded.fetched_at >= day.fetched_at",
                                           .daysPerStatement = 1000,
                                           .lockRow = " FOR UPDATE"};
        return kPostgres;
    }

    Text where() const {
        return describeServer(m_connection.host(), m_connection.port(), m_connection.database());
    }

private:
    Problem problemOf(const PgError& error) {
        if (error.connectionLost) {
            m_lost = true;
            return {FailureKind::CannotOpen, messages::connectionLost(where())};
        }
        const std::string_view state = error.sqlState;
        if (state == "57014") {
            return {FailureKind::Busy, messages::statementTimedOut(static_cast<int>(m_statementTimeout.count()))};
        }
        if (state == "40001" || state == "40P01" || state == "55P03") {
            return {FailureKind::Busy, messages::databaseBusy(error.message)};
        }
        if (state.starts_with("53")) {
            return {FailureKind::DiskFull, messages::databaseFull(where())};
        }
        if (state == "25006" || state == "42501") {
            return {FailureKind::ReadOnly, messages::databaseReadOnly(where(), error.message)};
        }
        if (state.starts_with("08") || state.starts_with("57P")) {
            m_lost = true;
            return {FailureKind::CannotOpen, messages::connectionLost(where())};
        }
        // A layout that this version's statements do not fit: a newer one, or
        // one that something else changed.
        if (state == "42P01" || state == "42703") {
            if (m_writeRefusal) {
                return *m_writeRefusal;
            }
            return {FailureKind::Damaged, messages::databaseLayout(where())};
        }
        return {FailureKind::Other, error.message};
    }

    std::chrono::seconds m_statementTimeout;
    PgConnection m_connection;
    bool m_lost = false;
    std::optional<Problem> m_writeRefusal;
    // store_change values this program took itself, which dataVersion leaves out.
    std::int64_t m_ownChanges = 0;
};

// The store in a PostgreSQL database: one connection, made by the first
// operation and again after it was lost. Every member of a team can write
// the database, so what the program runs names its functions and types
// exactly, and the session's search path is pinned.
class PostgresSession final : public StoreSession {
public:
    PostgresSession(const PostgresAddress& address, const StoreOptions& options)
        : m_address(address.connection),
          m_connectTimeout(options.connectTimeout.value_or(kDefaultConnectTimeout)),
          m_statementTimeout(options.statementTimeout.value_or(kDefaultStatementTimeout)),
          m_readOnly(options.readOnly.value_or(false)),
          m_driver(m_statementTimeout) {}

    // A connection found lost (the server restarted since the last
    // operation) is made again once and the operation run again: each is one
    // transaction, and doing one twice comes to the same as doing it once.
    std::optional<Problem> attempt(Access access, const Operation& operation, std::optional<Text>&) override {
        const bool wasOpen = m_driver.connection().valid();
        std::optional<Problem> problem = connectAndRun(access, operation);
        if (problem && wasOpen && m_driver.lost()) {
            problem = connectAndRun(access, operation);
        }
        return problem;
    }

    std::optional<Problem> readDataVersion(StoreDriver& driver, std::int64_t& version) override {
        return driver.query("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM store_change", {},
                            [&](const SqlRow& row) { version = row.integer(0) - m_driver.ownChanges(); });
    }

    std::optional<Problem> checkIntegrity(StoreDriver& driver, Text& answer) override {
        std::string found;
        if (auto problem = driver.query(
                "SELECT table_name::text || '.' || column_name::text || ' ' || data_type::text "
                "FROM information_schema.columns WHERE table_schema = current_schema() AND table_name IN "
                "('video', 'day', 'alert', 'alert_shown', 'rule_setting', 'setting', 'layout_version') "
                "ORDER BY table_name, ordinal_position",
                {}, [&](const SqlRow& row) {
                    found += found.empty() ? "" : "\n";
                    found += row.text(0);
                })) {
            return problem;
        }
        std::int64_t version = 0;
        if (auto problem = driver.query("SELECT coalesce(max(version), 0) FROM layout_version", {},
                                        [&](const SqlRow& row) { version = row.integer(0); })) {
            return problem;
        }
        if (found == kLayoutColumns && version == kSchemaVersion) {
            answer = "ok";
            return std::nullopt;
        }
        answer = found == kLayoutColumns ? Text() : "表或列与格式不符：\n" + found;
        if (version != kSchemaVersion) {
            answer = messages::joined(answer, "格式版本 " + std::to_string(version));
        }
        return std::nullopt;
    }

    std::optional<Problem> beginRefresh(StoreDriver& driver, std::string_view videoId, std::chrono::hours skipWithin,
                                        RefreshTurn& turn) override {
        const std::int64_t key = refreshLockKey(videoId);
        bool locked = false;
        if (auto problem = driver.query("SELECT pg_try_advisory_lock($1)", SqlParams().integer(key),
                                        [&](const SqlRow& row) { locked = row.integer(0) != 0; })) {
            return problem;
        }
        if (!locked) {
            return std::nullopt;  // another program is refreshing it now
        }
        // Read after the lock is taken, so that a refresh that ended just
        // before is seen.
        bool inRange = true;
        bool recent = false;
        std::optional<Problem> problem = driver.query(
            "SELECT refreshed_at, refreshed_by FROM video WHERE video_id = $1 AND refreshed_at IS NOT NULL "
            "AND refreshed_at > now() - $2 * interval '1 second'",
            SqlParams().text(videoId).real(static_cast<double>(std::chrono::seconds(skipWithin).count())),
            [&](const SqlRow& row) {
                recent = true;
                turn.refreshedAt = row.time(0, inRange);
                turn.refreshedBy = row.text(1);
            });
        if (!problem && !recent) {
            turn.mine = true;
            return std::nullopt;
        }
        if (!m_driver.lost()) {
            driver.run("SELECT pg_advisory_unlock($1)", SqlParams().integer(key));
        }
        if (!problem && !inRange) {
            return Problem{FailureKind::Damaged, messages::timeOutOfRange()};
        }
        return problem;
    }

    std::optional<Problem> endRefresh(StoreDriver& driver, std::string_view videoId, bool recorded) override {
        std::optional<Problem> problem;
        if (recorded) {
            problem = driver.inTransaction([&] {
                return driver.run("UPDATE video SET refreshed_at = now(), refreshed_by = $2 WHERE video_id = $1",
                                  SqlParams().text(videoId).text(m_fetchedBy));
            });
        }
        // A connection made again since beginRefresh holds no lock: unlocking
        // it answers false, which is as good.
        if (!m_driver.lost()) {
            if (auto unlocked = driver.run("SELECT pg_advisory_unlock($1)", SqlParams().integer(refreshLockKey(videoId)));
                unlocked && !problem) {
                problem = unlocked;
            }
        }
        return problem;
    }

    void setFetchedBy(Text fetchedBy) { m_fetchedBy = std::move(fetchedBy); }

private:
    std::optional<Problem> connectAndRun(Access access, const Operation& operation) {
        m_driver.clearLost();
        if (auto problem = connect()) {
            return problem;
        }
        if (access == Access::Write && m_driver.writeRefusal()) {
            return m_driver.writeRefusal();
        }
        std::optional<Problem> problem = operation(m_driver);
        if (m_driver.lost()) {
            m_driver.connection().close();
        }
        return problem;
    }

    Problem connectProblem(const PgError& error) {
        const PgConnection& connection = m_driver.connection();
        const Text where = m_driver.where();
        // 28P01: a wrong password; 28000: no line of pg_hba.conf lets this
        // machine in as this user to this database, or the role may not log in.
        if (error.sqlState == "28P01") {
            return {FailureKind::CannotOpen, messages::passwordRefused(where, connection.user())};
        }
        if (error.sqlState == "28000") {
            if (const std::optional<HbaRefusal> refusal = hbaRefusalIn(error.message)) {
                return {FailureKind::CannotOpen,
                        messages::hostNotAllowed(where, refusal->client, connection.user(), connection.database(),
                                                 refusal->encrypted)};
            }
            return {FailureKind::CannotOpen, messages::loginRefused(where, connection.user())};
        }
        if (error.sqlState == "3D000") {
            return {FailureKind::CannotOpen, messages::noSuchDatabase(where)};
        }
        if (connection.neededPassword()) {
            if (!connection.ignoredPassfile().empty()) {
                return {FailureKind::CannotOpen, messages::passfileTooOpen(where, connection.ignoredPassfile())};
            }
            return {FailureKind::CannotOpen, messages::passwordMissing(where)};
        }
        if (error.message == "timeout expired") {
            const std::chrono::seconds waited = connection.connectTimeout().value_or(m_connectTimeout);
            return {FailureKind::CannotOpen, messages::serverTimedOut(where, static_cast<int>(waited.count()))};
        }
        return {FailureKind::CannotOpen, messages::serverUnreachable(where)};
    }

    std::optional<Problem> connect() {
        PgConnection& connection = m_driver.connection();
        if (connection.valid() && !connection.broken()) {
            return std::nullopt;
        }
        m_driver.writeRefusal().reset();
        PgError error;
        if (!connection.connect(m_address, m_connectTimeout, error)) {
            return connectProblem(error);
        }
        // The server ends a statement at the time-out; a server that stops
        // answering altogether is given a few seconds more.
        connection.setAnswerDeadline(std::chrono::milliseconds(m_statementTimeout + kAnswerMargin));
        std::optional<Problem> problem = prepare();
        if (problem) {
            connection.close();
        }
        return problem;
    }

    // Sets the statement time-out, then makes or migrates the layout in one
    // transaction under the advisory lock: whoever comes second waits and then
    // finds it done.
    std::optional<Problem> prepare() {
        const std::string timeout = std::to_string(std::chrono::milliseconds(m_statementTimeout).count());
        if (auto problem = m_driver.run("SELECT set_config('statement_timeout', $1, false)", SqlParams().text(timeout))) {
            return problem;
        }
        // The store's schema alone: PostgreSQL then searches its own
        // catalogue first (what the path leaves out of it comes before it)
        // and makes the store's tables in that schema; nothing another
        // member makes in another schema is found by a name of ours.
        if (m_readOnly) {
            if (auto problem = m_driver.run("SELECT set_config('default_transaction_read_only', 'on', false)")) {
                return problem;
            }
        }
        if (auto problem = m_driver.run("SELECT set_config('search_path', "
                                        "quote_ident(coalesce(current_schema(), 'public')), false)")) {
            return problem;
        }
        return m_driver.transaction(/*writes=*/false, [&]() -> std::optional<Problem> {
            if (auto problem = takeLayoutLock()) {
                return problem;
            }
            bool hasLayout = false;
            bool hasOurNames = false;
            if (auto problem = m_driver.query(
                    "SELECT to_regclass('layout_version') IS NOT NULL, EXISTS (SELECT 1 FROM pg_catalog.pg_tables "
                    "WHERE schemaname = current_schema() AND tablename IN ('video', 'day', 'alert', 'alert_shown', "
                    "'rule_setting', 'setting'))",
                    {}, [&](const SqlRow& row) {
                        hasLayout = row.integer(0) != 0;
                        hasOurNames = row.integer(1) != 0;
                    })) {
                return problem;
            }
            if (!hasLayout && hasOurNames) {
                return Problem{FailureKind::ForeignFile, messages::foreignDatabase(m_driver.where())};
            }
            int version = 0;
            if (hasLayout) {
                if (auto problem = m_driver.query("SELECT coalesce(max(version), 0) FROM layout_version", {},
                                                  [&](const SqlRow& row) { version = static_cast<int>(row.integer(0)); })) {
                    return problem;
                }
            }
            if (version > kSchemaVersion) {
                m_driver.writeRefusal() = Problem{FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)};
                return std::nullopt;
            }
            if (m_readOnly) {
                if (version < kSchemaVersion) {
                    return Problem{FailureKind::ReadOnly, messages::olderStoreNotUpgraded(version, kSchemaVersion)};
                }
                m_driver.writeRefusal() =
                    Problem{FailureKind::ReadOnly, messages::databaseReadOnly(m_driver.where(), "只读打开")};
                return std::nullopt;
            }
            if (auto problem = migrate(m_driver, Database::Postgres, version, m_fetchedBy)) {
                return problem;
            }
            // A member given read rights only (pg_read_all_data, or grants on
            // the views) reads, and is told at once that nothing is recorded.
            bool writable = true;
            if (auto problem = m_driver.query("SELECT has_table_privilege('day', 'INSERT') AND "
                                              "has_table_privilege('video', 'UPDATE') AND "
                                              "has_sequence_privilege('store_change', 'UPDATE')",
                                              {}, [&](const SqlRow& row) { writable = row.integer(0) != 0; })) {
                return problem;
            }
            if (!writable) {
                m_driver.writeRefusal() =
                    Problem{FailureKind::ReadOnly, messages::databaseReadOnly(m_driver.where(), "只有读取的权限")};
            }
            return std::nullopt;
        });
    }

    // The advisory lock under which the layout is made and checked (key
    // kApplicationId). Whoever holds it past the statement time-out is named,
    // where the server tells: any login may take a lock of that key.
    std::optional<Problem> takeLayoutLock() {
        bool taken = false;
        if (auto problem = m_driver.query("SELECT pg_try_advisory_xact_lock($1)", SqlParams().integer(kApplicationId),
                                          [&](const SqlRow& row) { taken = row.integer(0) != 0; })) {
            return problem;
        }
        if (taken) {
            return std::nullopt;
        }
        Text holder;
        if (auto problem = m_driver.query(
                "SELECT coalesce(a.usename::text, '?') || coalesce(' @ ' || host(a.client_addr), '') || "
                "coalesce('（' || nullif(a.application_name, '') || '）', '') FROM pg_locks AS l "
                "JOIN pg_stat_activity AS a ON a.pid = l.pid WHERE l.locktype = 'advisory' AND l.granted "
                "AND l.classid::bigint = 0 AND l.objid::bigint = $1 AND l.objsubid = 1 LIMIT 1",
                SqlParams().integer(kApplicationId), [&](const SqlRow& row) { holder = row.text(0); })) {
            return problem;
        }
        std::optional<Problem> problem = m_driver.run("SELECT pg_advisory_xact_lock($1)", SqlParams().integer(kApplicationId));
        if (problem && problem->kind == FailureKind::Busy && !holder.empty()) {
            problem->cause =
                messages::databaseBusy("Trevolan 的锁由 " + holder + (holder.ends_with("）") ? "" : " ") + "持有");
        }
        return problem;
    }

    std::string m_address;
    std::chrono::seconds m_connectTimeout;
    std::chrono::seconds m_statementTimeout;
    bool m_readOnly = false;
    Text m_fetchedBy;
    PgDriver m_driver;
};

}  // namespace

std::unique_ptr<StoreSession> makePostgresSession(const PostgresAddress& address, const StoreOptions& options,
                                                  Text fetchedBy) {
    auto session = std::make_unique<PostgresSession>(address, options);
    session->setFetchedBy(std::move(fetchedBy));
    return session;
}

}  // namespace trevolan::history
