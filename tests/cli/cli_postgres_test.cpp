// trevolan-cli with --history naming a PostgreSQL database on the tests' own
// server: two people (two homes) sharing one history, two processes
// recording at once, and a database that cannot be reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "tests/history/dated_radar.h"
#include "tests/history/postgres_server.h"
#include "tests/http/loopback_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::cli {
namespace {

namespace fs = std::filesystem;
using history::test::DatedRadar;
using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

class CliPostgresTest : public ::testing::Test {
protected:
    CliPostgresTest() {
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", m_radar.origin().c_str(), 1);
        ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", "short.invalid", 1);
        ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "0", 1);
        ::setenv("TZ", "UTC", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void SetUp() override {
        TREVOLAN_POSTGRES_SERVER(server);
        m_server = server;
        m_database = server->newDatabase();
        m_team = server->tcpAddress(m_database);
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    // trevolan-cli as one person: a home of their own (XDG_DATA_HOME under
    // it), given to the child through the environment.
    Run run(const std::string& person, const std::vector<std::string>& args) {
        const fs::path home = m_dir / person;
        fs::create_directories(home);
        std::vector<std::string> argv{"env", "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                      TREVOLAN_LOOPBACK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string tag = person + std::to_string(++m_runs);
        const fs::path in = m_dir / (tag + ".in");
        const fs::path out = m_dir / (tag + ".out");
        const fs::path err = m_dir / (tag + ".err");
        writeFile(in, "");
        const int status = runProcess(argv, {.stdinFrom = in, .stdoutTo = out, .stderrTo = err});
        return {status, readFile(out), readFile(err)};
    }

    DatedRadar m_radar{{"7301", "8888", "7309876543210987654"}};
    TempDir m_dir;
    history::test::PostgresServer* m_server = nullptr;
    std::string m_database;
    std::string m_team;
    std::atomic<int> m_runs = 0;
};

// Two people point --history at one team database: each sees the other's
// videos and watch list, and what the team store gives back is what a
// SQLite file gives back for the same analyses.
TEST_F(CliPostgresTest, TwoPeopleShareOneHistory) {
    const std::string file = (m_dir / "alone.sqlite3").string();
    m_radar.setToday(30);
    for (const std::string& history : {m_team, file}) {
        ASSERT_EQ(run("ana", {"--history", history, "--period", "30", "7301"}).status, 0);
    }
    m_radar.setToday(40);
    for (const std::string& history : {m_team, file}) {
        ASSERT_EQ(run("ben", {"--history", history, "--period", "30", "7301"}).status, 0);
        const Run watch = run("ben", {"--history", history, "watch", "add", "7309876543210987654"});
        ASSERT_EQ(watch.status, 0) << watch.err;
    }

    const Run anaSees = run("ana", {"--history", m_team, "--format", "csv", "history", "7301"});
    EXPECT_EQ(anaSees.status, 0) << anaSees.err;
    EXPECT_EQ(anaSees.err, "");
    EXPECT_EQ(anaSees.out, run("ben", {"--history", file, "--format", "csv", "history", "7301"}).out);
    EXPECT_EQ(std::count(anaSees.out.begin(), anaSees.out.end(), '\n'), 1 + 40) << "the header and 40 days";

    const Run watched = run("ana", {"--history", m_team, "--format", "csv", "watch", "list"});
    EXPECT_EQ(watched.status, 0) << watched.err;
    EXPECT_NE(watched.out.find("7309876543210987654"), std::string::npos) << watched.out;
    EXPECT_EQ(m_server->psql(m_server->socketAddress(m_database),
                             "SELECT count(*) FROM day JOIN video ON video.id = day.video WHERE video_id = '7301'"),
              "40");
}

// Two processes recording into the one database at once both record everything.
TEST_F(CliPostgresTest, TwoProcessesRecordAtOnce) {
    m_radar.setToday(30);
    const std::vector<std::vector<std::string>> commands = {
        {"--history", m_team, "--period", "30", "7301", "8888", "7301"},
        {"--history", m_team, "--period", "all", "8888", "7301", "8888"},
    };
    std::vector<Run> runs(commands.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        threads.emplace_back([&, i] { runs[i] = run("p" + std::to_string(i), commands[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const Run& r : runs) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    history::HistoryStore store(history::PostgresAddress{m_team});
    EXPECT_EQ(store.dayCount("7301").value, 30);
    EXPECT_EQ(store.dayCount("8888").value, 30);
    EXPECT_EQ(store.integrityCheck().value, "ok");
}

// A database that cannot be reached: the figures are printed all the same,
// and each video's line names host, port and database, never the password.
TEST_F(CliPostgresTest, AnUnreachableDatabaseIsOneLineWithoutThePassword) {
    const http::test::ClosedPort closed;
    const std::string port = std::to_string(closed.port());
    m_radar.setToday(30);
    const Run r = run("ana", {"--history", "postgresql://team:Pa55word@127.0.0.1:" + port + "/trevolan", "--period",
                              "7", "7301"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("标题：视频 7301"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "trevolan-cli: 7301: 历史记录未保存：无法连接 PostgreSQL（主机 127.0.0.1，端口 " + port +
                         "，数据库 trevolan）：服务器没有运行或拒绝连接\n");
    const Run empty = run("ana", {"--history", "postgresql://team:Pa55word@127.0.0.1:" + port + "/trevolan", "refresh"});
    EXPECT_EQ(empty.err.find("Pa55word"), std::string::npos) << empty.err;
}

}  // namespace
}  // namespace trevolan::cli
