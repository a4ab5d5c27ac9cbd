#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trevolan::test {

// A program started on the test's X display (with_xvfb.sh), driven the way a
// user would through xdotool. The process is killed and reaped when this
// object goes, if it still runs.
class DesktopProgram {
public:
    // Starts argv[0] with the given arguments; `environment` adds to or
    // replaces variables of this process's environment. Output goes to `log`.
    DesktopProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& log);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    int pid() const { return m_pid; }

    // The id of a visible window of the program whose title begins with
    // `titlePrefix`; nothing when none came in time or the program ended.
    std::optional<std::string> waitForWindow(const std::string& titlePrefix,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The titles of the program's visible windows now.
    std::vector<std::string> windowTitles() const;

    // The exit status (as waitpid gives it) once the program has ended;
    // nothing when it still runs after `timeout`.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    int m_pid = -1;
    std::optional<int> m_status;
};

// Focuses a window and presses Return in it, as a user closing a message box.
bool pressReturn(const std::string& windowId);

}  // namespace trevolan::test
