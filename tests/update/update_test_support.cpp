#include "tests/update/update_test_support.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/run_process.h"

extern char** environ;

namespace trevolan::update::test {

using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::writeFile;

MinisignKeys::MinisignKeys() {
    const auto pub = m_dir / "key.pub";
    const auto sec = m_dir / "key.sec";
    if (runProcess({"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()},
                   {.stdinFrom = "/dev/null", .stdoutTo = m_dir / "out"}) != 0) {
        throw std::runtime_error("minisign -G failed");
    }
    const std::string text = readFile(pub);
    // The second line is the key line.
    const std::size_t start = text.find('\n') + 1;
    m_publicKeyLine = text.substr(start, text.find('\n', start) - start);
}

std::string MinisignKeys::sign(const std::filesystem::path& file, bool legacy, const std::string& trustedComment) const {
    const auto signature = m_dir / "last.minisig";
    std::vector<std::string> argv = {"minisign", "-S", "-s", (m_dir / "key.sec").string(), "-x", signature.string(),
                                     "-t", trustedComment, "-m", file.string()};
    if (legacy) {
        argv.insert(argv.begin() + 2, "-l");
    }
    if (runProcess(argv, {.stdinFrom = "/dev/null", .stdoutTo = m_dir / "out"}) != 0) {
        throw std::runtime_error("minisign -S failed");
    }
    return readFile(signature);
}

void writeRecordingUpdater(const std::filesystem::path& directory) {
    const auto script = directory / "update";
    writeFile(script,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "printf '%s' \"$#\" > \"$d/updater-argc\"\n"
              "printf '%s' \"$1\" > \"$d/updater-args.part\"\n"
              "mv \"$d/updater-args.part\" \"$d/updater-args\"\n");
    ::chmod(script.c_str(), 0755);
}

std::optional<std::string> waitForFile(const std::filesystem::path& file, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::error_code error;
        if (std::filesystem::exists(file, error)) {
            return readFile(file);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

int startSleeper(const std::filesystem::path& directory, const std::string& name) {
    const auto program = directory / name;
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::skip_existing);
    ::chmod(program.c_str(), 0755);
    std::string path = program.string();
    std::string seconds = "60";
    char* argv[] = {path.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    return pid;
}

int waitForChild(int pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

std::string uniqueProgramName(const std::string& stem) {
    std::random_device random;
    return stem + std::to_string(::getpid()) + "x" + std::to_string(random() % 1000000);
}

}  // namespace trevolan::update::test
