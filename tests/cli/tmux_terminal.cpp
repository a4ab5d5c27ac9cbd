#include "tests/cli/tmux_terminal.h"

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/run_process.h"

namespace trevolan::cli::test {

using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

TerminalScreen runOnTerminal(const std::string& command, const TerminalOptions& options) {
    const TempDir dir;
    const std::string socket = (dir / "tmux").string();
    writeFile(dir / "tmux.conf", "set -g set-clipboard on\n");
    const auto tmux = [&](std::vector<std::string> args, const std::string& output) {
        args.insert(args.begin(), {"tmux", "-S", socket, "-f", (dir / "tmux.conf").string()});
        return runProcess(args, {.stdoutTo = dir / output, .stderrTo = dir / "tmux.err"});
    };
    // Once the command has ended its status is kept and a last line printed.
    // The terminal reads what the command wrote in order: once that line is
    // on the screen, all of the command's output has been acted on. The
    // shell then stays, so that the screen stays until it has been read.
    const std::string status = (dir / "status").string();
    const std::string ended = "[the command has ended]";
    TerminalScreen screen;
    if (tmux({"new-session", "-d", "-x", std::to_string(options.columns.value_or(200)), "-y", "50",
              command + "\necho $? > " + shellQuoted(status) + "\necho " + shellQuoted(ended) + "\nsleep 600"},
             "started") != 0) {
        screen.text = "tmux did not start: " + readFile(dir / "tmux.err");
        return screen;
    }
    // The commands' own time-outs end them well before this bound.
    for (int tries = 0; tries < 1200 && screen.text.find(ended) == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tmux({"capture-pane", "-p", "-J"}, "screen");
        screen.text = readFile(dir / "screen");
    }
    if (screen.text.find(ended) != std::string::npos) {
        screen.status = std::stoi(readFile(status));
    }
    tmux({"display-message", "-p", "#{pane_title}"}, "title");
    tmux({"list-buffers"}, "buffers");
    tmux({"kill-server"}, "killed");
    screen.title = readFile(dir / "title");
    screen.buffers = readFile(dir / "buffers");
    return screen;
}

std::string shellQuoted(std::string_view word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace trevolan::cli::test
