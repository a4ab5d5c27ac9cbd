#include "platform/file_placement.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "tests/support/scoped_umask.h"
#include "tests/support/temp_dir.h"

namespace trevolan::platform {
namespace {

using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

TEST(ReplaceFileTest, SwapsInTheNewFileAndKeepsItsMode) {
    TempDir dir;
    const auto target = dir / "out.csv";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const trevolan::test::ScopedUmask everything(0);  // a mode left to the umask would show
    const FileResult written = replaceFile(target, "new");
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ReplaceFileTest, AFailureLeavesWhatWasThere) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    const auto target = dir / "taken";
    std::filesystem::create_directory(target);
    writeFile(target / "kept", "x");
    const FileResult written = replaceFile(target, "new");
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(written.message().empty());
    EXPECT_EQ(written.message(), std::string("cannot replace the file: ") + std::strerror(EISDIR));
    EXPECT_EQ(readFile(target / "kept"), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";

    const FileResult missing = replaceFile(dir / "no-such-folder" / "out.csv", "new");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), std::string("cannot create a file in the folder: ") + std::strerror(ENOENT));
}

TEST(WriteNewFileTest, WritesAFreeNameAndLeavesATakenOne) {
    TempDir dir;
    const auto file = dir / "update";
    const trevolan::test::ScopedUmask everything(0);  // a mode left to the umask would show
    ASSERT_TRUE(writeNewFile(file, "first", 0750).ok());
    EXPECT_EQ(readFile(file), "first");
    struct stat info {};
    ::stat(file.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0750U);

    const FileResult again = writeNewFile(file, "second", 0755);
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_EQ(readFile(file), "first");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(writeNewFile(dir / "dangling", "x", 0644).error, EEXIST);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_EQ(writeNewFile(dir / "no-such-folder" / "update", "x", 0644).error, ENOENT);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "a temporary file was left";
}

// How a name can appear in a folder while writeNewFile writes.
enum class Appears { AsFile, AsLinkToAnotherFile };

// Runs writeNewFile(target, bytes) in a child process stopped at each of its
// system calls; as soon as a temporary file beside the target holds all the
// bytes (the write is done, the name not yet taken), the name appears from
// outside. The child's exit status is the error number the call reported.
struct RaceOutcome {
    bool ptraceRefused = false;
    bool nameAppeared = false;
    int error = -1;
};

RaceOutcome writeWhileANameAppears(const std::filesystem::path& target, std::string_view bytes, Appears appears,
                                   const std::filesystem::path& other) {
    constexpr int kNoPtrace = 77;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(kNoPtrace);
        }
        ::raise(SIGSTOP);
        ::_exit(writeNewFile(target, bytes, 0644).error);
    }
    RaceOutcome outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        outcome.ptraceRefused = WEXITSTATUS(status) == kNoPtrace;
        return outcome;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_EXITKILL | PTRACE_O_TRACESYSGOOD);
    const auto temporaryIsComplete = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
            std::error_code error;
            if (entry.path() != target && entry.is_regular_file(error) && entry.file_size(error) == bytes.size()) {
                return true;
            }
        }
        return false;
    };
    while (::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) == 0 && ::waitpid(pid, &status, 0) == pid &&
           !WIFEXITED(status) && !WIFSIGNALED(status)) {
        if (!outcome.nameAppeared && temporaryIsComplete()) {
            if (appears == Appears::AsFile) {
                writeFile(target, "theirs");
            } else {
                std::filesystem::create_symlink(other, target);
            }
            outcome.nameAppeared = true;
        }
    }
    outcome.error = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

TEST(WriteNewFileTest, NeverReplacesANameThatAppearedWhileItWrote) {
    const std::string bytes = "[Desktop Entry]\nName=ours\n";
    struct Case {
        const char* what;
        Appears appears;
    };
    for (const Case c : {Case{"a file", Appears::AsFile}, Case{"a symbolic link", Appears::AsLinkToAnotherFile}}) {
        TempDir dir;
        std::filesystem::create_directory(dir / "folder");
        const auto target = dir / "folder" / "Trevolan.desktop";
        const auto other = dir / "other";
        writeFile(other, "other");
        const RaceOutcome outcome = writeWhileANameAppears(target, bytes, c.appears, other);
        if (outcome.ptraceRefused) {
            GTEST_SKIP() << "the system does not let a test trace its own child";
        }
        ASSERT_TRUE(outcome.nameAppeared) << c.what << ": no temporary file ever held the bytes";
        EXPECT_NE(outcome.error, 0) << c.what << ": reported success";
        EXPECT_EQ(outcome.error, EEXIST) << c.what;
        if (c.appears == Appears::AsFile) {
            EXPECT_EQ(readFile(target), "theirs");
        } else {
            std::error_code error;
            EXPECT_EQ(std::filesystem::read_symlink(target, error), other) << c.what;
        }
        EXPECT_EQ(readFile(other), "other") << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "folder"), {}), 1)
            << c.what << ": a temporary file was left";
    }
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0U;
}

