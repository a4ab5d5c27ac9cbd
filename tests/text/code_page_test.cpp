#include "text/code_page.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::text {
namespace {

ByteBlock bytes(std::string_view s) {
    return ByteBlock(s.begin(), s.end());
}

const Text kSoftwareUtf8 = "\xE8\xBD\xAF\xE4\xBB\xB6";  // 软件
const Text kSoftwareGbk = "\xC8\xED\xBC\xFE";

TEST(CodePageTest, GbkByteExamples) {
    EXPECT_EQ(utf8ToGbk(kSoftwareUtf8), kSoftwareGbk);
    EXPECT_EQ(gbkToUtf8(kSoftwareGbk), kSoftwareUtf8);
    EXPECT_EQ(utf8ToGbk("plain ASCII 123"), "plain ASCII 123");
    EXPECT_EQ(utf8ToGbk(""), "");
    EXPECT_EQ(gbkToUtf8(""), "");
}

TEST(CodePageTest, Utf16BlockCarriesTerminatingZeroUnit) {
    EXPECT_EQ(codePageToUtf16("AB", kCodePageUtf8, true), bytes(std::string_view("A\0B\0\0\0", 6)));
    EXPECT_EQ(codePageToUtf16("", kCodePageUtf8, true), bytes(std::string_view("\0\0", 2)));
    // useCodePage false reads the text as UTF-8 whatever the code page says.
    EXPECT_EQ(codePageToUtf16(kSoftwareUtf8, kCodePageGbk, false), bytes(std::string_view("\x6F\x8F\xF6\x4E\0\0", 6)));
    // The text ends at its first zero byte.
    EXPECT_EQ(codePageToUtf16(Text("A\0B", 3), kCodePageUtf8, true), bytes(std::string_view("A\0\0\0", 4)));
}

TEST(CodePageTest, Utf16ReaderStopsAtFirstZeroUnit) {
    EXPECT_EQ(utf16ToCodePage(bytes(std::string_view("A\0\0\0B\0", 6)), kCodePageUtf8, true), "A");
    // useCodePage false writes the local code page, UTF-8 here.
    EXPECT_EQ(utf16ToCodePage(bytes(std::string_view("\x6F\x8F\xF6\x4E", 4)), kCodePageGbk, false), kSoftwareUtf8);
}

TEST(CodePageTest, UnmappableCharactersBecomeQuestionMarks) {
    // An emoji (one character, two units) and a Hangul syllable are not in GBK.
    EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b\xEA\xB0\x80"
                        "c"),
              "a?b?c");
    // Valid UTF-8 text passes unchanged to UTF-8, emoji included.
    EXPECT_EQ(localToUtf8("x\xF0\x9F\x98\x80y"), "x\xF0\x9F\x98\x80y");
}

TEST(CodePageTest, InvalidInputIsReplacedNeverFatal) {
    const Text replacement = "\xEF\xBF\xBD";
    struct Case {
        Text input;
        Text expected;
    };
    const Case cases[] = {
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"a\xC3", "a" + replacement},                                      // cut off at the end
        {"\xED\xA0\x80x", replacement + replacement + replacement + "x"},  // encoded surrogate
        {"\xC0\xAF", replacement + replacement},                           // overlong slash
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToLocal(c.input), c.expected) << c.input;
    }
    // A GBK lead byte without its trail byte.
    EXPECT_EQ(gbkToUtf8("A\xC8"), "A" + replacement);
    // In GBK the replacement character has no code either.
    EXPECT_EQ(utf8ToGbk("a\xFF"), "a?");
}

TEST(CodePageTest, UnpairedSurrogatesBecomeReplacementCharacters) {
    const Text replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(unicodeBytesToText(bytes(std::string_view("\x00\xD8"
                                                        "A\0",
                                                        4))),
              replacement + "A");
    EXPECT_EQ(unicodeBytesToText(bytes(std::string_view("A\0\x00\xDC", 4))), "A" + replacement);
    EXPECT_EQ(utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xDE00')), replacement);
    EXPECT_EQ(utf16ToCodePage(bytes(std::string_view("\x00\xD8", 2)), kCodePageGbk, true), "?");
}

TEST(CodePageTest, UnicodeBytesToText) {
    EXPECT_EQ(unicodeBytesToText(bytes(std::string_view("A\0B\0", 4))), "AB");
    EXPECT_EQ(unicodeBytesToText({}), "");
    EXPECT_EQ(unicodeBytesToText(bytes(std::string_view("A\0B", 3))), "A");  // odd last byte ignored
    EXPECT_EQ(unicodeBytesToText(bytes(std::string_view("\x2D\x4E\x87\x65", 4))), "中文");
}

TEST(CodePageTest, UnknownCodePageGivesEmptyResult) {
    EXPECT_TRUE(codePageToUtf16("abc", 12345678, true).empty());
    EXPECT_EQ(utf16ToCodePage(codePageToUtf16("abc", kCodePageUtf8, true), 12345678, true), "");
}

TEST(CodePageTest, Utf8Utf16RoundTrip) {
    const Text sample = "A中\xF0\x9F\x98\x80\x7F";
    const std::u16string units = utf8ToUtf16(sample);
    EXPECT_EQ(units, u"A中\xD83D\xDE00\x7F");
    EXPECT_EQ(utf16ToUtf8(units), sample);
    // Zero units pass through; only texts stop at them.
    EXPECT_EQ(utf8ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

// Oracle: the iconv command line converts every BMP character to CP936 and back.
// Each line is "XXXX<TAB>character"; with -c an unmappable character leaves its
// line without a character, so the lines stay aligned with the code points.
TEST(CodePageTest, MatchesIconvCommandLineForEveryBmpCharacter) {
    test::TempDir dir;
    std::string table;
    std::vector<char32_t> codePoints;
    for (char32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == '\n' || cp == '\r') {
            continue;
        }
        codePoints.push_back(cp);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X\t", static_cast<unsigned>(cp));
        table += hex;
        table += utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
        table += '\n';
    }
    test::writeFile(dir / "unicode.txt", table);
    test::runProcess({"iconv", "-c", "-f", "UTF-8", "-t", "CP936"},
                     {.stdinFrom = dir / "unicode.txt", .stdoutTo = dir / "gbk.txt"});
    ASSERT_EQ(test::runProcess({"iconv", "-f", "CP936", "-t", "UTF-8"},
                               {.stdinFrom = dir / "gbk.txt", .stdoutTo = dir / "back.txt"}),
              0);

    std::istringstream gbkLines(test::readFile(dir / "gbk.txt"));
    std::istringstream backLines(test::readFile(dir / "back.txt"));
    std::string gbkLine;
    std::string backLine;
    std::size_t index = 0;
    std::size_t mapped = 0;
    while (std::getline(gbkLines, gbkLine) && std::getline(backLines, backLine)) {
        ASSERT_LT(index, codePoints.size());
        const Text character = utf16ToUtf8(std::u16string(1, static_cast<char16_t>(codePoints[index])));
        const Text gbk = gbkLine.substr(5);
        const Text expectedGbk = gbk.empty() ? "?" : gbk;
        EXPECT_EQ(utf8ToGbk(character), expectedGbk) << "U+" << gbkLine.substr(0, 4);
        if (!gbk.empty()) {
            ++mapped;
            EXPECT_EQ(gbkToUtf8(gbk), backLine.substr(5)) << "U+" << gbkLine.substr(0, 4);
        }
        ++index;
    }
    EXPECT_EQ(index, codePoints.size());
    EXPECT_GT(mapped, 20000u);  // GBK holds all the common CJK ideographs
}

}  // namespace
}  // namespace trevolan::text
