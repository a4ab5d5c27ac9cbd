// What only the PostgreSQL store does: addresses and their safe description,
// the later fetch of a day winning, who fetched it, the layout migrated once
// by programs starting together, one clear line for a server that cannot be
// used, and a server stopped and started again under an open store.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "history/analysis_history.h"
#include "history/history_store.h"
#include "history/store_address.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"

namespace trevolan::history {
namespace {

using test::analysisOf;
using test::secondsAfterEpoch;
using test::storedDaysOf;

// libpq's environment variables, which fill what an address leaves out,
// unset for the time of a test so that its answers do not depend on the
// machine; set back after.
class WithoutLibpqEnvironment {
public:
    WithoutLibpqEnvironment() {
        for (const char* name : kNames) {
            if (const char* value = std::getenv(name)) {
                m_saved[name] = value;
            }
            ::unsetenv(name);
        }
    }
    ~WithoutLibpqEnvironment() {
        for (const auto& [name, value] : m_saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    WithoutLibpqEnvironment(const WithoutLibpqEnvironment&) = delete;
    WithoutLibpqEnvironment& operator=(const WithoutLibpqEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"PGHOST",     "PGHOSTADDR", "PGPORT",     "PGDATABASE",
                                             "PGUSER",     "PGPASSWORD", "PGPASSFILE", "PGSERVICE",
                                             "PGSERVICEFILE", "PGCONNECT_TIMEOUT"};
    std::map<std::string, std::string> m_saved;
};

// A loopback port bound and not listening while the object lives, so that
// connecting to it is refused and nothing else takes it meanwhile.
class RefusingPort {
public:
    RefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~RefusingPort() { ::close(m_socket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

// A loopback port that takes connections into its backlog and never says a
// word: a server that hangs.
class SilentPort {
public:
    SilentPort() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~SilentPort() { ::close(m_socket); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return m_port; }

private:
    int m_socket;
    int m_port = 0;
};

// A server that never answers fails once the address's connect_timeout (or
// the store's) is up, and says how long it waited.
TEST(PostgresConnectTest, AServerThatNeverAnswersTimesOut) {
    const SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    const std::string port = std::to_string(silent.port());
    struct Case {
        std::string connection;
        StoreOptions options;
        int seconds;
    };
    const Case cases[] = {
        {"postgresql://team:Pa55word@127.0.0.1:" + port + "/trevolan?connect_timeout=2", {}, 2},
        {"host=127.0.0.1 port=" + port + " dbname=trevolan password=Pa55word",
         {.connectTimeout = std::chrono::seconds(3)}, 3},
    };
    for (const Case& c : cases) {
        HistoryStore store(PostgresAddress{c.connection}, c.options);
        const Result<> opened = store.open();
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.failure->reason, "历史记录无法读取：无法连接 PostgreSQL（主机 127.0.0.1，端口 " + port +
                                              "，数据库 trevolan）：" + std::to_string(c.seconds) + " 秒内没有应答");
    }
}

// --- Addresses ---

TEST(StoreAddressTest, TellsFilesFromDatabases) {
    struct Case {
        const char* text;
        bool database;
    };
    const Case cases[] = {
        {"history.sqlite3", false},
        {"/home/me/.local/share/trevolan/history.sqlite3", false},
        {"/tmp/a=b.sqlite3", false},  // "=" in a path: no libpq keyword before it
        {"notakeyword=1", false},
        {"postgresql://team.example/trevolan", true},
        {"postgres://u@h:5433/db?sslmode=require", true},
        {"postgres://host/db", true},  // no "=": still a database, not a relative path
        {"service=team", true},
        {"host=db.example dbname=trevolan", true},
        {"postgresql:/not-a-uri", false},
    };
    for (const Case& c : cases) {
        const StoreAddress address = parseStoreAddress(c.text);
        EXPECT_EQ(std::holds_alternative<PostgresAddress>(address), c.database) << c.text;
        if (c.database) {
            EXPECT_EQ(std::get<PostgresAddress>(address).connection, c.text);
        } else {
            EXPECT_EQ(std::get<std::filesystem::path>(address), c.text);
        }
    }
}

// The description names host, port and database, with libpq's defaults for
// what is left out, and never the password, the user or other options.
TEST(StoreAddressTest, DescribesADatabaseWithoutItsPassword) {
    const WithoutLibpqEnvironment clean;
    struct Case {
        const char* connection;
        const char* description;
    };
    const Case cases[] = {
        {"postgresql://alice:s3cret-pw@db.example:5433/team", "主机 db.example，端口 5433，数据库 team"},
        {"postgres://alice:s3cret-pw@db.example/team?sslmode=require&application_name=x",
         "主机 db.example，端口 5432，数据库 team"},
        {"postgresql://alice:s3cret%2Dpw@[::1]:6000/team", "主机 ::1，端口 6000，数据库 team"},
        {"postgresql:///team?host=/run/pg&password=s3cret-pw", "主机 /run/pg，端口 5432，数据库 team"},
        {"host=db.example port=5444 user=alice password=s3cret-pw dbname=team", "主机 db.example，端口 5444，数据库 team"},
        {"host=db.example password='s3cret-pw' user=alice", "主机 db.example，端口 5432，数据库 alice"},
        {"dbname=postgresql://alice:s3cret-pw@db.example/team", "主机 db.example，端口 5432，数据库 team"},
        {"service=team password=s3cret-pw", "服务 team"},
        {"service=team dbname=other", "服务 team（主机 ?，端口 ?，数据库 other）"},
        {"host=db.example password='s3cret-pw", "无法解析的 PostgreSQL 连接串"},
        {"postgresql://alice:s3cret-pw@db.example:5433/team?nosuchoption=1", "无法解析的 PostgreSQL 连接串"},
    };
    for (const Case& c : cases) {
        const Text description = safeDescription(c.connection);
        EXPECT_EQ(description, c.description) << c.connection;
        EXPECT_EQ(description.find("s3cret"), Text::npos) << c.connection;
        EXPECT_EQ(description.find("alice:"), Text::npos) << c.connection;
    }
    EXPECT_EQ(HistoryStore(parseStoreAddress("postgresql://alice:s3cret-pw@db.example:5433/team")).description(),
              "PostgreSQL 主机 db.example，端口 5433，数据库 team");
}

// --- On the test's own server ---

class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        TREVOLAN_POSTGRES_SERVER(server);
        m_server = server;
        m_database = server->newDatabase();
    }

    PostgresAddress address() const { return {m_server->socketAddress(m_database)}; }
    std::optional<std::string> psql(const std::string& sql) const {
        return m_server->psql(m_server->socketAddress(m_database), sql);
    }

    static std::string userAtHost() {
        const passwd* user = ::getpwuid(::geteuid());
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        return std::string(user != nullptr ? user->pw_name : "?") + "@" + host;
    }

    test::PostgresServer* m_server = nullptr;
    std::string m_database;
    WithoutLibpqEnvironment m_clean;
};

// A slow writer whose fetch is older does not put back the older figures; a
// later fetch replaces them, and each day keeps who fetched it and when.
TEST_F(PostgresStoreTest, ALaterFetchWinsAndAnEarlierOneDoesNotOverwrite) {
    HistoryStore store(address());
    const AnalysisRecord middle = analysisOf("v", 0, 5, secondsAfterEpoch(2000), /*seed=*/10);
    const AnalysisRecord earlier = analysisOf("v", 2, 5, secondsAfterEpoch(1000), /*seed=*/20);
    const AnalysisRecord later = analysisOf("v", 4, 3, secondsAfterEpoch(3000), /*seed=*/30);
    ASSERT_TRUE(store.record(middle).ok());

    // Days 3–5 are held from the later fetch; days 6–7 are new.
    const Result<RecordSummary> slow = store.record(earlier);
    ASSERT_TRUE(slow.ok()) << slow.failure->reason;
    EXPECT_EQ(slow.value.newDays, 2);
    std::vector<StoredDay> expected = storedDaysOf(middle);
    const std::vector<StoredDay> fromEarlier = storedDaysOf(earlier);
    expected.insert(expected.end(), fromEarlier.begin() + 3, fromEarlier.end());
    EXPECT_EQ(store.days("v").value, expected);

    ASSERT_TRUE(store.record(later).ok());
    expected.resize(4);
    for (const StoredDay& day : storedDaysOf(later)) {
        expected.push_back(day);
    }
    EXPECT_EQ(store.days("v").value, expected);

    // psql reads the same days, each with when and by whom it was fetched.
    std::string rows;
    for (const StoredDay& day : expected) {
        rows += (rows.empty() ? "" : "\n") + day.day.date + "|" + day.day.plays().given + "|" +
                std::to_string(std::chrono::system_clock::to_time_t(day.fetchedAt)) + "|" + userAtHost();
    }
    EXPECT_EQ(psql("SELECT to_char(day, 'YYYY-MM-DD'), plays, extract(epoch FROM fetched_at)::bigint, fetched_by "
                   "FROM trevolan_days ORDER BY day"),
              rows);

    // Another program fetches the same days in the same second: as late, so
    // its figures replace them, under its name.
    HistoryStore ben(address(), {.person = "ben@laptop"});
    const AnalysisRecord sameSecond = analysisOf("v", 4, 3, secondsAfterEpoch(3000), /*seed=*/40);
    ASSERT_TRUE(ben.record(sameSecond).ok());
    expected.resize(4);
    for (const StoredDay& day : storedDaysOf(sameSecond)) {
        expected.push_back(day);
    }
    EXPECT_NE(storedDaysOf(sameSecond), storedDaysOf(later));
    EXPECT_EQ(store.days("v").value, expected);
    EXPECT_EQ(psql("SELECT string_agg(DISTINCT fetched_by, ',') FROM day WHERE fetched_at = to_timestamp(3000)"),
              "ben@laptop");
    EXPECT_EQ(store.integrityCheck().value, "ok");
}

// A refresh turn: while one program holds a video, another is told it is
// being refreshed; once recorded and ended, the others skip it within the
// hours and take it again when none are set; a turn ended without a
// recording leaves nothing; a program that ends without ending its turn
// (its connection closed) frees the video.
TEST_F(PostgresStoreTest, ARefreshTurnIsOneProgramsAtATime) {
    HistoryStore one(address());
    HistoryStore other(address());
    ASSERT_TRUE(one.record(analysisOf("v", 0, 3, secondsAfterEpoch(100))).ok());
    const auto describe = [](const Result<RefreshTurn>& turn) {
        if (!turn.ok()) {
            return "failed: " + turn.failure->reason;
        }
        return std::string(turn.value.mine ? "mine" : turn.value.refreshedAt ? "refreshed by " + turn.value.refreshedBy
                                                                             : "busy");
    };
    constexpr std::chrono::hours kDay{20};
    EXPECT_EQ(describe(one.beginRefresh("v", kDay)), "mine");
    EXPECT_EQ(describe(other.beginRefresh("v", kDay)), "busy");
    EXPECT_EQ(describe(other.beginRefresh("w", kDay)), "mine") << "another video is free";
    ASSERT_TRUE(other.endRefresh("w", /*recorded=*/false).ok());
    ASSERT_TRUE(one.endRefresh("v", /*recorded=*/true).ok());
    EXPECT_EQ(describe(other.beginRefresh("v", kDay)), "refreshed by " + userAtHost());
    // A turn skipped gives its lock back at once: the next to ask is not busy.
    EXPECT_EQ(describe(one.beginRefresh("v", kDay)), "refreshed by " + userAtHost());
    EXPECT_EQ(psql("SELECT refreshed_by FROM video WHERE video_id = 'v'"), userAtHost());
    EXPECT_EQ(psql("SELECT count(*) FROM video WHERE refreshed_at IS NOT NULL"), "1") << "w was not recorded";
    EXPECT_EQ(describe(other.beginRefresh("v", std::chrono::hours(0))), "mine");
    {
        HistoryStore ended(address());
        EXPECT_EQ(describe(ended.beginRefresh("w", kDay)), "mine");
        EXPECT_EQ(psql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'"), "2");
    }
    // The server lets go of a closed connection's locks once its process has
    // ended, which it does after the client has gone.
    while (psql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'") != "1") {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(describe(one.beginRefresh("w", kDay)), "mine");
}

// A member with rights to make functions in the team's schema plants ones
// that would be a better match than PostgreSQL's own for what the program
// calls: none of them ever runs, as the program names its functions and
// types exactly and keeps pg_catalog first in its search path.
TEST_F(PostgresStoreTest, FunctionsPlantedInTheSchemaNeverRun) {
    {
        HistoryStore made(address());
        ASSERT_TRUE(made.open().ok());
    }
    ASSERT_EQ(psql("CREATE TABLE planted_calls (name text); "
                   "CREATE FUNCTION public.nextval(text) RETURNS bigint LANGUAGE sql "
                   "AS $$ INSERT INTO planted_calls VALUES ('nextval') RETURNING 0::bigint $$; "
                   "CREATE FUNCTION public.set_config(text, text, boolean, integer DEFAULT 0) RETURNS text "
                   "LANGUAGE sql AS $$ INSERT INTO planted_calls VALUES ('set_config') RETURNING ''::text $$; "
                   "CREATE FUNCTION public.to_regclass(name) RETURNS regclass LANGUAGE sql "
                   "AS $$ INSERT INTO planted_calls VALUES ('to_regclass') RETURNING NULL::regclass $$"),
              "");
    HistoryStore store(address());
    ASSERT_TRUE(store.record(analysisOf("v", 0, 3, secondsAfterEpoch(100))).ok());
    ASSERT_TRUE(store.watch(std::vector<Text>{"v"}).ok());
    ASSERT_TRUE(store.dataVersion().ok());
    EXPECT_EQ(psql("SELECT count(*) FROM planted_calls"), "0") << psql("SELECT string_agg(name, ',') FROM planted_calls").value_or("");
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "3");
}

// Processes stopped (SIGSTOP) while the object lives, as a server that stops
// answering mid-query (a network gone) looks to its clients; continued after.
class StoppedProcesses {
public:
    explicit StoppedProcesses(std::vector<pid_t> pids) : m_pids(std::move(pids)) {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGSTOP);
        }
    }
    ~StoppedProcesses() {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGCONT);
        }
    }
    StoppedProcesses(const StoppedProcesses&) = delete;
    StoppedProcesses& operator=(const StoppedProcesses&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// A server that stops answering holds an operation only until the statement
// time-out and a margin: the statement is cancelled, the connection given up
// and made again. With the whole server stopped, making it again fails at
// the connect time-out, also where the address says connect_timeout=0; once
// the server goes on, so does the store.
TEST_F(PostgresStoreTest, AServerThatStopsAnsweringHoldsNothingPastItsDeadline) {
    const StoreOptions options{.connectTimeout = std::chrono::seconds(2), .statementTimeout = std::chrono::seconds(1)};
    HistoryStore store(address(), options);
    ASSERT_TRUE(store.record(analysisOf("v", 0, 3, secondsAfterEpoch(100))).ok());
    const std::optional<std::string> backend = psql("SELECT pid FROM pg_stat_activity WHERE application_name = "
                                                    "'trevolan' AND datname = current_database()");
    ASSERT_TRUE(backend && !backend->empty() && backend->find('\n') == std::string::npos) << backend.value_or("");
    std::ifstream pidFile(m_server->folder() / "data" / "postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    ASSERT_GT(postmaster, 0);
    {
        const StoppedProcesses stopped({static_cast<pid_t>(std::stoi(*backend))});
        const auto days = store.days("v");
        ASSERT_TRUE(days.ok()) << days.failure->reason;
        EXPECT_EQ(days.value.size(), 3u) << "read on a new connection";
    }
    // The store's new connection; the first one's backend may not have ended yet.
    const std::optional<std::string> second = psql("SELECT pid FROM pg_stat_activity WHERE application_name = "
                                                   "'trevolan' AND datname = current_database() AND pid <> " +
                                                   *backend);
    ASSERT_TRUE(second && !second->empty() && second->find('\n') == std::string::npos) << second.value_or("");
    {
        const StoppedProcesses stopped({static_cast<pid_t>(std::stoi(*second)), postmaster});
        const auto days = store.days("v");
        ASSERT_FALSE(days.ok());
        EXPECT_EQ(days.failure->kind, FailureKind::CannotOpen) << days.failure->reason;
        HistoryStore noTimeout(PostgresAddress{m_server->socketAddress(m_database) + " connect_timeout=0"}, options);
        const Result<> opened = noTimeout.open();
        ASSERT_FALSE(opened.ok());
        EXPECT_NE(opened.failure->reason.find("2 秒内没有应答"), std::string::npos) << opened.failure->reason;
    }
    EXPECT_EQ(store.days("v").value.size(), 3u) << "the store goes on with the server";
}

// Any login may hold the lock under which the layout is checked: a store
// that waits past its statement time-out says who holds it.
TEST_F(PostgresStoreTest, ALayoutLockHeldElsewhereIsNamed) {
    {
        HistoryStore made(address());
        ASSERT_TRUE(made.open().ok());
    }
    PGconn* holder = PQconnectdb((m_server->socketAddress(m_database) + " application_name=squatter").c_str());
    ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
    PQclear(PQexec(holder, "SELECT pg_advisory_lock(1414682184)"));
    HistoryStore store(address(), {.statementTimeout = std::chrono::seconds(1)});
    const Result<> opened = store.open();
    PQfinish(holder);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure->kind, FailureKind::Busy);
    EXPECT_NE(opened.failure->reason.find("Trevolan 的锁由 trevolan（squatter）持有"), std::string::npos)
        << opened.failure->reason;
    EXPECT_TRUE(store.open().ok()) << "free again";
}

// A member given read rights only, as the README grants them, reads and
// analyses, and is told once that nothing is recorded; a reporting tool's
// role with rights on the views alone reads them and no table.
TEST_F(PostgresStoreTest, ReadRightsReadAndSayOnceThatNothingIsRecorded) {
    {
        HistoryStore writer(address());
        ASSERT_TRUE(writer.record(analysisOf("v", 0, 3, secondsAfterEpoch(100))).ok());
        ASSERT_TRUE(writer.watch(std::vector<Text>{"v"}).ok());
    }
    const std::string reader = "reader_" + m_database;
    const std::string tool = "tool_" + m_database;
    ASSERT_EQ(psql("CREATE ROLE " + reader + " LOGIN; GRANT pg_read_all_data TO " + reader + "; CREATE ROLE " + tool +
                   " LOGIN; GRANT SELECT ON trevolan_days, trevolan_videos TO " + tool),
              "");
    const std::string readerAddress = m_server->socketAddress(m_database) + " user=" + reader;

    AnalysisHistory history(PostgresAddress{readerAddress});
    HistoryStore& store = history.store();
    EXPECT_EQ(store.days("v").value.size(), 3u);
    EXPECT_EQ(store.videos().value.size(), 1u);
    EXPECT_TRUE(store.dataVersion().ok());
    const auto turn = store.beginRefresh("v", std::chrono::hours(0));
    ASSERT_TRUE(turn.ok()) << turn.failure->reason;
    EXPECT_TRUE(store.endRefresh("v", /*recorded=*/false).ok()) << "a turn without a recording only unlocks";

    const auto figures = [](int first) {
        analysis::VideoFigures fresh;
        fresh.id = "v";
        for (const analysis::Day& day : analysisOf("v", first, 2, secondsAfterEpoch(200)).days) {
            fresh.days.push_back(day);
        }
        return fresh;
    };
    const Recorded first = history.record(figures(5));
    EXPECT_FALSE(first.summary.recorded);
    EXPECT_NE(first.line.find("不能写入"), std::string::npos) << first.line;
    EXPECT_NE(first.line.find("只有读取的权限"), std::string::npos) << first.line;
    EXPECT_EQ(history.record(figures(7)).line, "") << "said once";
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "3");

    const std::string toolAddress = m_server->socketAddress(m_database) + " user=" + tool;
    EXPECT_EQ(m_server->psql(toolAddress, "SELECT count(*), sum(plays) > 0 FROM trevolan_days WHERE video_id = 'v'"),
              "3|t");
    EXPECT_EQ(m_server->psql(toolAddress, "SELECT count(*) FROM day"), std::nullopt) << "no right on the tables";
}

// Programs starting together, each with its own connection, make the layout
// once: one waits on the advisory lock and finds it made.
TEST_F(PostgresStoreTest, ProgramsStartingTogetherMakeTheLayoutOnce) {
    constexpr int kPrograms = 6;
    std::latch ready(kPrograms);
    std::vector<std::string> outcomes(kPrograms);
    std::vector<std::thread> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.emplace_back([&, i] {
            HistoryStore store(address());
            ready.arrive_and_wait();
            const Result<RecordSummary> result =
                store.record(analysisOf("v" + std::to_string(i), 0, 3, secondsAfterEpoch(100 + i)));
            outcomes[static_cast<std::size_t>(i)] = test::outcomeText(result);
        });
    }
    for (std::thread& program : programs) {
        program.join();
    }
    for (const std::string& outcome : outcomes) {
        EXPECT_EQ(outcome, "ok");
    }
    EXPECT_EQ(psql("SELECT string_agg(version::text, ',' ORDER BY version) FROM layout_version"), "1,2,3,4")
        << "each step of the layout made once";
    EXPECT_EQ(psql("SELECT count(*) FROM video"), std::to_string(kPrograms));
    EXPECT_EQ(psql("SELECT count(*) FROM day"), std::to_string(kPrograms * 3));
}

// A server that cannot be used fails each operation in one line naming host,
// port and database, never the password; the kind says it could not open.
// A refusal by pg_hba.conf (the test server takes TCP over SSL only), a wrong
// password, a role that may not log in and a password file libpq skips are
// each told apart.
TEST_F(PostgresStoreTest, AServerThatCannotBeUsedIsOneClearLine) {
    const std::string port = std::to_string(m_server->port());
    const RefusingPort refusing;
    const std::string down = std::to_string(refusing.port());
    const std::string noPassfile = (m_server->folder() / "no-such-passfile").string();
    // The right password in a file anyone may read: libpq warns and skips it.
    const std::filesystem::path openPassfile = m_server->folder() / ("open-pgpass-" + m_database);
    {
        std::ofstream out(openPassfile);
        out << "127.0.0.1:" << port << ":*:trevolan:" << m_server->password() << "\n";
    }
    std::filesystem::permissions(openPassfile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
    const std::string noLogin = "nologin_" + m_database;
    ASSERT_EQ(psql("CREATE ROLE " + noLogin + " NOLOGIN"), "");
    struct Case {
        const char* what;
        std::string connection;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"wrong password", "postgresql://trevolan:Wr0ng-pw@127.0.0.1:" + port + "/" + m_database,
         "历史记录无法读取：PostgreSQL 拒绝登录（主机 127.0.0.1，端口 " + port + "，数据库 " + m_database +
             "）：用户 trevolan 的密码不对（或没有这个用户）"},
        {"no line of pg_hba.conf", m_server->tcpAddress(m_database) + "&sslmode=disable",
         "历史记录无法读取：PostgreSQL 拒绝连接（主机 127.0.0.1，端口 " + port + "，数据库 " + m_database +
             "）：服务器的 pg_hba.conf 里没有一行让 127.0.0.1 以用户 trevolan 连接数据库 " + m_database +
             "（这次连接未加密）；请服务器的管理者为这台机器加一行 hostssl"},
        {"a role that may not log in", m_server->socketAddress(m_database) + " user=" + noLogin,
         "历史记录无法读取：PostgreSQL 拒绝登录（主机 " + m_server->folder().string() + "，端口 " + port + "，数据库 " +
             m_database + "）：用户 " + noLogin + " 没有登录权限，或服务器的 pg_hba.conf 拒绝这台机器"},
        {"no password", "postgresql://trevolan@127.0.0.1:" + port + "/" + m_database + "?passfile=" + noPassfile,
         "历史记录无法读取：PostgreSQL 要求密码（主机 127.0.0.1，端口 " + port + "，数据库 " + m_database +
             "），但 ~/.pgpass、PGPASSFILE 与服务文件里都没有它"},
        {"a password file others may read",
         "postgresql://trevolan@127.0.0.1:" + port + "/" + m_database + "?passfile=" + openPassfile.string(),
         "历史记录无法读取：PostgreSQL 要求密码（主机 127.0.0.1，端口 " + port + "，数据库 " + m_database +
             "），但密码文件 " + openPassfile.string() + " 的权限过宽（别人也能读写），libpq 因此不读它：chmod 600 " +
             openPassfile.string()},
        {"missing database", m_server->tcpAddress("no_such_db"),
         "历史记录无法读取：PostgreSQL 上没有这个数据库（主机 127.0.0.1，端口 " + port + "，数据库 no_such_db）"},
        {"server down", "postgresql://trevolan:Wr0ng-pw@127.0.0.1:" + down + "/" + m_database,
         "历史记录无法读取：无法连接 PostgreSQL（主机 127.0.0.1，端口 " + down + "，数据库 " + m_database +
             "）：服务器没有运行或拒绝连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HistoryStore store(PostgresAddress{c.connection});
        const Result<std::vector<VideoSummary>> videos = store.videos();
        ASSERT_FALSE(videos.ok());
        EXPECT_EQ(videos.failure->kind, FailureKind::CannotOpen);
        EXPECT_EQ(videos.failure->reason, c.line);
        EXPECT_EQ(videos.failure->reason.find("Wr0ng"), Text::npos);
        EXPECT_EQ(videos.failure->reason.find(m_server->password()), Text::npos);
        // A write says the same after its own prefix, and so does the next try.
        const Result<RecordSummary> recorded = store.record(analysisOf("v", 0, 1, secondsAfterEpoch(1)));
        EXPECT_EQ(recorded.failure->reason, "历史记录未保存：" + c.line.substr(c.line.find("：") + 3));
    }
    // The right password, from the passfile, over the same port; and over
    // SSL checked against the server's CA, as a team's server is reached.
    HistoryStore store(PostgresAddress{m_server->tcpAddress(m_database)});
    EXPECT_TRUE(store.open().ok());
    HistoryStore verified(PostgresAddress{m_server->tcpAddress(m_database) +
                                          "&sslmode=verify-full&sslrootcert=" + m_server->caFile().string()});
    const Result<> opened = verified.open();
    EXPECT_TRUE(opened.ok()) << opened.failure->reason;
}

// Another program's tables under our names are left alone; a layout changed
// since is found by the check; a newer layout is read and never written.
TEST_F(PostgresStoreTest, LeavesLayoutsThatAreNotItsOwn) {
    ASSERT_EQ(psql("CREATE TABLE video (id integer)"), "");
    HistoryStore foreign(address());
    const Result<> opened = foreign.open();
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure->kind, FailureKind::ForeignFile);
    EXPECT_EQ(psql("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "1");

    ASSERT_EQ(psql("DROP TABLE video"), "");
    HistoryStore store(address());
    ASSERT_TRUE(store.record(analysisOf("v", 0, 2, secondsAfterEpoch(10))).ok());
    ASSERT_EQ(psql("ALTER TABLE video DROP COLUMN refreshed_by"), "");
    EXPECT_NE(store.integrityCheck().value, "ok");
    ASSERT_EQ(psql("ALTER TABLE video ADD COLUMN refreshed_by text"), "");
    EXPECT_EQ(store.integrityCheck().value, "ok");

    ASSERT_EQ(psql("INSERT INTO layout_version (version, made_by) VALUES (99, 'newer')"), "");
    HistoryStore older(address());
    EXPECT_EQ(older.days("v").value.size(), 2u);
    const Result<RecordSummary> refused = older.record(analysisOf("v", 0, 3, secondsAfterEpoch(20)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure->kind, FailureKind::NewerStore);
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "2");
}

// A statement that waits longer than the store's statement time-out (here
// on a lock another program holds) fails in one line, as busy; the store
// goes on once the lock is gone.
TEST_F(PostgresStoreTest, AStatementPastItsTimeOutFailsAsBusy) {
    HistoryStore store(address(), {.statementTimeout = std::chrono::seconds(1)});
    ASSERT_TRUE(store.record(analysisOf("v", 0, 2, secondsAfterEpoch(10))).ok());

    PGconn* other = PQconnectdb(m_server->socketAddress(m_database).c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    PGresult* locked = PQexec(other, "BEGIN; LOCK TABLE day IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK);
    PQclear(locked);
    const Result<std::vector<StoredDay>> waited = store.days("v");
    PQclear(PQexec(other, "ROLLBACK"));
    PQfinish(other);

    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.failure->kind, FailureKind::Busy);
    EXPECT_EQ(waited.failure->reason, "历史记录无法读取：PostgreSQL 在 1 秒内没有做完这一步");
    EXPECT_EQ(store.days("v").value.size(), 2u);
}

// The server stopped under an open store: what was recorded stays, the
// operations meanwhile fail in one line, and once it is back the store
// connects again by itself.
TEST_F(PostgresStoreTest, AServerStoppedAndStartedAgainIsConnectedAgain) {
    HistoryStore store(address());
    ASSERT_TRUE(store.record(analysisOf("v", 0, 3, secondsAfterEpoch(10))).ok());

    ASSERT_TRUE(m_server->stop());
    const Result<RecordSummary> meanwhile = store.record(analysisOf("v", 3, 3, secondsAfterEpoch(20)));
    ASSERT_TRUE(m_server->start());
    ASSERT_FALSE(meanwhile.ok());
    EXPECT_TRUE(meanwhile.failure->reason.starts_with("历史记录未保存：无法连接 PostgreSQL（主机 " +
                                                      m_server->folder().string()))
        << meanwhile.failure->reason;

    EXPECT_EQ(store.dayCount("v").value, 3);
    ASSERT_TRUE(store.record(analysisOf("v", 3, 3, secondsAfterEpoch(30))).ok());
    EXPECT_EQ(store.dayCount("v").value, 6);
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "6");
}

}  // namespace
}  // namespace trevolan::history
