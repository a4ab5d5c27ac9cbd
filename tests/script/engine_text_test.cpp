#include "script/engine_text.h"

#include <gtest/gtest.h>

namespace trevolan::script {
namespace {

TEST(EngineTextTest, CharactersBeyondTheBmpBecomeSurrogatePairsAndComeBack) {
    const Text emoji = "\xF0\x9F\x98\x80";  // U+1F600
    // D83D DE00, each as a 3-byte sequence.
    EXPECT_EQ(toEngineText(emoji), "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_EQ(fromEngineText(toEngineText("a中" + emoji + "b")), "a中" + emoji + "b");
}

TEST(EngineTextTest, InvalidInputBecomesReplacementCharacters) {
    const Text fffd = "\xEF\xBF\xBD";
    struct Case {
        Text engine;
        Text expected;
    };
    const Case cases[] = {
        {"\xED\xA0\xBD", fffd},         // lone high surrogate
        {"\xED\xB8\x80x", fffd + "x"},  // lone low surrogate
        {"\xED\xA0\xBD"
         "a",
         fffd + "a"},    // high surrogate not followed by a low one
        {"\xFF", fffd},  // not a lead byte
        {"a\0b", "a"},   // a text ends at its first zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fromEngineText(c.engine), c.expected);
    }
    EXPECT_EQ(toEngineText("a\xC3(b"), "a" + fffd + "(b");
    EXPECT_EQ(toEngineText("\xED\xA0\x80"), fffd + fffd + fffd);  // encoded surrogate is not UTF-8
}

}  // namespace
}  // namespace trevolan::script
