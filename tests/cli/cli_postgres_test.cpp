// trevolan-cli with --history naming a PostgreSQL database on the tests' own
// server: two people (two homes) sharing one history, two processes
// recording at once, a database that cannot be reached, and the team's
// refresh (once per video however many run it, skipped within the hours).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/alert_rules.h"
#include "history/history_store.h"
#include "tests/history/history_test_support.h"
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

    // trevolan-cli as one person: a home of their own (XDG_DATA_HOME and
    // XDG_CONFIG_HOME under it), given to the child through the environment,
    // run in `folder` when given.
    Run run(const std::string& person, const std::vector<std::string>& args,
            const std::optional<fs::path>& folder = std::nullopt) {
        const fs::path home = m_dir / person;
        fs::create_directories(home);
        std::vector<std::string> argv{"env"};
        if (folder) {
            argv.insert(argv.end(), {"-C", folder->string()});
        }
        argv.insert(argv.end(), {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                 "XDG_CONFIG_HOME=" + (home / "config").string(), TREVOLAN_LOOPBACK_CLI});
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string tag = person + std::to_string(++m_runs);
        const fs::path in = m_dir / (tag + ".in");
        const fs::path out = m_dir / (tag + ".out");
        const fs::path err = m_dir / (tag + ".err");
        writeFile(in, "");
        const int status = runProcess(argv, {.stdinFrom = in, .stdoutTo = out, .stderrTo = err});
        return {status, readFile(out), readFile(err)};
    }

    fs::path settingsOf(const std::string& person) const { return m_dir / person / "config" / "trevolan" / "settings.conf"; }
    fs::path defaultFileOf(const std::string& person) const {
        return m_dir / person / "data" / "trevolan" / "history.sqlite3";
    }

    // What psql reads on the team database.
    std::string psql(const std::string& sql) const {
        return m_server->psql(m_server->socketAddress(m_database), sql).value_or("(psql failed)");
    }

    // The trend requests the API received for each video id.
    std::map<std::string, int> trendRequests() const {
        std::map<std::string, int> counts;
        for (const std::string& line : m_radar.requestLines()) {
            const std::size_t id = line.find("item_id=");
            if (line.find("/trend?") != std::string::npos && id != std::string::npos) {
                ++counts[line.substr(id + 8, line.find('&', id) - id - 8)];
            }
        }
        return counts;
    }

    // Three known videos on the team's watch list.
    void watchAll() {
        const Run watch = run("ana", {"--history", m_team, "watch", "add", kWatched[0], kWatched[1], kWatched[2]});
        ASSERT_EQ(watch.status, 0) << watch.err;
    }

    static constexpr std::array<const char*, 3> kWatched = {"7309876543210987654", "7309876543210987655",
                                                           "7309876543210987656"};
    // Every watched video asked for `times` times.
    static std::map<std::string, int> each(int times) {
        std::map<std::string, int> counts;
        for (const char* id : kWatched) {
            counts[id] = times;
        }
        return counts;
    }

    DatedRadar m_radar{{"7301", "8888", kWatched[0], kWatched[1], kWatched[2]}};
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
        ASSERT_EQ(run("ana", {"--history", history, "--period", "30", "7309876543210987655"}).status, 0);
    }
    m_radar.setToday(40);
    for (const std::string& history : {m_team, file}) {
        ASSERT_EQ(run("ben", {"--history", history, "--period", "30", "7309876543210987655"}).status, 0);
        const Run watch = run("ben", {"--history", history, "watch", "add", "7309876543210987654"});
        ASSERT_EQ(watch.status, 0) << watch.err;
    }

    const Run anaSees = run("ana", {"--history", m_team, "--format", "csv", "history", "7309876543210987655"});
    EXPECT_EQ(anaSees.status, 0) << anaSees.err;
    EXPECT_EQ(anaSees.err, "");
    EXPECT_EQ(anaSees.out, run("ben", {"--history", file, "--format", "csv", "history", "7309876543210987655"}).out);
    EXPECT_EQ(std::count(anaSees.out.begin(), anaSees.out.end(), '\n'), 1 + 40) << "the header and 40 days";

    const Run watched = run("ana", {"--history", m_team, "--format", "csv", "watch", "list"});
    EXPECT_EQ(watched.status, 0) << watched.err;
    EXPECT_NE(watched.out.find("7309876543210987654"), std::string::npos) << watched.out;
    EXPECT_EQ(m_server->psql(
                  m_server->socketAddress(m_database),
                  "SELECT count(*) FROM day JOIN video ON video.id = day.video WHERE video_id = '7309876543210987655'"),
              "40");
}

