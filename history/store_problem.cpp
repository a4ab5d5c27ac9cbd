#include "history/store_problem.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "history/history_messages.h"

namespace trevolan::history {

namespace fs = std::filesystem;

namespace {

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// When the file's folder takes no writes, which is why SQLite could not make
// its -wal and -shm files.
std::optional<Problem> readOnlyFolder(const fs::path& file) {
    const fs::path folder = folderOf(file);
    if (::access(folder.c_str(), W_OK) == 0 || (errno != EROFS && errno != EACCES)) {
        return std::nullopt;
    }
    return Problem{FailureKind::ReadOnly, messages::readOnly(folder, messages::systemReason(errno))};
}

}  // namespace

Problem problemFromErrno(int errorNumber, Text cause, const fs::path& file) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
        return {FailureKind::ReadOnly, std::move(cause)};
    case ENOSPC:
    case EDQUOT:
        return {FailureKind::DiskFull, messages::diskFull(file)};
    default:
        return {FailureKind::CannotOpen, std::move(cause)};
    }
}

Problem problemFrom(const SqliteError& error, const ProblemContext& context) {
    const fs::path& file = context.file;
    const Text system = error.systemErrno != 0 ? messages::systemReason(error.systemErrno) : Text();
    switch (error.primaryCode()) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(context.busyTimeout).count();
        return {FailureKind::Busy, messages::busy(static_cast<int>(seconds))};
    }
    case SQLITE_READONLY:
        return readOnlyFolder(file).value_or(Problem{FailureKind::ReadOnly, messages::readOnly(file, system)});
    case SQLITE_FULL:
        return {FailureKind::DiskFull, messages::diskFull(file)};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {FailureKind::Damaged, error.message};
    case SQLITE_CANTOPEN:
        // In a read-only folder SQLite cannot make the -shm file, and says
        // only that it cannot open it.
        if (auto problem = readOnlyFolder(file)) {
            return *problem;
        }
        return problemFromErrno(error.systemErrno, messages::notOpened(file, system.empty() ? error.message : system),
                                file);
    case SQLITE_IOERR:
        if (error.systemErrno == ENOSPC || error.systemErrno == EDQUOT || error.systemErrno == EROFS) {
            return problemFromErrno(error.systemErrno, messages::ioError(file, system), file);
        }
        return {FailureKind::IoError, messages::ioError(file, system.empty() ? error.message : system)};
    case SQLITE_ERROR:
        // A newer layout that this version's statements do not fit.
        if (context.writeRefusal && context.writeRefusal->kind == FailureKind::NewerStore) {
            return *context.writeRefusal;
        }
        return {FailureKind::Other, error.message};
    default:
        return {FailureKind::Other, error.message};
    }
}

}  // namespace trevolan::history
