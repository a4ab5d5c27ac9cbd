// The JSON string literal of the webhook's body and the UTF-8 repair of every
// text sent, beside Python's answer for the same bytes; the markup escape of
// notification bodies, the cuts of what a message carries, and how many
// entries fit into one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notify/message_text.h"
#include "tests/notify/python_json.h"

namespace trevolan::notify {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    // Our literal, where its exact form matters; empty: only Python's reading is compared.
    std::string literal;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageText : public testing::TestWithParam<TextCase> {};

// Python reads our literal back as the text, repaired where it is no UTF-8
// exactly as Python repairs it; and validUtf8 repairs it the same way.
TEST_P(MessageText, PythonReadsTheLiteralAsTheText) {
    const TextCase& c = GetParam();
    const std::string literal = jsonString(c.input);
    if (!c.literal.empty()) {
        EXPECT_EQ(literal, c.literal);
    }
    const std::string repaired = test::pythonUtf8Replace(c.input);
    EXPECT_EQ(test::pythonJsonString(literal), repaired) << literal;
    EXPECT_EQ(validUtf8(c.input), repaired);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageText,
    testing::Values(TextCase{"Empty", "", R"("")"},
                    TextCase{"Chinese", "《春天》播放突破 100万 🎉", "\"《春天》播放突破 100万 🎉\""},
                    TextCase{"QuoteAndBackslash", R"(a"b\c\"d)", R"("a\"b\\c\\\"d")"},
                    TextCase{"LineBreaksAndTab", "一\n二\r\n三\t四", R"("一\n二\r\n三\t四")"},
                    TextCase{"OtherControls", std::string("\x01\x08\x0c\x1b\x1f", 5),
                             R"("\u0001\u0008\u000c\u001b\u001f")"},
                    TextCase{"DeleteAndLineSeparator", "\x7f\u2028\u2029", ""},
                    TextCase{"StrayBytes", "a\xff" "b\x80" "c", ""},
                    TextCase{"CutOffCharacter", "播\xe6\x94", ""},
                    TextCase{"EncodedSurrogate", "x\xed\xa0\x80y", ""},
                    TextCase{"OverlongSlash", "\xc0\xaf", ""},
                    TextCase{"PastU10FFFF", "\xf4\x90\x80\x80", ""}),
    [](const auto& param) { return std::string(param.param.name); });

// What each text helper makes of the same inputs: the markup escape, a text
// cut to characters or bytes, and a text on one line.
TEST(MessageText, EscapesAndCuts) {
    const struct {
        std::string input;
        std::string escaped;         // markupEscaped
        std::string fiveCharacters;  // cutToCharacters(…, 5)
        std::string sevenBytes;      // cutToBytes(…, 7)
        std::string line;            // oneLine(…, 8)
    } cases[] = {
        {"", "", "", "", ""},
        {"abcde", "abcde", "abcde", "abcde", "abcde"},
        {"abcdef", "abcdef", "abcd…", "abcdef", "abcdef"},
        // Three bytes a character: seven bytes hold one and the "…".
        {"春天里的雨", "春天里的雨", "春天里的雨", "春…", "春天里的雨"},
        {"春天里的第一场雨", "春天里的第一场雨", "春天里的…", "春…", "春天里的第一场雨"},
        {R"(<a href="https://evil.example/">CLICK</a>)", R"(&lt;a href="https://evil.example/"&gt;CLICK&lt;/a&gt;)",
         "<a h…", "<a h…", "<a href…"},
        {"Tom &amp; Jerry", "Tom &amp;amp; Jerry", "Tom …", "Tom …", "Tom &am…"},
        {"一\n二\r三\t四\x1b五", "一\n二\r三\t四\x1b五", "一\n二\r…", "一\n…", "一 二 三 四…"},
        {"\u2028段\u2029\x7f\u0085", "\u2028段\u2029\x7f\u0085", "\u2028段\u2029\x7f\u0085", "\u2028…", " 段   "},
        // A character cut off at the end is one U+FFFD, as validUtf8 reads it.
        {"ab\xe6\x94", "ab\uFFFD", "ab\uFFFD", "ab\uFFFD", "ab\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markupEscaped(c.input), c.escaped) << c.input;
        EXPECT_EQ(cutToCharacters(c.input, 5), c.fiveCharacters) << c.input;
        EXPECT_EQ(cutToBytes(c.input, 7), c.sevenBytes) << c.input;
        EXPECT_EQ(oneLine(c.input, 8), c.line) << c.input;
    }
}

std::size_t bytesOf(std::string_view text) {
    return text.size();
}

// How many entries go into a message: all that fit; otherwise as many as fit
// with the overflow line after them, never past the count or the size.
TEST(MessageText, EntriesThatFit) {
    const std::vector<text::Text> fourOfTen(4, "0123456789");
    const std::vector<text::Text> chinese(3, "春天里的雨");  // 5 characters, 15 bytes
    const struct {
        const char* name;
        std::vector<text::Text> entries;
        MessageLimits limits;
        std::string overflow;
        std::size_t fit;
    } cases[] = {
        {"none", {}, {.entries = 5, .size = 0}, "+more", 0},
        // 4 × 10 characters and 3 line breaks.
        {"all fit exactly", fourOfTen, {.entries = 4, .size = 43}, "+more", 4},
        {"all but one character: room for the overflow line too", fourOfTen, {.entries = 4, .size = 42}, "+more", 3},
        {"the count stops them", fourOfTen, {.entries = 3, .size = 1000}, "+more", 3},
        // Two entries, a line break and the overflow line: 10 + 1 + 10 + 1 + 5.
        {"room for the overflow line exactly", fourOfTen, {.entries = 4, .size = 27}, "+more", 2},
        {"one short of it", fourOfTen, {.entries = 4, .size = 26}, "+more", 1},
        {"not even one", fourOfTen, {.entries = 4, .size = 15}, "+more", 0},
        {"characters", chinese, {.entries = 3, .size = 17}, "+more", 3},
        {"bytes", chinese, {.entries = 3, .size = 46, .measure = bytesOf}, "+more", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entriesThatFit(c.entries, c.limits, c.overflow), c.fit) << c.name;
    }
}

}  // namespace
}  // namespace trevolan::notify
