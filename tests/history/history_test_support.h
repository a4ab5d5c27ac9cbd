#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/day.h"
#include "history/history_result.h"
#include "history/history_types.h"

namespace trevolan::history {

// Readable values in test failures.
void PrintTo(const StoredDay& day, std::ostream* out);
void PrintTo(const VideoSummary& video, std::ostream* out);

namespace test {

TimePoint secondsAfterEpoch(std::int64_t seconds);

// "ok", or the failure as "<kind>|<reason>", and a notice as " notice|<text>":
// for results that come out of a child process as text.
std::string outcomeText(const std::optional<Failure>& failure, const std::optional<Text>& notice);
template <typename T>
std::string outcomeText(const Result<T>& result) {
    return outcomeText(result.failure, result.notice);
}
const char* kindName(FailureKind kind);

// "YYYY-MM-DD" of the day `offset` days after 2024-01-01.
Text dateAfterNewYear(int offset);

// One day whose counts follow from `seed`, so that two rows with different
// seeds differ in every count.
analysis::Day dayRow(Text date, int seed);

// The counts of a day as the API gave them, in kMetrics order.
std::array<Text, analysis::kMetrics.size()> countTextsOf(const analysis::Day& day);

// An analysis of `videoId` with `count` consecutive days from the day
// `firstOffset` days after 2024-01-01, counts seeded by `seed`.
AnalysisRecord analysisOf(Text videoId, int firstOffset, int count, TimePoint at, int seed = 1);

// The days the store should give back for an analysis.
std::vector<StoredDay> storedDaysOf(const AnalysisRecord& analysis);

// What the sqlite3 shell prints for SQL run on a file (its last line break
// removed), or nothing when the shell could not run or failed.
std::optional<std::string> sqliteShell(const std::filesystem::path& file, const std::string& sql);

// The permission bits of a file or folder.
unsigned modeOf(const std::filesystem::path& path);

// Runs `body` in a child process with its own mount namespace, so that mounts
// it makes (a read-only bind, a small tmpfs) stay out of sight of everything
// else, and returns what the body returned. `status` 77: no namespace could be
// made (not root, or not allowed here); the caller skips.
struct ChildAnswer {
    int status = -1;
    std::string output;
};
ChildAnswer runWithPrivateMounts(const std::function<std::string()>& body);

// Runs `body` with the folders read-only: as root (whom permissions do not
// stop) in a child with a read-only bind mount of each, otherwise with their
// write permission taken away for the time of the body.
ChildAnswer runWithReadOnlyFolders(const std::vector<std::filesystem::path>& folders,
                                   const std::function<std::string()>& body);

// Mounts for such a body; each returns "" or what failed.
std::string bindReadOnly(const std::filesystem::path& folder);
std::string mountSmallTmpfs(const std::filesystem::path& folder, const std::string& size);

}  // namespace test
}  // namespace trevolan::history
