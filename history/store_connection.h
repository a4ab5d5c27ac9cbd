#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "history/sqlite_connection.h"
#include "history/sqlite_statement.h"
#include "history/store_driver.h"
#include "history/store_problem.h"

namespace trevolan::history {

// The open history file, the store's driver over SQLite: the connection with
// its busy wait and pragmas, the statements prepared on it (each once, kept
// by its SQL text), and transactions. Every call answers with the problem it
// met, if any, sorted by problemFrom. Neither copyable nor movable: SQLite
// holds a pointer to its busy wait.
class StoreConnection final : public StoreDriver {
public:
    // A read-only connection makes no folder and no file, and SQLite writes
    // nothing to the file.
    StoreConnection(std::filesystem::path file, std::chrono::milliseconds busyTimeout, bool readOnly = false);
    ~StoreConnection() override;
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    bool isOpen() const { return m_connection.valid(); }

    // Makes the missing folders (0700) and the file (0600) before SQLite
    // opens it, since the -wal and -shm files SQLite makes take the mode of
    // the file; then opens it with the busy wait. Nothing about the file's
    // contents is read yet.
    std::optional<Problem> open();
    // Whether SQLite opened the file for reading only.
    bool readOnly() const { return m_connection.readOnly(); }
    // WAL journal, and each commit waiting for the disk (synchronous=FULL),
    // so that a crash loses nothing committed.
    std::optional<Problem> useWalJournal();

    // Closes, finalising the statements first so that it really closes now.
    // Untouched: without SQLite's checkpoint on close, keeping the WAL file,
    // so that a damaged file is set aside as it was.
    void close();
    void closeUntouched();

    // Whether the file at the path is still the one that was opened.
    bool stillAtPath() const;

    // Why the open store takes no writes (a newer layout, a read-only file).
    const std::optional<Problem>& writeRefusal() const { return m_writeRefusal; }
    void refuseWrites(Problem why) { m_writeRefusal = std::move(why); }

    // Runs one of the program's statements, its $N parameters read as ?N.
    std::optional<Problem> query(std::string_view sql, const SqlParams& params, const RowFn& row,
                                 int* changed = nullptr) override;
    // Runs the program's own SQL text of one or more statements without
    // parameters (a migration).
    std::optional<Problem> execute(const char* sql) override;
    const Dialect& dialect() const override;

    // Runs `body` between BEGIN IMMEDIATE and COMMIT; rolls back when
    // anything fails. IMMEDIATE takes the write lock at once, waiting through
    // the busy wait; a deferred transaction that reads first could not wait
    // for it later.
    std::optional<Problem> inTransaction(const std::function<std::optional<Problem>()>& body) override;

    // A failure of SQLite or of the system, sorted.
    Problem problemOf(const SqliteError& error) const;
    Problem problemOfErrno(int errorNumber, Text cause) const;

    // Waiting for another program's write.
    struct BusyWait {
        std::chrono::milliseconds timeout;
        std::chrono::steady_clock::time_point since{};
    };
    // 1 while `wait` has time left after `tries` tries (sleeping a
    // millisecond), 0 when it is up; the form of SQLite's busy handler.
    static int waitWhileBusy(void* wait, int tries);

private:
    std::optional<Problem> makeFile();
    std::optional<Problem> checkRegularFile();
    void restoreCompanionModes(const struct stat& fileStatus) const;
    void forget();

    std::filesystem::path m_file;
    std::chrono::milliseconds m_busyTimeout;
    bool m_openReadOnly = false;
    BusyWait m_busyWait;
    SqliteConnection m_connection;
    std::map<std::string, SqliteStatement, std::less<>> m_statements;
    std::optional<Problem> m_writeRefusal;
    // The file that was opened, to tell whether it is still the one at the path.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

}  // namespace trevolan::history
