// The settings file's history line, on real files in a temporary folder.
#include "history/history_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

TEST(HoldsPasswordTest, FindsAPasswordInEitherForm) {
    struct Case {
        const char* connection;
        bool password;
    };
    const std::vector<Case> cases = {
        {"postgresql://team.example/trevolan", false},
        {"postgresql://ann@team.example:5433/trevolan?sslmode=require", false},
        {"postgresql://ann:secret@team.example/trevolan", true},
        {"postgres://ann:s%40cret@team.example/trevolan", true},
        {"postgresql://team.example/trevolan?password=secret", true},
        {"service=team", false},
        {"host=team.example dbname=trevolan user=ann", false},
        {"host=team.example password=secret", true},
        {"host=team.example password=''", false},
        {"host=team.example sslpassword=keypass", true},
        // A database name that is a connection string, as libpq expands it.
        {"dbname='postgresql://team:PW@/trevolan'", true},
        {"dbname='host=team.example password=PW'", true},
        {"dbname='postgresql://team@/trevolan'", false},
        // What libpq cannot read is never kept, whatever it holds.
        {"host=team.example password='unterminated", true},
        {"postgresql://[::1", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holdsPassword(c.connection), c.password) << c.connection;
    }
}

class HistoryChoiceTest : public ::testing::Test {
protected:
    TempDir m_dir;
    std::filesystem::path m_file = m_dir / "config" / "trevolan" / "settings.conf";
};

TEST_F(HistoryChoiceTest, NoFileOrNoLineMeansTheDefaultFile) {
    auto read = readHistoryChoice(m_file);
    ASSERT_TRUE(read.ok()) << read.failure->reason;
    EXPECT_FALSE(read.value.has_value());

    std::filesystem::create_directories(m_file.parent_path());
    writeFile(m_file, "# nothing chosen\n\nother = 1\n");
    read = readHistoryChoice(m_file);
    ASSERT_TRUE(read.ok()) << read.failure->reason;
    EXPECT_FALSE(read.value.has_value());
}

TEST_F(HistoryChoiceTest, ReadsAFileOrADatabase) {
    struct Case {
        const char* contents;
        StoreAddress address;
    };
    const std::vector<Case> cases = {
        {"history = /srv/team/history.sqlite3\n", std::filesystem::path("/srv/team/history.sqlite3")},
        {"  history=postgresql://team.example/trevolan  \r\n", PostgresAddress{"postgresql://team.example/trevolan"}},
        {"# the team's\nhistory = service=team\n", PostgresAddress{"service=team"}},
        // The last line of a name counts.
        {"history = /a.sqlite3\nhistory = /b.sqlite3\n", std::filesystem::path("/b.sqlite3")},
        // No newline at the end.
        {"history = host=db dbname=trevolan", PostgresAddress{"host=db dbname=trevolan"}},
    };
    std::filesystem::create_directories(m_file.parent_path());
    for (const Case& c : cases) {
        writeFile(m_file, c.contents);
        const auto read = readHistoryChoice(m_file);
        ASSERT_TRUE(read.ok()) << c.contents << ": " << read.failure->reason;
        EXPECT_EQ(read.value, c.address) << c.contents;
    }
}

TEST_F(HistoryChoiceTest, RefusesInOneLineNamingTheFile) {
    struct Case {
        const char* contents;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"history = relative/history.sqlite3\n", "绝对路径"},
        {"history =\n", "没有写明"},
        {"history = postgresql://ann:secret@team.example/trevolan\n", "含有密码"},
        {"history = host=db password=secret\n", "含有密码"},
        {"# fine\njust words\n", "第 2 行"},
        {"= value\n", "第 1 行"},
    };
    std::filesystem::create_directories(m_file.parent_path());
    for (const Case& c : cases) {
        writeFile(m_file, c.contents);
        const auto read = readHistoryChoice(m_file);
        ASSERT_FALSE(read.ok()) << c.contents;
        EXPECT_NE(read.failure->reason.find(m_file.string()), std::string::npos) << read.failure->reason;
        EXPECT_NE(read.failure->reason.find(c.says), std::string::npos) << read.failure->reason;
        EXPECT_EQ(read.failure->reason.find("secret"), std::string::npos) << read.failure->reason;
        EXPECT_EQ(read.failure->reason.find('\n'), std::string::npos) << read.failure->reason;
    }
}

