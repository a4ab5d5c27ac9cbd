// The queries and grants the README gives for the history's views, taken
// from README.md as they are written there and run by sqlite3 and psql on
// stores this test fills: each answers what the store holds. And how the
// README opens a team's server: its openssl commands run as written, its
// postgresql.conf and pg_hba.conf lines applied to the tests' server, and
// its address reaching the server over SSL that libpq checks.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "analysis/trend_figures.h"
#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using test::secondsAfterEpoch;

constexpr const char* kVideo = "7301234567890123456";

// The SQL of each README line that begins with `command` and quotes it
// between `quote`s, in the README's order.
std::vector<std::string> readmeSql(const std::string& command, char quote) {
    std::ifstream readme(TREVOLAN_README);
    std::vector<std::string> found;
    for (std::string line; std::getline(readme, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line.compare(at, command.size(), command) != 0) {
            continue;
        }
        const std::size_t open = line.find(quote, at + command.size());
        const std::size_t close = line.rfind(quote);
        if (open != std::string::npos && close > open) {
            found.push_back(line.substr(open + 1, close - open - 1));
        }
    }
    return found;
}

// The README's lines that begin with `start` (after their indent), whole and
// without it, in the README's order; with `block`, each with the lines that
// follow it in its indented block.
std::vector<std::string> readmeLines(const std::string& start, bool block = false) {
    std::ifstream readme(TREVOLAN_README);
    std::vector<std::string> found;
    bool inBlock = false;
    for (std::string line; std::getline(readme, line);) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || at < 4) {
            inBlock = false;
            continue;
        }
        if (line.compare(at, start.size(), start) == 0) {
            found.push_back(line.substr(at));
            inBlock = block;
        } else if (inBlock) {
            found.back() += "\n" + line.substr(at);
        }
    }
    return found;
}

// The text between the first and the last `quote` of a line.
std::string quoted(const std::string& line, char quote) {
    const std::size_t open = line.find(quote);
    const std::size_t close = line.rfind(quote);
    return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A video of three days, recorded into `store`; the other video has more plays.
void fill(HistoryStore& store) {
    AnalysisRecord record{.videoId = kVideo, .labels = {.title = "春节 vlog"}, .days = {},
                          .analysedAt = secondsAfterEpoch(1700000000)};
    const std::vector<std::array<Text, 6>> counts = {{"1000", "25", "3", "1", "0", "7"},
                                                     {"2400", "61", "5", "2", "1", "9"},
                                                     {"007", "1", "0", "0", "0", "0"}};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        record.days.push_back(analysis::makeDay("2024-01-0" + std::to_string(i + 1), counts[i]));
    }
    ASSERT_TRUE(store.record(record).ok());
    ASSERT_TRUE(store.record(test::analysisOf("7309876543210987654", 0, 3, secondsAfterEpoch(1700000000), 5)).ok());
}

TEST(ReadmeQueriesTest, SqliteQueriesAnswerWhatTheFileHolds) {
    const std::vector<std::string> queries = readmeSql("sqlite3 ~/.local/share/trevolan/history.sqlite3 ", '"');
    ASSERT_EQ(queries.size(), 2u) << "the README's two sqlite3 queries";
    trevolan::test::TempDir dir;
    const auto file = dir / "history.sqlite3";
    HistoryStore store(file);
    fill(store);
    // Its rates are the grid's.
    EXPECT_EQ(test::sqliteShell(file, queries[0]), "2024-01-01|1000|" + analysis::rateText("25", "1000") +
                                                       "\n2024-01-02|2400|" + analysis::rateText("61", "2400") +
                                                       "\n2024-01-03|7|" + analysis::rateText("1", "007"));
    EXPECT_EQ(test::sqliteShell(file, queries[1]), "3407");
}

TEST(ReadmeQueriesTest, PostgresQueriesAndGrantsDoWhatTheReadmeSays) {
    TREVOLAN_POSTGRES_SERVER(server);
    const std::string database = server->newDatabase();
    const std::string address = server->socketAddress(database);
    HistoryStore store(PostgresAddress{address});
    fill(store);

    const std::vector<std::string> queries =
        readmeSql("psql postgresql://trevolan@db.example.com/trevolan -c ", '"');
    ASSERT_EQ(queries.size(), 2u) << "the README's two psql queries";
    EXPECT_EQ(server->psql(address, queries[0]), "3407");
    const std::optional<std::string> top = server->psql(address, queries[1]);
    ASSERT_TRUE(top.has_value());
    EXPECT_NE(top->find(std::string(kVideo) + "|春节 vlog|3407"), std::string::npos) << *top;

    // The logins are made as createuser makes them, the grants run as written.
    const std::vector<std::string> grants = readmeSql("sudo -u postgres psql -d trevolan -c ", '\'');
    ASSERT_EQ(grants.size(), 2u) << "the README's two grants";
    ASSERT_EQ(server->psql(address, "CREATE ROLE reader LOGIN; CREATE ROLE dashboard LOGIN"), "");
    for (const std::string& grant : grants) {
        ASSERT_EQ(server->psql(address, grant), "") << grant;
    }
    HistoryStore reader(PostgresAddress{address + " user=reader"});
    EXPECT_EQ(reader.days(kVideo).value.size(), 3u);
    const Result<RecordSummary> refused = reader.record(test::analysisOf(kVideo, 5, 1, secondsAfterEpoch(1700100000)));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure->kind, FailureKind::ReadOnly);
    const std::string dashboard = address + " user=dashboard";
    EXPECT_EQ(server->psql(dashboard, queries[0]), "3407");
    EXPECT_EQ(server->psql(dashboard, "SELECT count(*) FROM video"), std::nullopt) << "the views alone";
}

