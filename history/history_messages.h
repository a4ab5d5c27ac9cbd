#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "history/history_result.h"
#include "text/text_types.h"

namespace trevolan::history::messages {

using text::Text;

// Every text the store gives the user, in one place. A failure line is the
// operation's prefix and a cause: "历史记录未保存：磁盘空间不足（…）".

enum class Purpose {
    Save,    // recording an analysis
    Read,    // reading days or videos
    Change,  // the watch list, deleting videos
};

Text failureLine(Purpose purpose, std::string_view cause);

// The system's words for an error number.
Text systemReason(int errorNumber);

// Causes.
Text noHomeFolder();
Text folderNotMade(const std::filesystem::path& folder, std::string_view reason);
Text fileNotMade(const std::filesystem::path& file, std::string_view reason);
Text notOpened(const std::filesystem::path& file, std::string_view reason);
Text readOnly(const std::filesystem::path& file, std::string_view reason);
Text diskFull(const std::filesystem::path& file);
Text busy(int seconds);
Text damagedAndKept(const std::filesystem::path& file, std::string_view reason);
Text newerStore(int version, int known);
// A store of an older layout opened to be read only, which is not upgraded.
Text olderStoreNotUpgraded(int version, int known);
Text foreignFile(const std::filesystem::path& file);
Text unknownLayout(const std::filesystem::path& file);
Text notRegularFile(const std::filesystem::path& file);
Text timeOutOfRange();
// A damaged file the user named, which is left where it is.
Text damagedAndLeft(const std::filesystem::path& file, std::string_view reason);
Text ioError(const std::filesystem::path& file, std::string_view reason);

// A PostgreSQL store, named by its safe description (host, port and
// database; never the password).
Text serverUnreachable(std::string_view where);
Text serverTimedOut(std::string_view where, int seconds);
// A wrong password (28P01), a role that may not log in, and a server whose
// pg_hba.conf has no line for this machine, user and database (28000): the
// client's address as the server saw it, and whether the connection was
// encrypted.
Text passwordRefused(std::string_view where, std::string_view user);
Text loginRefused(std::string_view where, std::string_view user);
Text hostNotAllowed(std::string_view where, std::string_view client, std::string_view user,
                    std::string_view database, bool encrypted);
Text passwordMissing(std::string_view where);
// A password file libpq skipped because others may read it.
Text passfileTooOpen(std::string_view where, std::string_view passfile);
Text noSuchDatabase(std::string_view where);
Text connectionLost(std::string_view where);
Text statementTimedOut(int seconds);
Text foreignDatabase(std::string_view where);
Text databaseLayout(std::string_view where);
Text databaseFull(std::string_view where);
Text databaseReadOnly(std::string_view where, std::string_view reason);
Text databaseBusy(std::string_view reason);

// The notice that texts longer than the limit were cut as they were read.
Text textsCut(std::size_t limit);

// The notice, given once, that a damaged file was set aside.
Text setAside(const std::filesystem::path& file, const std::filesystem::path& keptAs);

// A time as the user reads it: local time, "2024-02-11 10:30".
Text localTime(std::chrono::system_clock::time_point time);

// Two parts of one line, "；" between them; either alone when the other is empty.
Text joined(std::string_view first, std::string_view second);

// The failure of a store operation and its notice in one line; empty when
// there is neither.
template <typename T>
Text lineOf(const Result<T>& result) {
    return joined(result.failure ? std::string_view(result.failure->reason) : std::string_view(),
                  result.notice ? std::string_view(*result.notice) : std::string_view());
}

// A video of which the history holds no day.
Text noStoredDays();

// What the line under an analysis without fresh figures adds. All records
// shows the stored days instead:
Text storedDaysShown(int days, std::chrono::system_clock::time_point lastFetched);
// and another period says what all records would show:
Text storedDaysAvailable(int days);

}  // namespace trevolan::history::messages
