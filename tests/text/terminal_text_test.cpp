#include "text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/display_width.h"

namespace trevolan::text {
namespace {

struct TerminalCase {
    const char* what;
    std::string text;
    std::string shown;
};

// Every sequence a terminal would act on shows as text; what it may print stays.
TEST(TerminalTextTest, ControlsAreShownEscaped) {
    const std::vector<TerminalCase> cases = {
        {"clipboard write", "a\x1b]52;c;ZXZpbA==\x07z", "a\\x1b]52;c;ZXZpbA==\\x07z"},
        {"window title", "\x1b]0;pwned\x1b\\", "\\x1b]0;pwned\\x1b\\"},
        {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"NUL, CR, LF, BS", std::string("a\0b\rc\nd\be", 9), "a\\x00b\\x0dc\\x0ad\\x08e"},
        {"tab stays", "a\tb", "a\tb"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 CSI as a character", "a\xc2\x9b" "2J", "a\\u009b2J"},
        {"C1 NEL", "\xc2\x85", "\\u0085"},
        {"C1 PAD, the first", "\xc2\x80", "\\u0080"},
        {"C1 APC, the last", "\xc2\x9f" "_", "\\u009f_"},
        {"the first character past C1 stays", "\xc2\xa0", "\xc2\xa0"},
        {"bidi override", "abc\xe2\x80\xae" "fdp.exe", "abc\\u202efdp.exe"},
        {"bidi embeddings and isolates", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x81\xa6\xe2\x81\xa9",
         "\\u202a\\u202b\\u202c\\u2066\\u2069"},
        {"a lone C1 byte is no UTF-8", "a\x9b" "2J", "a\\x9b2J"},
        {"a cut sequence", "\xe6\x98", "\\xe6\\x98"},
        {"Chinese, emoji and U+FFFD stay", "春节 😀 \xef\xbf\xbd", "春节 😀 \xef\xbf\xbd"},
        {"nothing", "", ""},
    };
    for (const TerminalCase& c : cases) {
        EXPECT_EQ(terminalText(c.text), c.shown) << c.what;
    }
}

// Line by line: the line ends stay, everything else is escaped in each line.
TEST(TerminalTextTest, LinesKeepTheirEnds) {
    const std::vector<TerminalCase> cases = {
        {"CSV records", "\xef\xbb\xbfid,title\r\n1,\x1b]52;c;ZXZpbA==\x07\r\n",
         "\xef\xbb\xbfid,title\r\n1,\\x1b]52;c;ZXZpbA==\\x07\r\n"},
        {"JSON lines",
         "[\n{\"title\":\"abc\xe2\x80\xae"
         "fdp\"}\n]\n",
         "[\n{\"title\":\"abc\\u202efdp\"}\n]\n"},
        {"a carriage return inside a line", "safe\rspoofed\n", "safe\\x0dspoofed\n"},
        {"a carriage return at the very end", "a\r", "a\\x0d"},
        {"no line end at the end", "a\nb\x1b", "a\nb\\x1b"},
        {"empty lines", "\n\r\n\n", "\n\r\n\n"},
        {"already escaped text stays as it is", "a\\x1b\n", "a\\x1b\n"},
        {"nothing", "", ""},
    };
    for (const TerminalCase& c : cases) {
        EXPECT_EQ(terminalLines(c.text), c.shown) << c.what;
    }
}

TEST(TerminalTextTest, CutToAWidthWithEscapesCounted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"short", "short"},
        {"exactly10!", "exactly10!"},
        {"eleven char", "eleven ch…"},
        {"春节快乐春节快乐春节", "春节快乐…"},  // 20 columns: four wide characters and the "…" fit in 10
        {"ab\x1b[2Jcdefgh", "ab\\x1b[2J…"},
        {"abcdefgh\x1b", "abcdefgh\\…"},  // a cut escape is still plain text
    };
    for (const auto& [text, shown] : cases) {
        const std::string cut = terminalText(text, 10);
        EXPECT_EQ(cut, shown) << text;
        EXPECT_LE(displayWidth(cut), 10) << text;
    }
}

TEST(TerminalTextTest, AHugeTextIsCutWithoutReadingItAll) {
    const std::string title(5'000'000, 'x');
    EXPECT_EQ(terminalText(title, 40), std::string(39, 'x') + "…");
}

}  // namespace
}  // namespace trevolan::text
