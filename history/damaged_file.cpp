/*
 * Moves a damaged store out of the way in a fixed order. The connection is first asked whether its
 * file is still the one at the path, then closed, and only then is anything renamed. The main file
 * goes first and settles the new name, which its companions take with their own endings. The
 * notice is set last, so a caller that gets a Problem gets no notice from here.
 */
#include "history/damaged_file.h"

#include <cerrno>
#include <ctime>
#include <string>

#include "history/history_messages.h"
#include "platform/file_placement.h"

namespace trevolan::history {

namespace fs = std::filesystem;

namespace {

// "20240115T103000Z"
Text utcStamp(TimePoint time) {
    const auto seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    // The stamp takes 16 characters and the terminator for a four-digit year.
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

fs::path withSuffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

Problem notSetAside(const fs::path& file, int error) {
    return {FailureKind::Damaged, messages::damagedAndKept(file, messages::systemReason(error))};
}

}  // namespace

std::optional<Problem> setAsideDamaged(StoreConnection& connection, TimePoint now, std::optional<Text>& notice) {
    const fs::path& file = connection.file();
    const bool same = connection.stillAtPath();
    connection.closeUntouched();
    if (!same) {
        return std::nullopt;
    }
    const Text stamp = utcStamp(now);
    // The stamp stays the same for up to 99 names: attempt 1 ends in ".broken-20240115T103000Z",
    // attempt 2 adds "-2", the last one "-99".
    for (int attempt = 1; attempt < 100; ++attempt) {
        const fs::path keptAs =
            withSuffix(file, ".broken-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : ""));
        const platform::FileResult moved = platform::renameWithoutReplacing(file, keptAs);
        if (moved.ok()) {
            // The WAL goes along: left behind, it would be replayed into the new store.
            for (const char* companion : {"-wal", "-shm"}) {
                const fs::path from = withSuffix(file, companion);
                if (!platform::entryExists(from)) {
                    continue;
                }
                const platform::FileResult companionMoved =
                    platform::renameWithoutReplacing(from, withSuffix(keptAs, companion));
                if (!companionMoved.ok()) {
                    return notSetAside(from, companionMoved.error);
                }
            }
            notice = messages::setAside(file, keptAs);
            return std::nullopt;
        }
        // Only a taken name is worth another attempt; with any other error a new suffix would not
        // help.
        if (moved.error != EEXIST) {
            return notSetAside(file, moved.error);
        }
    }
    return notSetAside(file, EEXIST);
}

}  // namespace trevolan::history