// Two processes recording into the one database at once both record everything.
// A giant title planted in the team's database (210 MB) is read cut to its
// first 64 KiB, and one line says so: the tool stays within 100 MiB, as
// /usr/bin/time reads its largest resident size.
TEST_F(CliPostgresTest, AGiantTitleIsReadCutAndTheToolStaysSmall) {
    watchAll();
    ASSERT_EQ(psql("UPDATE video SET title = repeat('长', 70000000) WHERE video_id = '" + std::string(kWatched[0]) + "'"), "");
    const fs::path home = m_dir / "cy";
    fs::create_directories(home);
    const fs::path out = m_dir / "giant.out";
    const fs::path err = m_dir / "giant.err";
    const int status = runProcess({"/usr/bin/time", "-v", "env", "HOME=" + home.string(),
                                   "XDG_DATA_HOME=" + (home / "data").string(),
                                   "XDG_CONFIG_HOME=" + (home / "config").string(), TREVOLAN_LOOPBACK_CLI,
                                   "--history", m_team, "--format", "csv", "history"},
                                  {.stdinFrom = "/dev/null", .stdoutTo = out, .stderrTo = err});
    const std::string printed = readFile(out);
    const std::string said = readFile(err);
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(said.find("历史记录里有长过 64 KiB 的文字，读出时截断了"), std::string::npos) << said.substr(0, 2000);
    const std::size_t title = printed.find("长长长");
    ASSERT_NE(title, std::string::npos);
    EXPECT_LT(printed.size(), 200'000u) << "the title cut to 64 KiB";
    const std::string key = "Maximum resident set size (kbytes): ";
    const std::size_t at = said.find(key);
    ASSERT_NE(at, std::string::npos) << said.substr(0, 2000);
    EXPECT_LT(std::stol(said.substr(at + key.size())), 100L * 1024) << "kilobytes at most";
}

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

// Two refreshes of the team's watch list at once (two people's timers): the
// API is asked once per video, each video is recorded once as refreshed, and
// whatever one run skipped it says on its error stream.
TEST_F(CliPostgresTest, TwoRefreshesAtOnceAskTheApiOncePerVideo) {
    m_radar.setToday(30);
    watchAll();
    std::vector<Run> runs(2);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        threads.emplace_back([&, i] { runs[i] = run(i == 0 ? "ana" : "ben", {"--history", m_team, "refresh"}); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(trendRequests(), each(1));
    int skipped = 0;
    for (const Run& r : runs) {
        EXPECT_EQ(r.status, 0) << r.err;
        for (std::size_t at = r.err.find("跳过："); at != std::string::npos; at = r.err.find("跳过：", at + 1)) {
            ++skipped;
        }
    }
    EXPECT_EQ(skipped, 3) << runs[0].err << runs[1].err;
    EXPECT_EQ(psql("SELECT count(*) FROM video WHERE refreshed_at IS NOT NULL AND refreshed_by LIKE '%@%'"), "3");
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "90");
}

// A video refreshed within the hours is skipped, naming who refreshed it;
// once the last refresh is older (set back through psql), or the hours are
// changed with `refresh skip`, it is asked again.
TEST_F(CliPostgresTest, ARefreshWithinTheHoursIsSkipped) {
    m_radar.setToday(30);
    watchAll();
    ASSERT_EQ(run("ana", {"--history", m_team, "refresh"}).status, 0);
    struct Step {
        std::string what;
        std::string sql;                   // run before the refresh; empty: none
        std::vector<std::string> setting;  // trevolan-cli words run before it; empty: none
        int askedPerVideo;                 // the requests of each video the refresh adds
    };
    const std::vector<Step> steps = {
        {"refreshed a moment ago", "", {}, 0},
        {"19 hours ago", "UPDATE video SET refreshed_at = refreshed_at - interval '19 hours'", {}, 0},
        {"21 hours ago", "UPDATE video SET refreshed_at = refreshed_at - interval '2 hours'", {}, 1},
        {"within the hours again", "", {}, 0},
        {"3 hours ago, skipping 2", "UPDATE video SET refreshed_at = refreshed_at - interval '3 hours'", {"refresh", "skip", "2"}, 1},
        {"skipping none", "", {"refresh", "skip", "0"}, 1},
    };
    int asked = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.sql.empty()) {
            ASSERT_EQ(psql(step.sql), "");
        }
        if (!step.setting.empty()) {
            std::vector<std::string> words = {"--history", m_team};
            words.insert(words.end(), step.setting.begin(), step.setting.end());
            const Run set = run("ben", words);
            ASSERT_EQ(set.status, 0) << set.err;
        }
        const Run r = run("ben", {"--history", m_team, "refresh"});
        EXPECT_EQ(r.status, 0) << r.err;
        asked += step.askedPerVideo;
        EXPECT_EQ(trendRequests(), each(asked));
        if (step.askedPerVideo == 0) {
            EXPECT_NE(r.err.find("trevolan-cli: " + std::string(kWatched[0]) + ": 跳过：" + psql("SELECT refreshed_by FROM video LIMIT 1") +
                                 " 已在 "),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("小时内不再刷新"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("跳过"), std::string::npos) << r.err;
        }
    }
}

// The server stopped after the first video was refreshed: that video's
// days stay, the other two are reported one line each and the run ends with
// status 1; with the server started again, the next refresh takes those two
// and skips the one refreshed.
TEST_F(CliPostgresTest, TheServerStoppedDuringARefresh) {
    m_radar.setToday(30);
    watchAll();
    // A pause long enough for the server to stop between two videos.
    ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "5000", 1);
    std::atomic<bool> done = false;
    Run refresh{};
    std::thread program([&] {
        refresh = run("ana", {"--history", m_team, "refresh"});
        done = true;
    });
    // The first video is done with once it is refreshed and its lock is gone
    // (the next lock is taken after the pause).
    while (!done && !(psql("SELECT count(*) FROM video WHERE refreshed_at IS NOT NULL") == "1" &&
                      psql("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'") == "0")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool stopped = !done && m_server->stop();
    program.join();
    ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "0", 1);
    ASSERT_TRUE(m_server->start());
    ASSERT_TRUE(stopped) << "the refresh ended before the server was stopped: " << refresh.err;

    EXPECT_EQ(refresh.status, 1);
    const std::string first = psql("SELECT video_id FROM video WHERE refreshed_at IS NOT NULL");
    for (const char* id : kWatched) {
        const std::string line = "trevolan-cli: " + std::string(id) + ": 历史记录无法读取：无法连接 PostgreSQL";
        EXPECT_EQ(refresh.err.find(line) != std::string::npos, id != first) << id << "\n" << refresh.err;
    }
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "30");
    std::map<std::string, int> asked = {{first, 1}};
    EXPECT_EQ(trendRequests(), asked);

    const Run again = run("ben", {"--history", m_team, "refresh"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find(first + ": 跳过："), std::string::npos) << again.err;
    EXPECT_EQ(trendRequests(), each(1));
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "90");
}