TEST(RenameWithoutReplacingTest, MovesToAFreeNameAndNeverOverATakenOne) {
    TempDir dir;
    const auto from = dir / "history.sqlite3";
    const auto free = dir / "history.sqlite3.broken";
    writeFile(from, "damaged");
    const FileResult moved = renameWithoutReplacing(from, free);
    ASSERT_TRUE(moved.ok()) << moved.message();
    EXPECT_FALSE(entryExists(from));
    EXPECT_EQ(readFile(free), "damaged");

    // Every kind of entry holds its name: a file, a folder, a dangling link.
    struct Taken {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    };
    const std::vector<Taken> takenBy = {
        {"a file", [](const std::filesystem::path& p) { writeFile(p, "theirs"); }},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"a dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("nowhere", p); }},
    };
    for (const Taken& taken : takenBy) {
        const auto source = dir / "source";
        const auto target = dir / (std::string("taken by ") + taken.what);
        writeFile(source, "ours");
        taken.make(target);
        const FileResult refused = renameWithoutReplacing(source, target);
        EXPECT_EQ(refused.error, EEXIST) << taken.what;
        EXPECT_EQ(refused.message(), std::string("the name is taken: ") + std::strerror(EEXIST)) << taken.what;
        EXPECT_EQ(readFile(source), "ours") << taken.what;
        EXPECT_TRUE(entryExists(target)) << taken.what;
    }
    EXPECT_EQ(readFile(dir / "taken by a file"), "theirs");

    const FileResult missing = renameWithoutReplacing(dir / "no such file", dir / "anything");
    EXPECT_EQ(missing.message(), std::string("cannot rename the file: ") + std::strerror(ENOENT));
    EXPECT_FALSE(entryExists(dir / "anything"));
}

TEST(MakeFoldersTest, MakesTheMissingChainAndLeavesWhatExists) {
    TempDir dir;
    std::filesystem::create_directory(dir / "kept");
    ::chmod((dir / "kept").c_str(), 0755);
    const auto deepest = dir / "kept" / "a" / "b" / "c";
    const FoldersMade made = makeFolders(deepest, 0700);
    ASSERT_TRUE(made.result.ok()) << made.result.message();
    EXPECT_TRUE(made.failed.empty());
    EXPECT_EQ(modeOf(dir / "kept"), 0755U);
    for (const auto& folder : {dir / "kept" / "a", dir / "kept" / "a" / "b", deepest}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_EQ(modeOf(folder), 0700U) << folder;
    }
    EXPECT_TRUE(makeFolders(deepest, 0700).result.ok()) << "a chain that exists";

    // A file where a folder should be: the first folder that cannot be made is named.
    writeFile(dir / "file", "x");
    const FoldersMade blocked = makeFolders(dir / "file" / "inner" / "more", 0700);
    EXPECT_EQ(blocked.result.error, ENOTDIR);
    EXPECT_EQ(blocked.result.message(), std::string("cannot make the folder: ") + std::strerror(ENOTDIR));
    EXPECT_EQ(blocked.failed, dir / "file" / "inner");
    EXPECT_EQ(readFile(dir / "file"), "x");
}

TEST(MakeFileIfMissingTest, MakesAnEmptyFileOnceAndLeavesAnExistingEntry) {
    TempDir dir;
    const auto file = dir / "history.sqlite3";
    ASSERT_TRUE(makeFileIfMissing(file, 0600).ok());
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(modeOf(file), 0600U);

    writeFile(file, "kept");
    ::chmod(file.c_str(), 0640);
    EXPECT_TRUE(makeFileIfMissing(file, 0600).ok());
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_EQ(modeOf(file), 0640U);

    const FileResult missing = makeFileIfMissing(dir / "no such folder" / "file", 0600);
    EXPECT_EQ(missing.message(), std::string("cannot create the file: ") + std::strerror(ENOENT));
}

TEST(RemoveTempFilesTest, RemovesWhatTempFileLeavesAndNothingElse) {
    TempDir dir;
    // The file of a TempFile whose process was killed: still there, as then.
    TempFile left(dir.path(), "Trevolan");
    ASSERT_TRUE(left.created().ok()) << left.created().message();
    const std::string leftName = left.path().filename().string();
    writeFile(dir / ".Trevolan.Ab12Z9", "another left by an earlier run");
    const struct {
        const char* name;
        const char* what;
    } kept[] = {
        {"Trevolan", "the file itself"},
        {".Trevolan.minisig", "the signature the updater keeps beside it"},
        {".Trevolan.abc12", "five characters"},
        {".Trevolan.ab-123", "a character mkostemp never writes"},
        {"Trevolan.abc123", "no leading dot"},
        {".Other.abc123", "another file's"},
        {"..Trevolan.abc123", "a longer stem"},
    };
    for (const auto& entry : kept) {
        writeFile(dir / entry.name, entry.what);
    }
    std::filesystem::create_directory(dir / ".Trevolan.Folder");

    EXPECT_EQ(removeTempFiles(dir.path(), "Trevolan"), 2U);
    EXPECT_FALSE(entryExists(dir / leftName)) << leftName;
    EXPECT_FALSE(entryExists(dir / ".Trevolan.Ab12Z9"));
    for (const auto& entry : kept) {
        EXPECT_EQ(readFile(dir / entry.name), entry.what) << entry.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / ".Trevolan.Folder"));
}

}  // namespace
}  // namespace trevolan::platform
