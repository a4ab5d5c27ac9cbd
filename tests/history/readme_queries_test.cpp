// The queries and grants the README gives for the history's views, taken
// from README.md as they are written there and run by sqlite3 and psql on
// stores this test fills: each answers what the store holds.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "analysis/trend_figures.h"
#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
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

}  // namespace
}  // namespace trevolan::history