// The settings file names the history of a command without --history: a
// file, the team's database, or nothing (the default file); one that is
// refused ends the command with its line and status 1 before anything is
// done; --history goes before it.
TEST_F(CliPostgresTest, TheSettingsFileChoosesTheHistory) {
    m_radar.setToday(30);
    const fs::path own = m_dir / "own.sqlite3";
    const fs::path named = m_dir / "named.sqlite3";
    struct Case {
        std::string what;
        std::optional<std::string> settings;  // the file's text; none: no file
        std::vector<std::string> options;      // before the reference
        int status;
        std::string err;  // what standard error holds (a part of it); empty: nothing
        std::string where;  // "default", "own", "named", "team" or "" (nowhere)
    };
    const std::string secret = "postgresql://trevolan:Hidden99@127.0.0.1:" + std::to_string(m_server->port()) + "/x";
    const std::vector<Case> cases = {
        {"no settings file", std::nullopt, {}, 0, "", "default"},
        {"a comment only", "# nothing chosen\n", {}, 0, "", "default"},
        {"a file", "history = " + own.string() + "\n", {}, 0, "", "own"},
        {"the team's database", "# shared\nhistory = " + m_team + "\n", {}, 0, "", "team"},
        {"--history over the settings", "history = " + own.string() + "\n", {"--history", named.string()}, 0, "",
         "named"},
        {"a relative file", "history = own.sqlite3\n", {}, 1, settingsOf("p").string(), ""},
        {"a password in the address", "history = " + secret + "\n", {}, 1, settingsOf("p").string(), ""},
        {"a line that is no setting", "history\n", {}, 1, settingsOf("p").string(), ""},
    };
    ASSERT_TRUE(history::HistoryStore(history::PostgresAddress{m_team}).open().ok());
    int teamDays = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir / "p");
        fs::remove(own);
        fs::remove(named);
        if (c.settings) {
            fs::create_directories(settingsOf("p").parent_path());
            writeFile(settingsOf("p"), *c.settings);
        }
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--period", "7", "7301"});
        const Run r = run("p", args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.find("Hidden99"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << "nothing done";
        }
        EXPECT_EQ(fs::exists(defaultFileOf("p")), c.where == "default");
        EXPECT_EQ(fs::exists(own), c.where == "own");
        EXPECT_EQ(fs::exists(named), c.where == "named");
        teamDays += c.where == "team" ? 7 : 0;
        EXPECT_EQ(psql("SELECT count(*) FROM day"), std::to_string(teamDays));
    }
}

