#pragma once

#include <memory>
#include <ostream>
#include <string_view>

namespace trevolan::cli {

// Every line trevolan-cli writes for people shows control characters and
// bidirectional overrides escaped, as the tables show them
// (text::terminalText): a line may carry what others wrote (a reference, a
// title, a team member's name, a database server's message), and nothing of
// it may act on the terminal (set the clipboard or the window title, clear
// the screen, turn the line around) or break the line in two.

// "trevolan-cli: <line>" on the error stream.
void writeErrorLine(std::ostream& err, std::string_view line);
// A usage error: its line on the error stream, then kSeeHelp, so that the
// line stays in sight (the whole usage would scroll it away).
void writeUsageError(std::ostream& err, std::string_view line);
inline constexpr std::string_view kSeeHelp = "用法见 trevolan-cli --help";
// A line of a result on the standard output.
void writeLine(std::ostream& out, std::string_view line);

// Standard output on a terminal: everything written to stream() reaches the
// terminal line by line as text::terminalLines shows it, so that a CSV or
// JSON output, which keeps its texts' bytes in a file or a pipe, cannot act
// on the terminal either. Bytes of a character cut by a flush wait for the
// rest of it; what is held is written when this object goes.
class TerminalOutput {
public:
    explicit TerminalOutput(std::ostream& terminal);
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    std::ostream& stream() { return m_stream; }

private:
    class Buffer;
    std::unique_ptr<Buffer> m_buffer;
    std::ostream m_stream;
};

}  // namespace trevolan::cli
