#include "tests/support/desktop_session.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace trevolan::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// What an xdotool command prints; empty when it fails.
std::string xdotool(const std::vector<std::string>& arguments) {
    TempDir dir;
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (runProcess(argv, {.stdoutTo = dir / "out", .stderrTo = dir / "err"}) != 0) {
        return {};
    }
    return readFile(dir / "out");
}

}  // namespace

DesktopProgram::DesktopProgram(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& environment,
                               const std::filesystem::path& log) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        variables[text.substr(0, equals)] = equals == std::string::npos ? "" : text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) {
        variables[name] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) {
        envText.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) {
        argp.push_back(arg.data());
    }
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    m_pid = pid;
}

DesktopProgram::~DesktopProgram() {
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::vector<std::string> DesktopProgram::windowTitles() const {
    std::vector<std::string> titles;
    for (const std::string& id : linesOf(xdotool({"search", "--onlyvisible", "--pid", std::to_string(m_pid)}))) {
        const std::vector<std::string> name = linesOf(xdotool({"getwindowname", id}));
        titles.push_back(name.empty() ? std::string() : name.front());
    }
    return titles;
}

std::optional<std::string> DesktopProgram::waitForWindow(const std::string& titlePrefix,
                                                         std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string& id :
             linesOf(xdotool({"search", "--onlyvisible", "--pid", std::to_string(m_pid)}))) {
            const std::vector<std::string> name = linesOf(xdotool({"getwindowname", id}));
            if (!name.empty() && name.front().starts_with(titlePrefix)) {
                return id;
            }
        }
        if (waitForExit(std::chrono::milliseconds(0))) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::optional<int> DesktopProgram::waitForExit(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!m_status) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_status;
}

bool pressReturn(const std::string& windowId) {
    return runProcess({"xdotool", "windowfocus", "--sync", windowId, "key", "Return"}) == 0;
}

}  // namespace trevolan::test