// history use writes the settings file (0600) that the next command
// follows: a file made absolute from the current folder, the team's
// database (opened once to say it can be reached), one with a password
// refused, and default going back to the default file.
TEST_F(CliPostgresTest, HistoryUseWritesTheSettingsTheNextCommandFollows) {
    m_radar.setToday(30);
    const fs::path folder = m_dir / "work";
    fs::create_directories(folder);
    const Run file = run("ana", {"history", "use", "mine.sqlite3"}, folder);
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_NE(file.out.find("已打开"), std::string::npos) << file.out;
    EXPECT_EQ(fs::status(settingsOf("ana")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(readFile(settingsOf("ana")).find("history = " + (folder / "mine.sqlite3").string() + "\n"),
              std::string::npos)
        << readFile(settingsOf("ana"));
    ASSERT_EQ(run("ana", {"--period", "7", "7301"}).status, 0);
    EXPECT_EQ(history::HistoryStore(folder / "mine.sqlite3").dayCount("7301").value, 7);
    EXPECT_FALSE(fs::exists(defaultFileOf("ana")));

    const Run team = run("ana", {"history", "use", m_team});
    EXPECT_EQ(team.status, 0) << team.err;
    EXPECT_NE(team.out.find("已打开"), std::string::npos) << team.out;
    ASSERT_EQ(run("ana", {"--period", "7", "8888"}).status, 0);
    EXPECT_EQ(psql("SELECT count(*) FROM day"), "7");

    const std::string secret = "postgresql://trevolan:Hidden99@127.0.0.1:" + std::to_string(m_server->port()) + "/x";
    const Run refused = run("ana", {"history", "use", secret});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.find("Hidden99"), std::string::npos) << refused.err;
    EXPECT_NE(readFile(settingsOf("ana")).find(m_team), std::string::npos) << "the setting before stays";

    const http::test::ClosedPort closed;
    const std::string down = "postgresql://trevolan@127.0.0.1:" + std::to_string(closed.port()) + "/trevolan";
    const Run unreachable = run("ana", {"history", "use", down});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("设置已保存"), std::string::npos) << unreachable.err;
    EXPECT_NE(readFile(settingsOf("ana")).find(down), std::string::npos);

    const Run back = run("ana", {"history", "use", "default"});
    EXPECT_EQ(back.status, 0) << back.err;
    ASSERT_EQ(run("ana", {"--period", "7", "7301"}).status, 0);
    EXPECT_EQ(history::HistoryStore(defaultFileOf("ana")).dayCount("7301").value, 7);
    EXPECT_EQ(readFile(settingsOf("ana")).find("history"), std::string::npos) << readFile(settingsOf("ana"));
}