// The server opened to the team as the README says: its CA and the
// server's certificate for db.example.com made by its openssl commands, put
// in the data folder as its install command does, its postgresql.conf lines
// added at the end (listen_addresses is the test's own 127.0.0.1: the start's
// options win) and its pg_hba.conf line first. A member's login reaches the
// database `trevolan` at the README's address, which names db.example.com
// (libpq sent to 127.0.0.1 by hostaddr) and checks its certificate against
// the CA; the same address without SSL, or checked against another CA, is
// refused. The login ann (a member who reads) has no line of the tests' own,
// so the README's line is the one that lets it in.
TEST(ReadmeQueriesTest, ServerSettingsLetTheTeamInOverCheckedSslOnly) {
    TREVOLAN_POSTGRES_SERVER(server);
    trevolan::test::TempDir dir;
    const std::vector<std::string> openssl = readmeLines("openssl ");
    ASSERT_EQ(openssl.size(), 3u) << "the README's three openssl commands";
    for (const std::string& command : openssl) {
        ASSERT_EQ(trevolan::test::runProcess({"sh", "-c", "cd '" + dir.path().string() + "' && " + command},
                                             {.stdinFrom = "/dev/null", .stdoutTo = dir / "openssl.out",
                                              .stderrTo = dir / "openssl.err"}),
                  0)
            << command << "\n" << trevolan::test::readFile(dir / "openssl.err");
    }
    ASSERT_EQ(readmeLines("sudo install -o postgres -g postgres -m 600 server.crt server.key ").size(), 1u);
    ASSERT_TRUE(server->putInDataFolder(dir / "server.crt"));
    ASSERT_TRUE(server->putInDataFolder(dir / "server.key"));

    const std::vector<std::string> config = readmeLines("listen_addresses = ", /*block=*/true);
    ASSERT_EQ(config.size(), 1u) << "the README's postgresql.conf lines";
    EXPECT_NE(config[0].find("\nssl = on\n"), std::string::npos) << config[0];
    const std::vector<std::string> hba = readmeLines("hostssl ");
    ASSERT_EQ(hba.size(), 1u) << "the README's pg_hba.conf line";
    ASSERT_EQ(server->psql(server->socketAddress("postgres"), "CREATE DATABASE trevolan OWNER trevolan"), "");
    ASSERT_EQ(server->psql(server->socketAddress("postgres"), "CREATE ROLE ann LOGIN PASSWORD 'pw-of-ann'"), "");
    {
        HistoryStore owner(PostgresAddress{server->socketAddress("trevolan")});
        fill(owner);
    }
    // A member who reads, as the README grants it.
    ASSERT_EQ(server->psql(server->socketAddress("trevolan"), "GRANT pg_read_all_data TO ann"), "");
    ASSERT_TRUE(server->reconfigure(config[0] + "\n", hba[0] + "\n"));

    const std::vector<std::string> use = readmeLines("trevolan-cli history use '");
    ASSERT_EQ(use.size(), 1u);
    const std::string readmeAddress = quoted(use[0], '\'');
    ASSERT_NE(readmeAddress.find("sslmode=verify-full&sslrootcert=/home/me/team-ca.crt"), std::string::npos)
        << readmeAddress;
    const std::string port = std::to_string(server->port());
    trevolan::test::writeFile(dir / "pgpass", "db.example.com:" + port + ":trevolan:ann:pw-of-ann\n");
    std::filesystem::permissions(dir / "pgpass", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string address = replaced(readmeAddress, "/home/me/team-ca.crt", (dir / "team-ca.crt").string()) +
                                "&hostaddr=127.0.0.1&port=" + port + "&user=ann&passfile=" + (dir / "pgpass").string();

    HistoryStore member(PostgresAddress{address});
    const Result<std::vector<StoredDay>> days = member.days(kVideo);
    ASSERT_TRUE(days.ok()) << days.failure->reason;
    EXPECT_EQ(days.value.size(), 3u);
    EXPECT_EQ(server->psql(address, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "t");

    HistoryStore plain(PostgresAddress{replaced(address, "sslmode=verify-full", "sslmode=disable")});
    const Result<> refused = plain.open();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.failure->reason.find("pg_hba.conf 里没有一行让 127.0.0.1 以用户 ann 连接数据库 trevolan（这次连接未加密）"),
              std::string::npos)
        << refused.failure->reason;
    HistoryStore otherCa(PostgresAddress{replaced(address, (dir / "team-ca.crt").string(), server->caFile().string())});
    EXPECT_FALSE(otherCa.open().ok()) << "a certificate that the given CA did not sign";
}

}  // namespace
}  // namespace trevolan::history
