/*
 * Makes the input, readable output and hostile file systems that the history tests need. Records
 * are computed from offsets and seeds, so a test can rebuild the expected values from the same
 * arguments. Code that has to run against a read-only or full file system goes through a child
 * process with private mounts, or through changed folder modes when not run as root. The mount
 * helpers act on the calling process's mounts, so they belong inside the body given to
 * runWithPrivateMounts.
 */
#include "tests/history/history_test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {

namespace {

// Prints the texts as given, in quotes, so that an empty count or one with a space can be seen.
void printCounts(const analysis::DayCounts& counts, std::ostream* out) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        *out << (i == 0 ? "" : ",") << '"' << counts[i].given << '"';
    }
}

}  // namespace

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in
// trevolan::history beside the type.
void PrintTo(const StoredDay& day, std::ostream* out) {
    *out << "{" << day.day.date << " [";
    printCounts(day.day.counts, out);
    *out << "] fetched " << std::chrono::system_clock::to_time_t(day.fetchedAt) << "}";
}

// Absent values print as "-". Of the labels only title and author are shown, so two summaries that
// differ in another label print alike.
void PrintTo(const VideoSummary& video, std::ostream* out) {
    const auto time = [](const std::optional<TimePoint>& t) {
        return t ? std::to_string(std::chrono::system_clock::to_time_t(*t)) : std::string("-");
    };
    *out << "{" << video.videoId << " \"" << video.labels.title << "\" by \"" << video.labels.author << "\", "
         << video.daysStored << " days " << video.firstDay.value_or("-") << ".." << video.lastDay.value_or("-")
         << ", latest plays " << video.latestPlays.value_or("-") << ", analysed " << time(video.firstAnalysed) << ".."
         << time(video.lastAnalysed) << (video.watched ? ", watched" : "") << ", total plays "
         << (video.growth.totalPlays ? std::to_string(*video.growth.totalPlays) : "-") << ", change "
         << (video.growth.change ? std::to_string(*video.growth.change) : "-") << ", " << video.newAlerts
         << " new alerts}";
}

namespace test {

TimePoint secondsAfterEpoch(std::int64_t seconds) {
    return TimePoint(std::chrono::seconds(seconds));
}

// There is no default case, so a compiler that checks enum switches can point out a kind added
// later; "?" covers a value outside the enum.
const char* kindName(FailureKind kind) {
    switch (kind) {
    case FailureKind::NoLocation:
        return "NoLocation";
    case FailureKind::CannotOpen:
        return "CannotOpen";
    case FailureKind::ReadOnly:
        return "ReadOnly";
    case FailureKind::DiskFull:
        return "DiskFull";
    case FailureKind::Busy:
        return "Busy";
    case FailureKind::Damaged:
        return "Damaged";
    case FailureKind::NewerStore:
        return "NewerStore";
    case FailureKind::ForeignFile:
        return "ForeignFile";
    case FailureKind::IoError:
        return "IoError";
    case FailureKind::Other:
        return "Other";
    }
    return "?";
}

// Folds failure and notice into one string for a single comparison: "ok", "Busy|reason" or "ok
// notice|text".
std::string outcomeText(const std::optional<Failure>& failure, const std::optional<Text>& notice) {
    std::string text = failure ? std::string(kindName(failure->kind)) + "|" + failure->reason : "ok";
    if (notice) {
        text += " notice|" + *notice;
    }
    return text;
}

// Calendar arithmetic handles month ends and the leap year: offset 31 gives 2024-02-01 and offset
// 59 gives 2024-02-29.
Text dateAfterNewYear(int offset) {
    using namespace std::chrono;
    const year_month_day date{sys_days{2024y / January / 1} + days{offset}};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

analysis::Day dayRow(Text date, int seed) {
    std::array<Text, analysis::kMetrics.size()> counts;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // Seed 3 gives 3000, 3007, 3014 and so on. Counts of neighbouring seeds don't meet while
        // seven times the index stays below 1000.
        counts[i] = std::to_string(seed * 1000 + static_cast<int>(i) * 7);
    }
    return analysis::makeDay(date, counts);
}

std::array<Text, analysis::kMetrics.size()> countTextsOf(const analysis::Day& day) {
    std::array<Text, analysis::kMetrics.size()> counts;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = day.counts[i].given;
    }
    return counts;
}