// history copy merges a file into the team's database and back, each twice:
// the later fetch of a day wins, a day fetched later in the target is kept,
// watch flags, rule settings and alerts (with their marks) go along, and the
// second run changes nothing; sqlite3 and psql then read back the same days
// and alerts row by row.
TEST_F(CliPostgresTest, HistoryCopyBothWaysTwice) {
    const std::string file = (m_dir / "mine.sqlite3").string();
    m_radar.setToday(30);
    ASSERT_EQ(run("ana", {"--history", file, "--period", "30", "7301"}).status, 0);
    ASSERT_EQ(run("ana", {"--history", file, "watch", "add", kWatched[0], kWatched[1]}).status, 0);
    ASSERT_EQ(run("ana", {"--history", file, "watch", "set", kWatched[0], "spike=4"}).status, 0);
    // A watched video's days raise alerts; one of them marked delivered.
    ASSERT_EQ(run("ana", {"--history", file, "--period", "30", kWatched[1]}).status, 0);
    ASSERT_EQ(history::test::sqliteShell(file, "UPDATE alert SET delivered = 1700000000 WHERE id = (SELECT min(id) "
                                               "FROM alert)"),
              "");
    const std::string fileAlerts = history::test::sqliteShell(file, "SELECT count(*) FROM alert").value_or("");
    ASSERT_NE(fileAlerts, "0");
    // Fetched later (each fetch is stamped with the clock, in whole seconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    m_radar.setToday(40);
    ASSERT_EQ(run("ben", {"--history", m_team, "--period", "30", "7301", "8888"}).status, 0);

    struct Step {
        std::string what;
        std::string from;
        std::string into;
        std::string summary;
    };
    const std::vector<Step> steps = {
        // 7301's days 0-9 and the watched video's 30 new; the team's days
        // 10-29 of 7301 are later and kept.
        {"the file into the team", file, m_team,
         "视频 3 个，新增 40 天，替换 0 天，保留目标里取得较晚的 20 天，新加入监控 2 个，新增提醒 " + fileAlerts + " 条"},
        {"again", file, m_team, "视频 3 个，新增 0 天，替换 0 天，保留目标里取得较晚的 20 天，新加入监控 0 个，新增提醒 0 条"},
        // 7301's days 10-29 replaced, 30-39 and 8888's 30 days new.
        {"the team into the file", m_team, file,
         "视频 4 个，新增 40 天，替换 20 天，保留目标里取得较晚的 0 天，新加入监控 0 个，新增提醒 0 条"},
        {"again", m_team, file, "视频 4 个，新增 0 天，替换 0 天，保留目标里取得较晚的 0 天，新加入监控 0 个，新增提醒 0 条"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Run r = run("ana", {"history", "copy", step.from, step.into});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(step.summary), std::string::npos) << r.out;
    }
    const std::optional<std::string> sqliteDays =
        history::test::sqliteShell(file, "SELECT v.video_id, d.plays, d.fetched_at FROM day AS d JOIN video AS v "
                                         "ON v.id = d.video ORDER BY v.video_id, d.day");
    const std::string postgresDays =
        psql("SELECT v.video_id, d.plays, extract(epoch FROM d.fetched_at)::bigint FROM day AS d "
             "JOIN video AS v ON v.id = d.video ORDER BY v.video_id, d.day, d.day_text");
    ASSERT_TRUE(sqliteDays.has_value());
    EXPECT_EQ(std::count(postgresDays.begin(), postgresDays.end(), '\n'), 40 + 30 + 30 - 1);
    EXPECT_EQ(*sqliteDays, postgresDays);
    const std::optional<std::string> sqliteAlerts = history::test::sqliteShell(
        file, "SELECT v.video_id, a.day, a.rule, a.value, a.raised, coalesce(a.delivered, 0), coalesce(a.posted, 0) "
              "FROM alert AS a JOIN video AS v ON v.id = a.video ORDER BY v.video_id, a.day, a.rule");
    EXPECT_EQ(sqliteAlerts.value_or(""),
              psql("SELECT v.video_id, a.day, a.rule, a.value, extract(epoch FROM a.raised)::bigint, "
                   "coalesce(extract(epoch FROM a.delivered)::bigint, 0), coalesce(extract(epoch FROM a.posted)::bigint, 0) "
                   "FROM alert AS a JOIN video AS v ON v.id = a.video ORDER BY v.video_id, a.day, a.rule"));
    EXPECT_EQ(psql("SELECT count(*) FROM alert WHERE delivered = to_timestamp(1700000000)"), "1");
    EXPECT_EQ(psql("SELECT count(*) FROM video WHERE watched"), "2");
    history::HistoryStore team(history::PostgresAddress{m_team});
    EXPECT_EQ(analysis::ruleSettingTexts(team.ruleSettings(kWatched[0]).value), std::vector<history::Text>{"spike=4"});
    EXPECT_EQ(team.integrityCheck().value, "ok");
}

// What history copy refuses: one store named twice, a source file that is
// not there (never made).
TEST_F(CliPostgresTest, HistoryCopyRefusals) {
    const fs::path file = m_dir / "mine.sqlite3";
    const Run same = run("ana", {"history", "copy", m_team, m_team});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("同一个历史记录"), std::string::npos) << same.err;
    const Run missing = run("ana", {"history", "copy", file.string(), m_team});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("不存在"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(file));
    // A source that cannot be reached: its one line, and nothing copied said.
    const http::test::ClosedPort closed;
    const Run down = run("ana", {"history", "copy", "postgresql://trevolan@127.0.0.1:" + std::to_string(closed.port()) +
                                                        "/trevolan", file.string()});
    EXPECT_EQ(down.status, 1);
    EXPECT_EQ(down.out, "");
    EXPECT_NE(down.err.find("无法连接 PostgreSQL"), std::string::npos) << down.err;
    EXPECT_EQ(std::count(down.err.begin(), down.err.end(), '\n'), 1) << down.err;
    EXPECT_EQ(run("ana", {"history", "use", " "}).status, 2);
}

}  // namespace
}  // namespace trevolan::cli
