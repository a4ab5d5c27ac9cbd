#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "history/history_result.h"
#include "history/sqlite_connection.h"
#include "text/text_types.h"

namespace trevolan::history {

// A failure before it is put in the words of an operation: its kind and its
// cause, which the operation's prefix goes in front of.
struct Problem {
    FailureKind kind = FailureKind::Other;
    Text cause;
};

// What the store's file and settings are when a failure is sorted.
struct ProblemContext {
    const std::filesystem::path& file;
    std::chrono::milliseconds busyTimeout;
    // Why the open store takes no writes, when it does not.
    const std::optional<Problem>& writeRefusal;
};

// A failed system call on the store's file or folder, with its cause in words.
Problem problemFromErrno(int errorNumber, Text cause, const std::filesystem::path& file);

// A failed SQLite call, sorted by what the user can do about it.
Problem problemFrom(const SqliteError& error, const ProblemContext& context);

}  // namespace trevolan::history
