#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace trevolan::cli::test {

// What a terminal made of a command's output, read back from tmux.
struct TerminalScreen {
    std::optional<int> status;  // the command's exit status; none when it did not end in time
    std::string text;           // the screen's lines, lines wrapped by the terminal joined
    std::string title;          // the pane's title, which OSC 0 and OSC 2 set
    std::string buffers;        // tmux's paste buffers, which OSC 52 fills
};

struct TerminalOptions {
    std::optional<int> columns;  // the terminal's width; default 200
};

// Runs one shell command line on a terminal of its own: a tmux server on a
// private socket, started for the command and ended after it, with
// set-clipboard on so that a clipboard write lands in its buffers. The
// command's standard output and error both go to the terminal, as in a
// terminal window. Needs tmux (scripts/debian-packages).
TerminalScreen runOnTerminal(const std::string& command, const TerminalOptions& options = {});

// `word` quoted for the shell: between single quotes, whatever bytes it holds.
std::string shellQuoted(std::string_view word);

}  // namespace trevolan::cli::test
