#include "platform/file_placement.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string_view>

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

}  // namespace
}  // namespace trevolan::platform
