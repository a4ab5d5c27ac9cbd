#pragma once

#include <ostream>
#include <string_view>

#include "text/terminal_text.h"

namespace trevolan::cli {

// "[3/10] <what>" on one line of the error stream while many videos are
// worked through, shown only on a terminal and cleared at the end; `what`
// (a reference as it was given) is escaped as every line is (output_lines.h).
class Progress {
public:
    Progress(std::ostream& err, bool shown) : m_err(err), m_shown(shown) {}
    ~Progress() {
        if (m_shown) {
            m_err << "\r\x1b[K" << std::flush;
        }
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void show(std::size_t index, std::size_t count, std::string_view what) {
        if (m_shown) {
            m_err << "\r\x1b[K[" << index + 1 << "/" << count << "] " << text::terminalText(what) << std::flush;
        }
    }
    // Clears the line before something else is written to either stream: on
    // one terminal the standard output would go on where the line ends.
    void clear() {
        if (m_shown) {
            m_err << "\r\x1b[K" << std::flush;
        }
    }

private:
    std::ostream& m_err;
    bool m_shown;
};

}  // namespace trevolan::cli
