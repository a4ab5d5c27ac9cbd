#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history::test {

enum class Kind { Sqlite, Postgres };

inline std::string nameOf(Kind kind) {
    return kind == Kind::Sqlite ? "Sqlite" : "Postgres";
}

// A store of either kind, and the trusted tool that reads it.
class StoreUnderTest {
public:
    // A new, empty store; GTEST_SKIP-able in SetUp when there is no server.
    void make(Kind kind) {
        m_kind = kind;
        if (kind == Kind::Sqlite) {
            m_address = m_dir / "history.sqlite3";
            return;
        }
        TREVOLAN_POSTGRES_SERVER(server);
        m_server = server;
        m_address = PostgresAddress{server->socketAddress(server->newDatabase())};
    }

    HistoryStore open() const { return HistoryStore(m_address); }

    // What sqlite3 or psql prints for a query (the first SQL for the file,
    // the second for the database).
    std::optional<std::string> tool(const std::string& sqliteSql, const std::string& postgresSql) const {
        if (m_kind == Kind::Sqlite) {
            return sqliteShell(std::get<std::filesystem::path>(m_address), sqliteSql);
        }
        return m_server->psql(std::get<PostgresAddress>(m_address).connection, postgresSql);
    }
    std::optional<std::string> tool(const std::string& sql) const { return tool(sql, sql); }

    Kind kind() const { return m_kind; }
    const StoreAddress& address() const { return m_address; }

private:
    Kind m_kind = Kind::Sqlite;
    trevolan::test::TempDir m_dir;
    PostgresServer* m_server = nullptr;
    StoreAddress m_address;
};

}  // namespace trevolan::history::test