// The day at position i uses seed + i, so neighbouring days differ too. A count of 0 gives a
// record with labels but no days.
AnalysisRecord analysisOf(Text videoId, int firstOffset, int count, TimePoint at, int seed) {
    AnalysisRecord analysis{.videoId = videoId,
                            .labels = {.title = "标题 " + videoId,
                                       .author = "作者",
                                       .publishTime = "2024-01-01 08:00:00",
                                       .category = "美食",
                                       .musicAuthor = "音乐人",
                                       .musicTitle = "原声"},
                            .days = {},
                            .analysedAt = at};
    for (int i = 0; i < count; ++i) {
        analysis.days.push_back(dayRow(dateAfterNewYear(firstOffset + i), seed + i));
    }
    return analysis;
}

// Neither sorts nor merges, so it matches the store's answer only if the analysis has its days in
// date order without repeats.
std::vector<StoredDay> storedDaysOf(const AnalysisRecord& analysis) {
    std::vector<StoredDay> days;
    for (const analysis::Day& day : analysis.days) {
        days.push_back({.day = day, .fetchedAt = analysis.analysedAt});
    }
    return days;
}

std::optional<std::string> sqliteShell(const std::filesystem::path& file, const std::string& sql) {
    trevolan::test::TempDir scratch;
    const auto output = scratch / "out";
    if (trevolan::test::runProcess({"sqlite3", "-batch", file.string(), sql}, {.stdoutTo = output}) != 0) {
        // Keeps a shell that failed apart from a query that printed nothing, which gives an empty
        // string.
        return std::nullopt;
    }
    std::string text = trevolan::test::readFile(output);
    // Drops just the final newline; those between rows stay and are part of what tests compare.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    // Keeps the permission and special bits without the file type. A missing file gives 0, which
    // can't pass for an expected mode such as 0600.
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

// The body runs in a forked child, so expectations that fail inside it are lost to the parent; it
// has to report through the string it returns. Status 77 means no private namespace could be had,
// 78 that the mounts couldn't be made private.
ChildAnswer runWithPrivateMounts(const std::function<std::string()>& body) {
    int pipeFds[2];
    // Close-on-exec keeps programs started by the body from holding the write end open, which
    // would keep the parent waiting for the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string output;
        int status = 0;
        // Private mounts: nothing the body mounts reaches the rest of the machine.
        if (::unshare(CLONE_NEWNS) != 0) {
            output = std::string("no private mount namespace: ") + std::strerror(errno);
            status = 77;
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            output = std::string("cannot make the mounts private: ") + std::strerror(errno);
            status = 78;
        } else {
            output = body();
        }
        // A write to a pipe may take only part of the text, so the rest is sent in further rounds.
        for (std::string_view rest = output; !rest.empty();) {
            const ssize_t written = ::write(pipeFds[1], rest.data(), rest.size());
            if (written <= 0) {
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::_exit(status);
    }
    ::close(pipeFds[1]);
    ChildAnswer answer;
    char buffer[4096];
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // write, and waiting first would then never finish. If fork failed, no writer is left and the
    // loop ends at once.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        answer.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        answer.status = WEXITSTATUS(status);
    }
    return answer;
}

ChildAnswer runWithReadOnlyFolders(const std::vector<std::filesystem::path>& folders,
                                   const std::function<std::string()>& body) {
    // Root isn't held back by permission bits, so it needs read-only mounts. For other users the
    // modes are enough, and the body then runs in this process, not in a child.
    if (::geteuid() == 0) {
        return runWithPrivateMounts([&] {
            for (const auto& folder : folders) {
                if (std::string failed = bindReadOnly(folder); !failed.empty()) {
                    // The message takes the place of the body's output, while the child still
                    // exits with status 0.
                    return failed;
                }
            }
            return body();
        });
    }
    std::vector<unsigned> modes;
    for (const auto& folder : folders) {
        modes.push_back(modeOf(folder));
        ::chmod(folder.c_str(), 0500);
    }
    ChildAnswer answer{.status = 0, .output = body()};
    for (std::size_t i = 0; i < folders.size(); ++i) {
        ::chmod(folders[i].c_str(), modes[i]);
    }
    return answer;
}

std::string bindReadOnly(const std::filesystem::path& folder) {
    // Two steps are needed because Linux ignores the read-only flag while creating a bind mount;
    // the remount applies it.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return std::string("cannot bind ") + folder.string() + " read-only: " + std::strerror(errno);
    }
    return {};
}

// Returns an empty string on success. The folder must exist, and its former contents are hidden
// while the tmpfs is mounted.
std::string mountSmallTmpfs(const std::filesystem::path& folder, const std::string& size) {
    const std::string options = "size=" + size + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("cannot mount a tmpfs on ") + folder.string() + ": " + std::strerror(errno);
    }
    return {};
}

}  // namespace test
}  // namespace trevolan::history
