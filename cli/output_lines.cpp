#include "cli/output_lines.h"

#include <algorithm>
#include <streambuf>
#include <string>

#include "text/terminal_text.h"
#include "text/utf8.h"

namespace trevolan::cli {

void writeErrorLine(std::ostream& err, std::string_view line) {
    err << "trevolan-cli: " << text::terminalText(line) << "\n";
}

void writeUsageError(std::ostream& err, std::string_view line) {
    writeErrorLine(err, line);
    err << kSeeHelp << "\n";
}

void writeLine(std::ostream& out, std::string_view line) {
    out << text::terminalText(line) << "\n";
}

namespace {

// The bytes at the end of `text` that wait for what follows them: those that
// begin a UTF-8 character without the rest of it, or a carriage return that
// may end a line with the line feed after it. A flush may come between them.
std::size_t bytesToHold(std::string_view text) {
    if (text.ends_with('\r')) {
        return 1;
    }
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
        const char c = text[text.size() - back];
        if (text::isContinuationByte(c)) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

// Holds what is written until a line is complete (or a flush comes), then
// writes it escaped to the terminal's own buffer.
class TerminalOutput::Buffer : public std::streambuf {
public:
    explicit Buffer(std::streambuf* terminal) : m_terminal(terminal) {}

    // Writes everything held, a cut character too.
    void finish() {
        pass(m_held.size());
        m_terminal->pubsync();
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        m_held.append(bytes, static_cast<std::size_t>(count));
        const std::size_t lineEnd = m_held.rfind('\n');
        if (lineEnd != std::string::npos) {
            pass(lineEnd + 1);
        }
        return count;
    }

    int sync() override {
        pass(m_held.size() - bytesToHold(m_held));
        return m_terminal->pubsync();
    }

private:
    // Writes the first `count` bytes held, escaped.
    void pass(std::size_t count) {
        const std::string shown = text::terminalLines(std::string_view(m_held).substr(0, count));
        m_terminal->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
        m_held.erase(0, count);
    }

    std::streambuf* m_terminal;
    std::string m_held;
};

TerminalOutput::TerminalOutput(std::ostream& terminal)
    : m_buffer(std::make_unique<Buffer>(terminal.rdbuf())), m_stream(m_buffer.get()) {}

TerminalOutput::~TerminalOutput() {
    m_buffer->finish();
}

}  // namespace trevolan::cli
