#include "history/store_driver.h"

#include <gtest/gtest.h>

namespace trevolan::history {
namespace {

// $N is SQLite's ?N outside quoted texts and names, once per statement text.
TEST(StoreDriverTest, SqliteReadsDollarParametersAsNumbered) {
    const struct {
        const char* sql;
        const char* sqlite;
    } cases[] = {
        {"SELECT $1", "SELECT ?1"},
        {"WHERE a = $1 AND b = $12 OR c = $1", "WHERE a = ?1 AND b = ?12 OR c = ?1"},
        {"SELECT '$1', \"$2\", $3", "SELECT '$1', \"$2\", ?3"},
        {"SELECT 'it''s $1', $2", "SELECT 'it''s $1', ?2"},
        {"SELECT coalesce(nullif(excluded.title, ''), video.title) WHERE x = $4",
         "SELECT coalesce(nullif(excluded.title, ''), video.title) WHERE x = ?4"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqliteParameters(c.sql), c.sqlite) << c.sql;
    }
}

// A stored text is valid UTF-8 without NUL: valid texts pass unchanged, each
// invalid sequence and each NUL becomes one U+FFFD.
TEST(StoreDriverTest, StoredTextsAreValidUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string given;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"春节 vlog 🎉", "春节 vlog 🎉"},
        {r, r},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\xff\xfe", r + r},
        {"\xc3\x28", r + "("},
        {"\xe6\x97", r},                  // a character cut short
        {"\xed\xa0\x80", r + r + r},      // a surrogate
        {"\xc0\xaf", r + r},              // an overlong "/"
        {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedText(c.given), c.stored) << c.given;
    }
}

}  // namespace
}  // namespace trevolan::history
