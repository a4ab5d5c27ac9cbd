#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

namespace fs = std::filesystem;
using test::analysisOf;
using test::secondsAfterEpoch;
using test::sqliteShell;
using trevolan::test::readFile;
using trevolan::test::writeFile;

// 2024-05-06 12:53:20 UTC.
constexpr std::int64_t kNow = 1'715'000'000;

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

// The files beside `file` whose names start with its own and go on with
// `.broken-` (their -wal and -shm left out).
std::vector<fs::path> setAside(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(file.filename().string() + ".broken-") && !name.ends_with("-wal") &&
            !name.ends_with("-shm")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A history file that another program (or a person) has made to look like
// ours: `sql` is run on a store this program made, by the sqlite3 shell; a
// case without SQL writes `text` instead.
struct CraftedCase {
    const char* name;
    const char* sql;
    const char* text;
};

// A view over a query that never ends, under the name our reads use.
#define ENDLESS_ROWS "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "

const CraftedCase kCraftedCases[] = {
    {"TriggerThatDeletesDays",
     "CREATE TRIGGER wipe BEFORE INSERT ON video BEGIN DELETE FROM day; END; "
     "CREATE TRIGGER wipe_too AFTER UPDATE ON video BEGIN DELETE FROM day; END;",
     nullptr},
    {"EndlessViewBesideTheTables", "CREATE VIEW endless AS " ENDLESS_ROWS "SELECT x FROM c;", nullptr},
    {"EndlessViewInPlaceOfVideos",
     "DROP TABLE video; CREATE VIEW video AS " ENDLESS_ROWS
     "SELECT x AS id, 'v' || x AS video_id, '' AS title, '' AS author, '' AS publish_time, '' AS category, "
     "'' AS music_author, '' AS music_title, 0 AS day_count, NULL AS first_day, NULL AS last_day, "
     "NULL AS latest_plays, NULL AS first_analysed, NULL AS last_analysed, 1 AS watched FROM c;",
     nullptr},
    {"UnknownTable", "CREATE TABLE notes (x);", nullptr},
    {"UnknownColumn", "ALTER TABLE day ADD COLUMN note TEXT;", nullptr},
    {"UnknownIndex", "CREATE INDEX by_title ON video (title);", nullptr},
    {"NegativeVersion", "PRAGMA user_version = -1;", nullptr},
    // A newer layout may add columns, but keeps ours and makes none that
    // runs: a generated one could make a text of any size on every read.
    {"NewerLayoutWithAGeneratedColumn",
     "PRAGMA user_version = 7; ALTER TABLE video ADD COLUMN huge TEXT "
     "GENERATED ALWAYS AS (printf('%.*c', 400000000, 'x')) VIRTUAL;",
     nullptr},
    {"NewerLayoutWithoutOneOfOurColumns", "PRAGMA user_version = 7; ALTER TABLE video DROP COLUMN refreshed_by;",
     nullptr},
    {"FetchedAtInt64Max", "UPDATE day SET fetched_at = 9223372036854775807;", nullptr},
    {"AnalysedAtInt64Min", "UPDATE video SET last_analysed = -9223372036854775808;", nullptr},
    {"FetchedBeyondTheClock", "UPDATE day SET fetched_at = 9300000000000;", nullptr},
    {"TextFile", nullptr, "title,plays\nnot a history,1\n"},
};

class CraftedHistoryTest : public ::testing::TestWithParam<CraftedCase> {
protected:
    fs::path file() const { return m_dir / "history.sqlite3"; }

    // A store of ours with one analysed video, then changed as the case says.
    void craft() {
        const CraftedCase& crafted = GetParam();
        if (crafted.sql == nullptr) {
            writeFile(file(), crafted.text);
            return;
        }
        {
            HistoryStore store(file());
            ASSERT_TRUE(store.record(analysisOf("v1", 0, 10, secondsAfterEpoch(kNow))).ok());
        }
        ASSERT_EQ(sqliteShell(file(), crafted.sql), "");
        // What the shell itself makes of it: a sound SQLite database.
        ASSERT_EQ(sqliteShell(file(), "PRAGMA integrity_check"), "ok");
    }

    trevolan::test::TempDir m_dir;
};

// A file the user named: every operation, reading or writing, is refused in
// one line, and the file stays byte for byte as it was, nothing set aside,
// nothing in it run.
TEST_P(CraftedHistoryTest, ANamedFileIsRefusedAndLeftAsItWas) {
    craft();
    const std::string before = readFile(file());
    const std::optional<std::string> daysBefore = sqliteShell(file(), "SELECT count(*) FROM day");

    HistoryStore store(file(), {.busyTimeout = std::nullopt, .clock = std::nullopt, .setAsideDamaged = false});
    const Text ids[] = {"v1"};
    struct Operation {
        const char* name;
        std::function<std::optional<Failure>()> run;
    };
    const Operation operations[] = {
        {"videos", [&] { return store.videos().failure; }},
        {"days", [&] { return store.days("v1").failure; }},
        {"last fetched", [&] { return store.lastFetched("v1").failure; }},
        {"record", [&] { return store.record(analysisOf("v1", 5, 10, secondsAfterEpoch(kNow + 86400))).failure; }},
        {"watch", [&] { return store.watch(ids).failure; }},
        {"delete", [&] { return store.deleteVideos(ids).failure; }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        const std::optional<Failure> failure = operation.run();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, FailureKind::Damaged);
        EXPECT_TRUE(oneLine(failure->reason)) << failure->reason;
        EXPECT_NE(failure->reason.find(file().string()), std::string::npos) << failure->reason;
    }
    store = HistoryStore(std::nullopt);  // closed

    EXPECT_EQ(readFile(file()), before) << "the file is left as it was";
    EXPECT_EQ(sqliteShell(file(), "SELECT count(*) FROM day"), daysBefore) << "no trigger ran";
    EXPECT_TRUE(setAside(file()).empty());
}

// The default file, the program's own: set aside whole, and a new store
// takes the analysis.
TEST_P(CraftedHistoryTest, TheDefaultFileIsSetAsideWhole) {
    craft();
    const std::string before = readFile(file());

    HistoryStore store(
        file(),
        {.busyTimeout = std::nullopt, .clock = [] { return secondsAfterEpoch(kNow); }, .setAsideDamaged = true});
    const auto recorded = store.record(analysisOf("v2", 0, 3, secondsAfterEpoch(kNow)));
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    ASSERT_TRUE(recorded.notice.has_value());
    EXPECT_TRUE(oneLine(*recorded.notice));
    const auto videos = store.videos();
    ASSERT_TRUE(videos.ok());
    ASSERT_EQ(videos.value.size(), 1u);
    EXPECT_EQ(videos.value[0].videoId, "v2");
    store = HistoryStore(std::nullopt);

    const std::vector<fs::path> kept = setAside(file());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), before);
    EXPECT_EQ(sqliteShell(file(), "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, CraftedHistoryTest, ::testing::ValuesIn(kCraftedCases),
                         [](const ::testing::TestParamInfo<CraftedCase>& param) { return param.param.name; });

// A device given as the history is refused in one line, and SQLite leaves
// no journal beside it.
TEST(DeviceHistoryTest, IsRefusedWithoutAJournalBesideIt) {
    const fs::path device = "/dev/null";
    HistoryStore store(device);
    const Text ids[] = {"v1"};
    for (const std::optional<Failure>& failure :
         {store.videos().failure, store.record(analysisOf("v1", 0, 1, secondsAfterEpoch(kNow))).failure,
          store.watch(ids).failure}) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(oneLine(failure->reason)) << failure->reason;
        EXPECT_NE(failure->reason.find("/dev/null"), std::string::npos) << failure->reason;
    }
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        EXPECT_FALSE(fs::exists(std::string("/dev/null") + companion)) << companion;
    }
}

