#include "cli/output_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace trevolan::cli {
namespace {

// What reaches a terminal through TerminalOutput when the output comes in
// pieces, each flushed as FiguresOutput flushes a video's records: escaped
// as terminalLines escapes it whole, however the pieces cut it.
TEST(TerminalOutputTest, PiecesReachTheTerminalEscapedWhereverTheyAreCut) {
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        std::string shown;
    } cases[] = {
        {"CSV records, one a piece",
         {"id,title\r\n", "1,\x1b]52;c;ZXZpbA==\x07\r\n"},
         "id,title\r\n1,\\x1b]52;c;ZXZpbA==\\x07\r\n"},
        {"a record cut before its line feed", {"1,a\r", "\n2,b\r\n"}, "1,a\r\n2,b\r\n"},
        {"U+202E cut after its first byte",
         {"[\"abc\xe2",
          "\x80\xae"
          "fdp\"]\n"},
         "[\"abc\\u202efdp\"]\n"},
        {"a Chinese character cut in two", {"春\xe8", "\x8a\x82\n"}, "春节\n"},
        {"an escape cut from its sequence", {"a\x1b", "[2J\n"}, "a\\x1b[2J\n"},
        {"a line without its end, written at the end", {"}", ",\n{", "}"}, "},\n{}"},
        {"a character cut at the very end", {"ab\xe6\x98"}, "ab\\xe6\\x98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream terminal;
        {
            TerminalOutput output(terminal);
            for (const std::string& piece : c.pieces) {
                output.stream() << piece << std::flush;
            }
        }
        EXPECT_EQ(terminal.str(), c.shown);
    }
}

}  // namespace
}  // namespace trevolan::cli
