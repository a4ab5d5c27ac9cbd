/*
 * Sets up a throwaway PostgreSQL server for the history tests, shared by the whole test process,
 * and hands out databases and connection strings for it. The first call for the shared server runs
 * initdb, makes a test CA and a server certificate, writes the access rules and a client passfile,
 * and starts the server; later calls get the same result. Everything lives in one temporary
 * folder, which also holds the Unix socket and the logs quoted in failure messages. Run as root,
 * the server programs drop to nobody, so what the server must read is handed to that user first.
 */
#include "tests/history/postgres_server.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <vector>

#include "tests/support/run_process.h"

namespace trevolan::history::test {

namespace fs = std::filesystem;

namespace {

const fs::path kBinaries = "/usr/lib/postgresql/15/bin";
// The superuser initdb creates. The access rule, the passfile and both address forms must name
// this same user, or logins over TCP fail.
constexpr const char* kUser = "trevolan";

// A loopback port nothing listens on now, which the kernel chose.
int freePort() {
    // Binding to port 0 makes the kernel pick a port, and getsockname reads back which one. The
    // socket is closed before returning so that the server can bind the port itself; 0 means no
    // port was found.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

// 32 hex digits, 128 bits. They include neither a colon nor a backslash, which a passfile would
// need escaped.
std::string randomPassword() {
    std::random_device random;
    const char* digits = "0123456789abcdef";
    std::string password;
    for (int i = 0; i < 32; ++i) {
        password += digits[random() % 16];
    }
    return password;
}

bool asRoot() {
    return ::geteuid() == 0;
}

// Gives a path to nobody, who runs the server when this is root.
void giveToServerUser(const fs::path& path) {
    if (!asRoot()) {
        return;
    }
    if (const passwd* nobody = ::getpwnam("nobody")) {
        if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            std::perror("chown");
        }
    }
}

void appendTo(const fs::path& file, const std::string& lines) {
    std::ofstream out(file, std::ios::app);
    out << lines;
}

// The last 2000 bytes of a log, where the error that ended a program usually stands: a text of
// 5000 bytes is cut to start at byte 3000, and a shorter one is returned whole.
std::string tail(const fs::path& file) {
    const std::string text = trevolan::test::readFile(file);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

PostgresServer* PostgresServer::shared(std::string& whyNot, bool& missing) {
    // Declared before the server because the initializer below writes the reason into it. Both are
    // set up once, so a failed set-up is not tried again and each later call reports the same
    // reason.
    static std::string failure;
    static const std::unique_ptr<PostgresServer> server = [] {
        std::unique_ptr<PostgresServer> made(new PostgresServer());
        if (!made->make(failure)) {
            made.reset();
        }
        return made;
    }();
    // Separates "not installed" from "installed but failed to set up". In the second case missing
    // is false, the result is null and whyNot holds the reason from make.
    missing = !fs::exists(kBinaries / "initdb") || !fs::exists(kBinaries / "pg_ctl");
    if (missing) {
        whyNot = "PostgreSQL 15's server programs are not installed (" + kBinaries.string() +
                 "; Debian package postgresql-15)";
        return nullptr;
    }
    whyNot = failure;
    return server.get();
}

// PostgreSQL's server programs refuse to run as root, so as root the command is prefixed with
// setpriv; otherwise it runs unchanged. Callers take 0 as success.
int PostgresServer::runServerProgram(const std::vector<std::string>& argv) const {
    std::vector<std::string> command;
    if (asRoot()) {
        command = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    command.insert(command.end(), argv.begin(), argv.end());
    return trevolan::test::runProcess(command, {.stdinFrom = "/dev/null",
                                                .stdoutTo = m_dir / "programs.log",
                                                .stderrTo = m_dir / "programs.err"});
}

bool PostgresServer::make(std::string& whyNot) {
    if (!fs::exists(kBinaries / "initdb")) {
        return false;
    }
    // initdb creates the data folder inside this one while running as the server user, so that
    // user must own it first.
    giveToServerUser(m_dir.path());
    m_password = randomPassword();
    const fs::path passwordFile = m_dir / "password";
    trevolan::test::writeFile(passwordFile, m_password + "\n");
    fs::permissions(passwordFile, fs::perms::owner_read | fs::perms::owner_write);
    giveToServerUser(passwordFile);
    if (runServerProgram({(kBinaries / "initdb").string(), "--pgdata=" + (m_dir / "data").string(),
                          "--username=" + std::string(kUser), "--pwfile=" + passwordFile.string(),
                          "--auth-local=trust", "--auth-host=scram-sha-256", "--encoding=UTF8", "--locale=C",
                          "--no-sync", "--no-instructions"}) != 0) {
        whyNot = "initdb failed: " + tail(m_dir / "programs.err");
        return false;
    }
    fs::remove(passwordFile);
    if (!makeCertificates(whyNot)) {
        return false;
    }
    // Over TCP only SSL with a password, as a team's server is opened to its
    // machines; the Unix socket trusts its local users.
    trevolan::test::writeFile(m_dir / "data" / "pg_hba.conf",
                              "local all all trust\nhostssl all " + std::string(kUser) + " 127.0.0.1/32 scram-sha-256\n");
    appendTo(m_dir / "data" / "postgresql.conf", "ssl = on\nssl_cert_file = '" + (m_dir / "server.crt").string() +
                                                    "'\nssl_key_file = '" + (m_dir / "server.key").string() + "'\n");
    // The client's passfile: libpq's own place for a password.
    m_port = freePort();
    const fs::path passfile = m_dir / "pgpass";
    trevolan::test::writeFile(passfile, "127.0.0.1:" + std::to_string(m_port) + ":*:" + kUser + ":" + m_password + "\n");
    // libpq ignores a passfile that group or others can read. The file stays with the user running
    // the tests, because the client reads it, not the server.
    fs::permissions(passfile, fs::perms::owner_read | fs::perms::owner_write);
    if (!start()) {
        whyNot = "the PostgreSQL server did not start: " + tail(m_dir / "server.log");
        return false;
    }
    return true;
}

bool PostgresServer::openssl(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return trevolan::test::runProcess(command, {.stdinFrom = "/dev/null",
                                                .stdoutTo = m_dir / "openssl.log",
                                                .stderrTo = m_dir / "openssl.err"}) == 0;
}

bool PostgresServer::makeCertificates(std::string& whyNot) {
    const std::string dir = m_dir.path().string() + "/";
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"req", "-x509", "-days", "3650", "-subj", "/CN=Trevolan test CA",
                                   "-keyout", dir + "ca.key", "-out", dir + "ca.crt"};
    std::vector<std::string> request = {"req", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                        "-keyout", dir + "server.key", "-out", dir + "server.csr"};
    // The key options go after the subcommand: behind "req -x509" here, behind "req" alone below.
    // Their -nodes leaves the keys without a passphrase, so the server can start unattended.
    ca.insert(ca.begin() + 2, ecKey.begin(), ecKey.end());
    request.insert(request.begin() + 1, ecKey.begin(), ecKey.end());
    if (!openssl(ca) || !openssl(request) ||
        !openssl({"x509", "-req", "-days", "3650", "-in", dir + "server.csr", "-CA", dir + "ca.crt", "-CAkey",
                  dir + "ca.key", "-CAcreateserial", "-copy_extensions", "copy", "-out", dir + "server.crt"})) {
        whyNot = "openssl could not make the test server's certificates: " + tail(m_dir / "openssl.err");
        return false;
    }
    // The server reads its key only when no one else may.
    fs::permissions(m_dir / "server.key", fs::perms::owner_read | fs::perms::owner_write);
    giveToServerUser(m_dir / "server.key");
    return true;
}

bool PostgresServer::putInDataFolder(const fs::path& file) {
    const fs::path placed = m_dir / "data" / file.filename();
    std::error_code error;
    fs::copy_file(file, placed, fs::copy_options::overwrite_existing, error);
    if (error) {
        return false;
    }
    fs::permissions(placed, fs::perms::owner_read | fs::perms::owner_write);
    giveToServerUser(placed);
    return true;
}

// The two files are changed at opposite ends: in postgresql.conf the last value of a setting wins,
// so lines are appended, while in pg_hba.conf the first matching rule wins, so new rules go in
// front. The full restart also applies settings that a reload would not.
bool PostgresServer::reconfigure(const std::string& configLines, const std::string& hbaLines) {
    appendTo(m_dir / "data" / "postgresql.conf", configLines);
    const fs::path hba = m_dir / "data" / "pg_hba.conf";
    trevolan::test::writeFile(hba, hbaLines + trevolan::test::readFile(hba));
    return stop() && start();
}

// Waits until the server accepts connections, up to 120 seconds. The options are one string split
// at spaces, so the folder's path must contain none.
bool PostgresServer::start() {
    // The folder's path and the port are the test's own; pg_ctl hands the
    // options to the server. fsync off: a test server need not survive a
    // power cut, and it makes the tests far quicker.
    const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(m_port) + " -k " +
                                m_dir.path().string() + " -c fsync=off -c full_page_writes=off";
    return runServerProgram({(kBinaries / "pg_ctl").string(), "--pgdata=" + (m_dir / "data").string(),
                             "--log=" + (m_dir / "server.log").string(), "--wait", "--timeout=120",
                             "--options=" + options, "start"}) == 0;
}

// Immediate mode does not wait for clients to disconnect, so a connection a test left open cannot
// hold it up; the next start recovers from the write-ahead log.
bool PostgresServer::stop() {
    return runServerProgram({(kBinaries / "pg_ctl").string(), "--pgdata=" + (m_dir / "data").string(),
                             "--mode=immediate", "--wait", "stop"}) == 0;
}

// The body runs before the members are destroyed, so pg_ctl still finds the data folder it needs
// to stop the server.
PostgresServer::~PostgresServer() {
    if (m_port != 0) {
        stop();
    }
}

std::string PostgresServer::newDatabase() {
    // Counts up before use, giving store_1, store_2 and so on, so no two calls on this server
    // share a database.
    const std::string name = "store_" + std::to_string(++m_databases);
    PGconn* conn = PQconnectdb(socketAddress("postgres").c_str());
    // The name is this object's own counter, never outside input.
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!made) {
        std::fprintf(stderr, "CREATE DATABASE failed: %s", PQerrorMessage(conn));
    }
    PQclear(result);
    PQfinish(conn);
    return name;
}

std::string PostgresServer::socketAddress(const std::string& database) const {
    return "host=" + m_dir.path().string() + " port=" + std::to_string(m_port) + " user=" + kUser +
           " dbname=" + database;
}

std::string PostgresServer::tcpAddress(const std::string& database) const {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database +
           "?passfile=" + (m_dir / "pgpass").string();
}

// Returns what the SQL printed without its last line break, so a count of three comes back as "3",
// or nothing when psql fails. The options drop headers, alignment and the user's own psqlrc, so
// the text can be compared exactly.
std::optional<std::string> PostgresServer::psql(const std::string& address, const std::string& sql) const {
    const fs::path output = m_dir / "psql.out";
    if (trevolan::test::runProcess({"psql", "--no-psqlrc", "--no-align", "--tuples-only", "--quiet",
                                    "--set=ON_ERROR_STOP=1", "--dbname=" + address, "--command=" + sql},
                                   {.stdinFrom = "/dev/null", .stdoutTo = output, .stderrTo = m_dir / "psql.err"}) != 0) {
        return std::nullopt;
    }
    std::string text = trevolan::test::readFile(output);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace trevolan::history::test