// Runs `body` as a user who is not root, so that file modes hold: in a child
// that gives up root (chown-ing `folder` to that user first), or here when
// already not root. The body's answer, "" when all went well; nullopt when
// the child could not give up root.
std::optional<std::string> asOrdinaryUser(const fs::path& folder, const std::function<std::string()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        constexpr uid_t kNobody = 65534;
        std::string answer;
        for (const auto& entry : fs::directory_iterator(folder)) {
            (void)::chown(entry.path().c_str(), kNobody, kNobody);
        }
        if (::chown(folder.c_str(), kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0) {
            ::_exit(77);
        }
        answer = body();
        (void)::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return answer;
}

// A read while the history was read-only (0444) leaves the -shm file 0444
// (SQLite gives it the history's mode); once the history is writable again,
// that -shm must not keep it unwritable.
TEST(ReadOnlyShmTest, ALeftoverReadOnlyShmDoesNotKeepTheHistoryUnwritable) {
    trevolan::test::TempDir dir;
    const fs::path file = dir / "history.sqlite3";
    ASSERT_TRUE(HistoryStore(file).record(analysisOf("v1", 0, 3, secondsAfterEpoch(kNow))).ok());
    const std::optional<std::string> answer = asOrdinaryUser(dir.path(), [&]() -> std::string {
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // The shell's read leaves the -shm behind, as a reader that ended
        // without closing would.
        if (sqliteShell(file, "PRAGMA journal_mode") != "wal" || sqliteShell(file, "SELECT count(*) FROM day") != "3") {
            return "the shell could not read the history";
        }
        fs::path shm = file;
        shm += "-shm";
        if (!fs::exists(shm) || test::modeOf(shm) != 0444) {
            return "no read-only -shm was left (mode " + std::to_string(test::modeOf(shm)) + ")";
        }
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        HistoryStore store(file);
        const auto recorded = store.record(analysisOf("v2", 0, 3, secondsAfterEpoch(kNow)));
        if (!recorded.ok()) {
            return recorded.failure->reason;
        }
        const auto videos = store.videos();
        return videos.value.size() == 2 ? "" : "the new video is not stored";
    });
    if (!answer) {
        GTEST_SKIP() << "could not run as a user other than root";
    }
    EXPECT_EQ(*answer, "");
}

}  // namespace
}  // namespace trevolan::history
