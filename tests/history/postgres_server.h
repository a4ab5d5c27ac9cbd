#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace trevolan::history::test {

// A PostgreSQL 15 server of the test program's own (Debian's postgresql-15
// binaries), in a temporary folder: made by initdb and started by pg_ctl,
// as the unprivileged user nobody when the tests run as root (PostgreSQL
// refuses root). It listens on a Unix socket in its folder (trust) and on a
// free loopback port chosen at start, where the user trevolan logs in over
// SSL only (hostssl) with a random password (scram-sha-256) that a passfile
// in the folder holds; its certificate, for 127.0.0.1, is signed by a CA of
// the test's own (caFile). It is stopped at once (pg_ctl -m immediate) when
// the object goes.
class PostgresServer {
public:
    // The one server of the test program, started by the first call; none,
    // with why in `whyNot`, when the server binaries are not installed
    // (`missing` true: the caller skips) or the server did not start (false:
    // the caller fails).
    static PostgresServer* shared(std::string& whyNot, bool& missing);

    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new empty database, its name unique within the server.
    std::string newDatabase();

    // Connection strings of a database: over the Unix socket, and over TCP
    // as a URI whose password comes from the passfile.
    std::string socketAddress(const std::string& database) const;
    std::string tcpAddress(const std::string& database) const;
    const std::string& password() const { return m_password; }
    int port() const { return m_port; }
    const std::filesystem::path& folder() const { return m_dir.path(); }
    // The certificate of the CA that signed the server's.
    std::filesystem::path caFile() const { return m_dir / "ca.crt"; }

    // Copies a file into the server's data folder (where a relative path in
    // postgresql.conf points), the server's own with mode 0600.
    bool putInDataFolder(const std::filesystem::path& file);
    // Adds lines to the end of postgresql.conf (the last setting wins; the
    // start's own options win over all) and before the lines of pg_hba.conf
    // (the first line that matches wins), then starts the server again.
    bool reconfigure(const std::string& configLines, const std::string& hbaLines);

    // What psql prints for SQL run on a database (unaligned, tuples only, its
    // last line break removed), or nothing when psql failed.
    std::optional<std::string> psql(const std::string& address, const std::string& sql) const;

    // Stops the server (immediate) and starts it again on the same port.
    bool stop();
    bool start();

private:
    PostgresServer() = default;
    bool make(std::string& whyNot);
    // The test's CA and the server's certificate and key, in the folder.
    bool makeCertificates(std::string& whyNot);
    bool openssl(const std::vector<std::string>& arguments) const;
    // Runs one of the server's programs, as nobody when this is root.
    int runServerProgram(const std::vector<std::string>& argv) const;

    trevolan::test::TempDir m_dir;
    std::string m_password;
    int m_port = 0;
    int m_databases = 0;
};

// In a test: the shared server, or GTEST_SKIP when the binaries are missing
// and a failure when it did not start.
#define TREVOLAN_POSTGRES_SERVER(name)                                                  \
    std::string name##WhyNot;                                                           \
    bool name##Missing = false;                                                         \
    ::trevolan::history::test::PostgresServer* name =                                   \
        ::trevolan::history::test::PostgresServer::shared(name##WhyNot, name##Missing); \
    if (name == nullptr && name##Missing) {                                             \
        GTEST_SKIP() << name##WhyNot;                                                   \
    }                                                                                   \
    ASSERT_NE(name, nullptr) << name##WhyNot

}  // namespace trevolan::history::test
