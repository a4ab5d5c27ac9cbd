#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/history/store_under_test.h"

extern char** environ;

namespace trevolan::history {
namespace {

namespace fs = std::filesystem;
using test::analysisOf;
using test::Kind;

constexpr int kDays = 30;

// history_writer as a child process whose standard output is read line by line.
class Writer {
public:
    Writer(const std::string& address, const std::string& tag, int count) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string countText = std::to_string(count);
        const std::string daysText = std::to_string(kDays);
        std::vector<char*> argv = {const_cast<char*>(TREVOLAN_HISTORY_WRITER),
                                   const_cast<char*>(address.c_str()),
                                   const_cast<char*>(tag.c_str()),
                                   const_cast<char*>(countText.c_str()),
                                   const_cast<char*>(daysText.c_str()),
                                   nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_output = ::fdopen(fds[0], "r");
    }
    ~Writer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool started() const { return m_pid > 0 && m_output != nullptr; }

    // The next line, without its line break; nothing at the end of the output.
    std::optional<std::string> line() {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, m_output) == nullptr) {
            return std::nullopt;
        }
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        return text;
    }

    void killHard() { ::kill(m_pid, SIGKILL); }

    // The exit status, or -1 when the writer was killed.
    int wait() {
        int status = 0;
        const pid_t pid = std::exchange(m_pid, -1);
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

// The writers on a SQLite file, and on a PostgreSQL database.
class HistoryProcessTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { m_store.make(GetParam()); }

    // The store's address as the writers take it on their command line.
    std::string address() const {
        if (const auto* file = std::get_if<fs::path>(&m_store.address())) {
            return file->string();
        }
        return std::get<PostgresAddress>(m_store.address()).connection;
    }

    // The store holds analysis i of `tag` exactly as the writer recorded it
    // (the times aside), and its day of the shared video.
    void expectRecorded(HistoryStore& store, const std::string& tag, int i) {
        const std::string id = tag + "-" + std::to_string(i);
        const std::vector<StoredDay> days = store.days(id).value;
        const AnalysisRecord expected = analysisOf(id, i % 30, kDays, {}, i);
        ASSERT_EQ(days.size(), expected.days.size()) << id;
        for (std::size_t d = 0; d < days.size(); ++d) {
            EXPECT_EQ(days[d].day.date, expected.days[d].date) << id;
            EXPECT_EQ(days[d].day.counts, expected.days[d].counts) << id;
        }
    }

    // Our integrity check, and the store's own tool's beside it: sqlite3's
    // integrity check, or amcheck's check of every B-tree index.
    void expectSound() {
        HistoryStore store = m_store.open();
        EXPECT_EQ(store.integrityCheck().value, "ok");
        EXPECT_EQ(m_store.tool("PRAGMA integrity_check",
                               "CREATE EXTENSION IF NOT EXISTS amcheck; SELECT 'ok' FROM (SELECT "
                               "count(bt_index_check(c.oid, true)) FROM pg_class AS c JOIN pg_am AS a ON a.oid = "
                               "c.relam WHERE a.amname = 'btree' AND c.relnamespace = current_schema()::regnamespace) "
                               "AS checked"),
                  "ok");
    }

    test::StoreUnderTest m_store;
};

// Two programs recording at once into a store neither has made yet: both
// finish without a failure, and every row of both is there.
TEST_P(HistoryProcessTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kCount = 60;
    Writer first(address(), "A", kCount);
    Writer second(address(), "B", kCount);
    ASSERT_TRUE(first.started() && second.started());
    std::vector<std::string> lines;
    for (Writer* writer : {&first, &second}) {
        while (const auto line = writer->line()) {
            lines.push_back(*line);
        }
    }
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("committed ", 0), 0u) << line;
    }
    EXPECT_EQ(lines.size(), 2u * kCount);

    HistoryStore store = m_store.open();
    for (const char* tag : {"A", "B"}) {
        for (int i = 0; i < kCount; ++i) {
            expectRecorded(store, tag, i);
        }
    }
    EXPECT_EQ(store.dayCount("shared").value, 2 * kCount);
    EXPECT_EQ(store.videos().value.size(), 2u * kCount + 1);
    expectSound();
}

// Two programs recording the same spiking day of a watched video at once, again
// and again: its alerts are raised once between them.
TEST_P(HistoryProcessTest, TwoWritersRaiseEachAlertOnce) {
    {
        HistoryStore store = m_store.open();
        const Text hot[] = {"hot"};
        ASSERT_TRUE(store.watch(hot).ok());
    }
    constexpr int kCount = 40;
    Writer first(address(), "alerts", kCount);
    Writer second(address(), "alerts", kCount);
    ASSERT_TRUE(first.started() && second.started());
    int raised = 0;
    int lines = 0;
    for (Writer* writer : {&first, &second}) {
        while (const auto line = writer->line()) {
            int n = 0;
            ASSERT_EQ(std::sscanf(line->c_str(), "raised %d", &n), 1) << *line;
            raised += n;
            ++lines;
        }
    }
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(lines, 2 * kCount);
    // A spike and a new peak on the eighth day.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(m_store.tool("SELECT group_concat(rule || ' ' || day, ', ') FROM (SELECT rule, day FROM alert ORDER BY rule)",
                           "SELECT string_agg(rule || ' ' || day, ', ' ORDER BY rule) FROM alert"),
              "peak 2024-01-08, spike 2024-01-08");
    expectSound();
}

// Writers killed with SIGKILL while they write: the file opens, both
// integrity checks say ok, every analysis a writer saw committed is there,
// and no analysis is there in part.
TEST_P(HistoryProcessTest, AKilledWriterLeavesASoundStoreWithEveryCommit) {
    std::vector<std::pair<std::string, std::set<int>>> committed;
    for (int round = 0; round < 3; ++round) {
        const std::string tag = "K" + std::to_string(round);
        Writer writer(address(), tag, /*count=*/1'000'000);
        ASSERT_TRUE(writer.started());
        std::set<int> seen;
        while (seen.size() < 10u + 7u * static_cast<unsigned>(round)) {
            const auto line = writer.line();
            ASSERT_TRUE(line.has_value());
            int i = -1;
            ASSERT_EQ(std::sscanf(line->c_str(), "committed %d", &i), 1) << *line;
            seen.insert(i);
        }
        writer.killHard();
        EXPECT_EQ(writer.wait(), -1);
        committed.emplace_back(tag, seen);
    }

    expectSound();
    HistoryStore store = m_store.open();
    const auto shared = store.days("shared");
    ASSERT_TRUE(shared.ok()) << shared.failure->reason;
    std::set<std::string> sharedDates;
    for (const StoredDay& day : shared.value) {
        sharedDates.insert(day.day.date);
    }
    for (const auto& [tag, seen] : committed) {
        for (const int i : seen) {
            expectRecorded(store, tag, i);
            EXPECT_TRUE(sharedDates.count(tag + "/" + std::to_string(i))) << tag << " " << i;
        }
    }
    // Whatever else made it in (committed but not yet printed) is whole.
    for (const VideoSummary& video : store.videos().value) {
        if (video.videoId != "shared") {
            EXPECT_EQ(video.daysStored, kDays) << video.videoId;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothStores, HistoryProcessTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& param) { return test::nameOf(param.param); });

}  // namespace
}  // namespace trevolan::history
