#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "history/history_store.h"
#include "history/sqlite_connection.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

namespace fs = std::filesystem;
using test::analysisOf;
using test::outcomeText;
using test::secondsAfterEpoch;
using test::storedDaysOf;
using trevolan::test::readFile;
using trevolan::test::writeFile;

// 2024-05-06 12:53:20 UTC, the time that names a file set aside.
constexpr std::int64_t kNow = 1'715'000'000;
constexpr const char* kKeptName = "history.sqlite3.broken-20240506T125320Z";

// The default file's store: a damaged file is set aside.
StoreOptions fixedClock() {
    return {.busyTimeout = std::nullopt, .clock = [] { return secondsAfterEpoch(kNow); }, .setAsideDamaged = true};
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

class HistoryFailureTest : public ::testing::Test {
protected:
    fs::path file() const { return m_dir / "history.sqlite3"; }

    // A store with three videos of 100 days, closed (its WAL checkpointed
    // into the file), so that its tables reach over many pages.
    void makeStore() {
        HistoryStore store(file());
        for (int v = 0; v < 3; ++v) {
            ASSERT_TRUE(store.record(analysisOf("old" + std::to_string(v), 0, 100, secondsAfterEpoch(100))).ok());
        }
    }

    trevolan::test::TempDir m_dir;
};

// --- A file that is not a SQLite database, or a damaged one ---

struct BrokenCase {
    const char* name;
    void (*damage)(const fs::path& file);
};

void overwrite(const fs::path& file, off_t offset, std::size_t length, char byte) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string bytes(length, byte);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

const BrokenCase kBrokenCases[] = {
    {"NotSqlite", [](const fs::path& file) { writeFile(file, "title,plays\nnot a database,1\n"); }},
    {"OnlyTheMagicLine", [](const fs::path& file) { writeFile(file, std::string("SQLite format 3\0", 16)); }},
    {"GarbledHeader", [](const fs::path& file) { overwrite(file, 0, 16, 'x'); }},
    // Page 1 (the schema) stays whole; the tables' pages are garbage.
    {"DamagedPages", [](const fs::path& file) { overwrite(file, 4096, fs::file_size(file) - 4096, '\xA5'); }},
    {"Truncated", [](const fs::path& file) { fs::resize_file(file, 4096 + 100); }},
};

class BrokenFileTest : public HistoryFailureTest, public ::testing::WithParamInterface<BrokenCase> {};

// The file is renamed, whole, and a new store takes the analysis; the user
// is told once.
TEST_P(BrokenFileTest, SetsTheFileAsideAndStartsANewStore) {
    makeStore();
    GetParam().damage(file());
    const std::string damaged = readFile(file());

    HistoryStore store(file(), fixedClock());
    const AnalysisRecord analysis = analysisOf("new", 0, 30, secondsAfterEpoch(kNow));
    const Result<RecordSummary> recorded = store.record(analysis);
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    EXPECT_EQ(recorded.value.daysStored, 30);
    ASSERT_TRUE(recorded.notice.has_value());
    EXPECT_TRUE(oneLine(*recorded.notice));
    EXPECT_NE(recorded.notice->find(kKeptName), std::string::npos) << *recorded.notice;

    EXPECT_EQ(readFile(m_dir / kKeptName), damaged) << "the damaged file is kept as it was";

    const auto days = store.days("new");
    EXPECT_FALSE(days.notice.has_value()) << "told once";
    EXPECT_EQ(days.value, storedDaysOf(analysis));
    HistoryStore later(file(), fixedClock());
    const auto videos = later.videos();
    EXPECT_FALSE(videos.notice.has_value()) << "told once";
    ASSERT_EQ(videos.value.size(), 1u);
    EXPECT_EQ(test::sqliteShell(file(), "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFileTest, ::testing::ValuesIn(kBrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) { return param.param.name; });

// The -wal and -shm of a damaged file go aside with it, under its new name:
// SQLite deletes a WAL left beside a new, empty main file, and with it the
// damaged store's last writes. The WAL keeps its bytes; the -shm, an index
// SQLite rebuilds from the WAL, was already rewritten by the open that found
// the damage.
TEST_F(HistoryFailureTest, TheWalAndShmGoAsideWithTheDamagedFile) {
    writeFile(file(), "not a database");
    writeFile(file().string() + "-wal", "the damaged store's last writes");
    writeFile(file().string() + "-shm", "its shared memory");
    HistoryStore store(file(), fixedClock());
    const AnalysisRecord analysis = analysisOf("new", 0, 3, secondsAfterEpoch(kNow));
    const Result<RecordSummary> recorded = store.record(analysis);
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    EXPECT_EQ(readFile(m_dir / kKeptName), "not a database");
    EXPECT_EQ(readFile(m_dir / (std::string(kKeptName) + "-wal")), "the damaged store's last writes");
    EXPECT_TRUE(fs::exists(m_dir / (std::string(kKeptName) + "-shm")));
    EXPECT_EQ(store.days("new").value, storedDaysOf(analysis));
    EXPECT_EQ(test::sqliteShell(file(), "SELECT COUNT(*) FROM video"), "1");
}

// A read that finds the damage sets the file aside too, and reads the new store.
TEST_F(HistoryFailureTest, AReadSetsADamagedFileAsideToo) {
    writeFile(file(), "not a database");
    HistoryStore store(file(), fixedClock());
    const auto videos = store.videos();
    ASSERT_TRUE(videos.ok()) << videos.failure->reason;
    EXPECT_TRUE(videos.value.empty());
    ASSERT_TRUE(videos.notice.has_value());
    EXPECT_EQ(readFile(m_dir / kKeptName), "not a database");
}

// A name already taken by an earlier damaged file is never replaced.
TEST_F(HistoryFailureTest, NeverReplacesAnEarlierFileSetAside) {
    writeFile(m_dir / kKeptName, "earlier");
    writeFile(file(), "not a database");
    HistoryStore store(file(), fixedClock());
    const auto recorded = store.record(analysisOf("a", 0, 1, secondsAfterEpoch(kNow)));
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    ASSERT_TRUE(recorded.notice.has_value());
    EXPECT_NE(recorded.notice->find(std::string(kKeptName) + "-2"), std::string::npos) << *recorded.notice;
    EXPECT_EQ(readFile(m_dir / kKeptName), "earlier");
    EXPECT_EQ(readFile(m_dir / (std::string(kKeptName) + "-2")), "not a database");
}

// --- Stores this version must not write ---

struct LeftAloneCase {
    const char* name;
    const char* sql;  // run by the sqlite3 shell on a store with one analysis
    FailureKind kind;
    const char* reasonPart;
    bool readable;  // whether this version can still read its days
};

const LeftAloneCase kLeftAloneCases[] = {
    {"NewerVersion", "PRAGMA user_version = 5", FailureKind::NewerStore, "格式 5", true},
    {"NewerLayout", "ALTER TABLE day ADD COLUMN note TEXT; CREATE TABLE tag (video INTEGER, name TEXT); "
     "PRAGMA user_version = 7", FailureKind::NewerStore, "格式 7", true},
    {"OtherApplication", "PRAGMA application_id = 42", FailureKind::ForeignFile, "不是 Trevolan 的历史文件", false},
};

class LeftAloneTest : public HistoryFailureTest, public ::testing::WithParamInterface<LeftAloneCase> {};

// Nothing is written (the file stays byte for byte), each write says why in
// one line, and reads work or say why.
TEST_P(LeftAloneTest, WritesNothingAndSaysWhy) {
    const AnalysisRecord analysis = analysisOf("a", 0, 5, secondsAfterEpoch(100));
    ASSERT_TRUE(HistoryStore(file()).record(analysis).ok());
    ASSERT_TRUE(test::sqliteShell(file(), GetParam().sql).has_value());
    const std::string before = readFile(file());

    HistoryStore store(file());
    const std::vector<Text> ids = {"a"};
    const std::vector<std::pair<std::string, std::optional<Failure>>> writes = {
        {"历史记录未保存：", store.record(analysisOf("b", 0, 5, secondsAfterEpoch(200))).failure},
        {"历史记录未改动：", store.watch(ids).failure},
        {"历史记录未改动：", store.deleteVideos(ids).failure},
    };
    for (const auto& [prefix, failure] : writes) {
        ASSERT_TRUE(failure.has_value()) << prefix;
        EXPECT_EQ(failure->kind, GetParam().kind) << failure->reason;
        EXPECT_TRUE(startsWith(failure->reason, prefix)) << failure->reason;
        EXPECT_NE(failure->reason.find(GetParam().reasonPart), std::string::npos) << failure->reason;
        EXPECT_TRUE(oneLine(failure->reason));
    }

    const auto days = store.days("a");
    if (GetParam().readable) {
        EXPECT_TRUE(days.ok());
        EXPECT_EQ(days.value, storedDaysOf(analysis));
    } else {
        ASSERT_FALSE(days.ok());
        EXPECT_EQ(days.failure->kind, GetParam().kind);
        EXPECT_TRUE(startsWith(days.failure->reason, "历史记录无法读取：")) << days.failure->reason;
    }
    store = HistoryStore(std::nullopt);  // closed
    EXPECT_EQ(readFile(file()), before);
    EXPECT_FALSE(fs::exists(m_dir / kKeptName));
}

INSTANTIATE_TEST_SUITE_P(Stores, LeftAloneTest, ::testing::ValuesIn(kLeftAloneCases),
                         [](const ::testing::TestParamInfo<LeftAloneCase>& param) { return param.param.name; });

TEST_F(HistoryFailureTest, LeavesAnotherProgramsDatabaseAlone) {
    ASSERT_TRUE(test::sqliteShell(file(), "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')"));
    const std::string before = readFile(file());
    HistoryStore store(file());
    const auto recorded = store.record(analysisOf("a", 0, 1, secondsAfterEpoch(100)));
    ASSERT_FALSE(recorded.ok());
    EXPECT_EQ(recorded.failure->kind, FailureKind::ForeignFile);
    EXPECT_EQ(store.videos().failure->kind, FailureKind::ForeignFile);
    store = HistoryStore(std::nullopt);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(test::sqliteShell(file(), "SELECT text FROM notes"), "mine");
}

TEST_F(HistoryFailureTest, WithoutAFileEveryOperationSaysSo) {
    HistoryStore store(std::nullopt);
    const auto recorded = store.record(analysisOf("a", 0, 1, secondsAfterEpoch(100)));
    ASSERT_FALSE(recorded.ok());
    EXPECT_EQ(recorded.failure->kind, FailureKind::NoLocation);
    EXPECT_TRUE(startsWith(recorded.failure->reason, "历史记录未保存：")) << recorded.failure->reason;
    const auto videos = store.videos();
    ASSERT_FALSE(videos.ok());
    EXPECT_TRUE(startsWith(videos.failure->reason, "历史记录无法读取：")) << videos.failure->reason;
}

// Another program holding the write lock past the busy time-out: the write
// says so in one line and nothing is lost; once the lock is gone it records.
TEST_F(HistoryFailureTest, AWriterHeldPastTheBusyTimeOutFailsInOneLine) {
    HistoryStore store(file(), {.busyTimeout = std::chrono::milliseconds(300), .clock = std::nullopt});
    ASSERT_TRUE(store.record(analysisOf("a", 0, 5, secondsAfterEpoch(100))).ok());

    SqliteConnection other;
    SqliteError error;
    ASSERT_TRUE(other.open(file(), error)) << error.message;
    ASSERT_TRUE(other.execute("BEGIN IMMEDIATE", error)) << error.message;
    const auto start = std::chrono::steady_clock::now();
    const auto recorded = store.record(analysisOf("b", 0, 5, secondsAfterEpoch(200)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "waits first";
    ASSERT_FALSE(recorded.ok());
    EXPECT_EQ(recorded.failure->kind, FailureKind::Busy);
    EXPECT_EQ(recorded.failure->reason, "历史记录未保存：历史文件被另一个程序占用，等了 1 秒仍未轮到");
    EXPECT_EQ(store.dayCount("a").value, 5) << "reads go on while another program writes";

    ASSERT_TRUE(other.execute("COMMIT", error)) << error.message;
    EXPECT_TRUE(store.record(analysisOf("b", 0, 5, secondsAfterEpoch(200))).ok());
    EXPECT_EQ(store.dayCount("b").value, 5);
}

// A new, empty file whose write lock another program holds while the store
// reads it and turns it to WAL: SQLite refuses that at once instead of calling
// the busy handler, and the store waits for the lock as for any other write.
// (Two programs recording into a history neither had made met this.)
TEST_F(HistoryFailureTest, ANewFileLockedByAnotherProgramIsWaitedFor) {
    writeFile(file(), "");
    SqliteConnection other;
    SqliteError error;
    ASSERT_TRUE(other.open(file(), error)) << error.message;
    // The other program waits for readers as SQLite programs do: its commit
    // needs a moment without them, and the store reads while it waits.
    ASSERT_TRUE(other.execute("PRAGMA busy_timeout = 5000", error)) << error.message;
    ASSERT_TRUE(other.execute("BEGIN IMMEDIATE", error)) << error.message;
    bool committed = false;
    SqliteError commitError;
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        committed = other.execute("COMMIT", commitError);
    });
    HistoryStore store(file());
    const auto recorded = store.record(analysisOf("a", 0, 5, secondsAfterEpoch(100)));
    release.join();
    ASSERT_TRUE(committed) << commitError.message;
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    EXPECT_EQ(store.dayCount("a").value, 5);
    EXPECT_EQ(test::sqliteShell(file(), "PRAGMA journal_mode"), "wal");
}

// --- A folder that takes no writes, a full disk ---

// A new store in a read-only folder, and an existing one whose folder has
// become read-only: recording fails with one line, nothing crashes.
TEST_F(HistoryFailureTest, ReadOnlyFolderFailsInOneLine) {
    const fs::path fresh = m_dir / "fresh";
    const fs::path existing = m_dir / "existing";
    fs::create_directories(fresh);
    fs::create_directories(existing);
    const AnalysisRecord first = analysisOf("a", 0, 5, secondsAfterEpoch(100));
    ASSERT_TRUE(HistoryStore(existing / "history.sqlite3").record(first).ok());

    const test::ChildAnswer answer = test::runWithReadOnlyFolders({fresh, existing}, [&] {
        std::string lines;
        for (const fs::path& folder : {fresh, existing}) {
            HistoryStore store(folder / "history.sqlite3");
            lines += outcomeText(store.record(analysisOf("b", 0, 5, secondsAfterEpoch(200)))) + "\n";
        }
        return lines;
    });
    if (answer.status == 77) {
        GTEST_SKIP() << answer.output;
    }
    ASSERT_EQ(answer.status, 0) << answer.output;
    const std::string expected =
        "ReadOnly|历史记录未保存：无法建立文件 " + (fresh / "history.sqlite3").string() + "（Read-only file system）\n";
    EXPECT_TRUE(startsWith(answer.output, ::geteuid() == 0 ? expected : "ReadOnly|历史记录未保存：无法建立文件"))
        << answer.output;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = answer.output.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << answer.output;
    const std::string existingLine = "\nReadOnly|历史记录未保存：" + existing.string() + " 不能写入";
    EXPECT_NE(answer.output.find(existingLine), std::string::npos) << answer.output;

    // The existing store is as it was, and takes writes again once it can.
    HistoryStore store(existing / "history.sqlite3");
    EXPECT_EQ(store.days("a").value, storedDaysOf(first));
    EXPECT_TRUE(store.days("b").value.empty());
    EXPECT_TRUE(store.record(analysisOf("b", 0, 5, secondsAfterEpoch(200))).ok());
}

// On a small tmpfs filled up: recording fails with one line and leaves the
// store sound; once there is room again it records.
TEST_F(HistoryFailureTest, FullDiskFailsInOneLineAndRecovers) {
    const fs::path disk = m_dir / "disk";
    fs::create_directories(disk);
    const test::ChildAnswer answer = test::runWithPrivateMounts([&] {
        if (std::string failed = test::mountSmallTmpfs(disk, "256k"); !failed.empty()) {
            return failed;
        }
        const fs::path file = disk / "history.sqlite3";
        HistoryStore store(file);
        std::string lines = "first " + outcomeText(store.record(analysisOf("a", 0, 30, secondsAfterEpoch(100))));
        {
            // Fill the disk to the last block.
            const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            while (::write(fd, block.data(), 1) > 0) {
            }
            ::close(fd);
        }
        for (int i = 0; i < 2; ++i) {
            lines += "\nfull " + outcomeText(store.record(analysisOf("b", 0, 30, secondsAfterEpoch(200))));
        }
        lines += "\ncheck " + store.integrityCheck().value;
        fs::remove(disk / "filler");
        lines += "\nfreed " + outcomeText(store.record(analysisOf("b", 0, 30, secondsAfterEpoch(300))));
        lines +=
            "\ndays " + std::to_string(store.dayCount("a").value) + " " + std::to_string(store.dayCount("b").value);
        lines += "\nshell " + test::sqliteShell(file, "PRAGMA integrity_check").value_or("(did not run)");
        return lines;
    });
    if (answer.status == 77) {
        GTEST_SKIP() << answer.output;
    }
    ASSERT_EQ(answer.status, 0) << answer.output;
    const std::string full =
        "full DiskFull|历史记录未保存：磁盘空间不足（" + (disk / "history.sqlite3").string() + "）";
    EXPECT_EQ(answer.output, "first ok\n" + full + "\n" + full + "\ncheck ok\nfreed ok\ndays 30 30\nshell ok");
}

}  // namespace
}  // namespace trevolan::history
