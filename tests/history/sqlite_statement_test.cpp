/*
 * Checks SqliteStatement against SQLite itself: values bound by name reach the right parameters,
 * and a wrong name surfaces as the result of step(). Both tests prepare one statement and run it
 * several times, each run inside a StatementUse whose scope separates it from the next.
 */
#include "history/sqlite_statement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace trevolan::history {
namespace {

// A real in-memory database.
class SqliteStatementTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    void TearDown() override {
        // The statement goes first: sqlite3_close refuses with SQLITE_BUSY while a prepared
        // statement is left.
        m_statement.finalize();
        sqlite3_close(m_db);
    }

    sqlite3* m_db = nullptr;
    SqliteStatement m_statement;
};

TEST_F(SqliteStatementTest, BindsParametersByName) {
    ASSERT_EQ(m_statement.prepare(m_db, "SELECT :text, :number, :number + 1, typeof(:nothing)"), SQLITE_OK);
    // Each use binds afresh; a name used twice is one parameter.
    for (const std::int64_t number : {std::int64_t{41}, std::int64_t{-7}}) {
        StatementUse use(m_statement);
        m_statement.bind(":text", std::string("春节 ") + std::to_string(number));
        m_statement.bind(":number", number);
        m_statement.bindNull(":nothing");
        ASSERT_EQ(m_statement.step(), SQLITE_ROW);
        EXPECT_EQ(m_statement.columnText(0), "春节 " + std::to_string(number));
        EXPECT_EQ(m_statement.columnInt(1), number);
        // One bind of 41 fills both places, giving 41 and 42.
        EXPECT_EQ(m_statement.columnInt(2), number + 1);
        EXPECT_EQ(m_statement.columnText(3), "null");
        EXPECT_EQ(m_statement.step(), SQLITE_DONE);
    }
}

TEST_F(SqliteStatementTest, ANameTheStatementLacksFailsTheStep) {
    ASSERT_EQ(m_statement.prepare(m_db, "SELECT :video"), SQLITE_OK);
    {
        StatementUse use(m_statement);
        // The name is misspelt on purpose; the bind itself reports nothing here, so the step has
        // to.
        m_statement.bind(":vidoe", std::string_view("7301"));
        EXPECT_EQ(m_statement.step(), SQLITE_RANGE);
    }
    // The failure does not outlive the use.
    StatementUse use(m_statement);
    m_statement.bind(":video", std::string_view("7301"));
    ASSERT_EQ(m_statement.step(), SQLITE_ROW);
    EXPECT_EQ(m_statement.columnText(0), "7301");
}

}  // namespace
}  // namespace trevolan::history
