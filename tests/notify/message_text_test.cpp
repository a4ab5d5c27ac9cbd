// The JSON string literal of the webhook's body and the UTF-8 repair of every
// text sent, beside Python's answer for the same bytes.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace trevolan::notify
