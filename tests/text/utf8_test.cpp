#include "text/utf8.h"

#include <gtest/gtest.h>

#include "text/text_types.h"

namespace trevolan::text {
namespace {

TEST(Utf16CursorTest, GivesByteOffsetsOfUnitIndexes) {
    const Text subject =
        "a中\xF0\x9F\x98\x80"
        "b";  // units: a, 中, D83D, DE00, b
    Utf16Cursor cursor(subject);
    EXPECT_EQ(cursor.byteOffset(0), 0u);
    EXPECT_EQ(cursor.byteOffset(1), 1u);
    EXPECT_EQ(cursor.byteOffset(2), 4u);
    EXPECT_EQ(cursor.byteOffset(4), 8u);
    EXPECT_EQ(cursor.byteOffset(5), 9u);
}

}  // namespace
}  // namespace trevolan::text