TEST_F(HistoryChoiceTest, WritingMakesThePrivateFileAndKeepsOtherLines) {
    ASSERT_TRUE(writeHistoryChoice(m_file, Text("postgresql://team.example/trevolan")).ok());
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat(m_file.c_str(), &file), 0);
    ASSERT_EQ(::stat(m_file.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(readFile(m_file), "history = postgresql://team.example/trevolan\n");

    // A file the user wrote: the comments and other settings stay where they
    // are, the history line is replaced in place and its repeats go.
    writeFile(m_file, "# mine\nhistory = /old.sqlite3\nother = 1\nhistory = /older.sqlite3\n");
    ::chmod(m_file.c_str(), 0644);
    ASSERT_TRUE(writeHistoryChoice(m_file, Text("service=team")).ok());
    EXPECT_EQ(readFile(m_file), "# mine\nhistory = service=team\nother = 1\n");
    ASSERT_EQ(::stat(m_file.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);

    // Back to the default file.
    ASSERT_TRUE(writeHistoryChoice(m_file, std::nullopt).ok());
    EXPECT_EQ(readFile(m_file), "# mine\nother = 1\n");
    const auto read = readHistoryChoice(m_file);
    ASSERT_TRUE(read.ok());
    EXPECT_FALSE(read.value.has_value());
}

TEST_F(HistoryChoiceTest, WritingRefusesWhatReadingWouldAndLeavesTheFile) {
    std::filesystem::create_directories(m_file.parent_path());
    writeFile(m_file, "history = /kept.sqlite3\n");
    for (const char* history : {"postgresql://ann:secret@team.example/trevolan", "relative.sqlite3",
                                "/a\nhistory = /b", ""}) {
        const auto written = writeHistoryChoice(m_file, Text(history));
        EXPECT_FALSE(written.ok()) << history;
        EXPECT_EQ(readFile(m_file), "history = /kept.sqlite3\n") << history;
    }
}

TEST_F(HistoryChoiceTest, AFileThatCannotBeReadIsAFailureNotTheDefault) {
    std::filesystem::create_directories(m_file);  // a folder where the file should be
    const auto read = readHistoryChoice(m_file);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.failure->reason.find("无法读取"), std::string::npos) << read.failure->reason;
}

TEST_F(HistoryChoiceTest, ChoosesTheSettingThenTheDefaultFile) {
    const std::filesystem::path fallback = m_dir / "data" / "history.sqlite3";
    // No settings file, or no place for one: the default file.
    for (const auto& settings : {std::optional<std::filesystem::path>(m_file), std::optional<std::filesystem::path>()}) {
        const ChosenHistory chosen = chooseHistory(settings, fallback);
        EXPECT_EQ(chosen.address, StoreAddress(fallback));
        EXPECT_TRUE(chosen.defaultFile);
        EXPECT_FALSE(chosen.problem);
    }
    EXPECT_FALSE(chooseHistory(m_file, std::nullopt).address);

    ASSERT_TRUE(writeHistoryChoice(m_file, Text("service=team")).ok());
    ChosenHistory chosen = chooseHistory(m_file, fallback);
    EXPECT_EQ(chosen.address, StoreAddress(PostgresAddress{"service=team"}));
    EXPECT_FALSE(chosen.defaultFile);

    // A broken setting never falls back to the default file.
    writeFile(m_file, "history = postgresql://ann:secret@team.example/trevolan\n");
    chosen = chooseHistory(m_file, fallback);
    EXPECT_FALSE(chosen.address);
    ASSERT_TRUE(chosen.problem);
    EXPECT_NE(chosen.problem->reason.find("含有密码"), std::string::npos);
}

}  // namespace
}  // namespace trevolan::history
