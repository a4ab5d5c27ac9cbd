#include "history/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "analysis/dates.h"
#include "history/history_messages.h"
#include "history/history_schema.h"
#include "history/sqlite_connection.h"
#include "history/sqlite_statement.h"
#include "history/stored_forms.h"

namespace trevolan::history {

namespace fs = std::filesystem;
using messages::Purpose;

namespace {

// Waiting for another program's write: SQLite's own busy time-out sleeps up
// to 100 ms between tries, so a writer that commits again and again can keep
// the lock for longer than the whole time-out. Trying every millisecond finds
// the gap between two of its transactions.
struct BusyWait {
    std::chrono::milliseconds timeout;
    std::chrono::steady_clock::time_point since{};
};

int waitWhileBusy(void* context, int tries) {
    auto& wait = *static_cast<BusyWait*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) {
        wait.since = now;
    }
    if (now - wait.since >= wait.timeout) {
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

constexpr std::chrono::milliseconds kDefaultBusyTimeout = std::chrono::seconds(5);

// A failure before it is put in the words of an operation.
struct Problem {
    FailureKind kind = FailureKind::Other;
    Text cause;
};

// The statements of the store, each prepared once per connection.
enum class Query : std::size_t {
    Header,
    UserVersion,
    JournalMode,
    Begin,
    Commit,
    Rollback,
    UpsertVideo,
    PutDay,
    CountDays,
    FirstDay,
    LastDay,
    UpdateSummary,
    Days,
    DayCount,
    LastFetched,
    Video,
    Videos,
    WatchedVideos,
    Watch,
    Unwatch,
    DropUnused,
    DeleteDays,
    DeleteVideo,
    IntegrityCheck,
    Count,
};

#define TREVOLAN_VIDEO_COLUMNS                                                                                     \
    "video_id, title, author, publish_time, category, music_author, music_title, day_count, first_day, last_day, " \
    "latest_plays, first_analysed, last_analysed, watched "

constexpr std::array<const char*, static_cast<std::size_t>(Query::Count)> kSql = {
    // Header: what the file is, read before anything is written to it.
    "SELECT (SELECT application_id FROM pragma_application_id()), (SELECT user_version FROM pragma_user_version()), "
    "(SELECT count(*) FROM sqlite_schema)",
    "PRAGMA user_version",
    "PRAGMA journal_mode = WAL",
    // IMMEDIATE takes the write lock at once, waiting through the busy handler;
    // a deferred transaction that reads first could not wait for it later.
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    // The old day count comes back unchanged: this statement does not set it.
    "INSERT INTO video (video_id, title, author, publish_time, category, music_author, music_title, first_analysed, "
    "last_analysed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8) "
    "ON CONFLICT (video_id) DO UPDATE SET "
    "title = coalesce(nullif(excluded.title, ''), title), "
    "author = coalesce(nullif(excluded.author, ''), author), "
    "publish_time = coalesce(nullif(excluded.publish_time, ''), publish_time), "
    "category = coalesce(nullif(excluded.category, ''), category), "
    "music_author = coalesce(nullif(excluded.music_author, ''), music_author), "
    "music_title = coalesce(nullif(excluded.music_title, ''), music_title), "
    "first_analysed = coalesce(min(first_analysed, excluded.first_analysed), excluded.first_analysed), "
    "last_analysed = coalesce(max(last_analysed, excluded.last_analysed), excluded.last_analysed) "
    "RETURNING id, day_count",
    "REPLACE INTO day (video, day, shown, plays, likes, comments, follows, downloads, shares, fetched) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
    "SELECT count(*) FROM day WHERE video = ?1",
    "SELECT day, shown FROM day WHERE video = ?1 ORDER BY day LIMIT 1",
    "SELECT day, shown, plays FROM day WHERE video = ?1 ORDER BY day DESC LIMIT 1",
    "UPDATE video SET day_count = ?2, first_day = ?3, last_day = ?4, latest_plays = ?5 WHERE id = ?1",
    "SELECT d.day, d.shown, d.plays, d.likes, d.comments, d.follows, d.downloads, d.shares, d.fetched "
    "FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = ?1 ORDER BY d.day",
    "SELECT day_count FROM video WHERE video_id = ?1",
    "SELECT max(d.fetched) FROM video AS v JOIN day AS d ON d.video = v.id WHERE v.video_id = ?1",
    "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video WHERE video_id = ?1",
    "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video ORDER BY last_analysed DESC NULLS LAST, video_id",
    "SELECT " TREVOLAN_VIDEO_COLUMNS "FROM video WHERE watched = 1 ORDER BY last_analysed DESC NULLS LAST, video_id",
    "INSERT INTO video (video_id, watched) VALUES (?1, 1) "
    "ON CONFLICT (video_id) DO UPDATE SET watched = 1 WHERE watched = 0",
    "UPDATE video SET watched = 0 WHERE video_id = ?1 AND watched = 1",
    "DELETE FROM video WHERE video_id = ?1 AND watched = 0 AND day_count = 0 AND last_analysed IS NULL",
    "DELETE FROM day WHERE video = (SELECT id FROM video WHERE video_id = ?1)",
    "DELETE FROM video WHERE video_id = ?1",
    "PRAGMA integrity_check",
};

#undef TREVOLAN_VIDEO_COLUMNS

std::int64_t secondsOf(TimePoint time) {
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

TimePoint timeOf(std::int64_t seconds) {
    return TimePoint(std::chrono::seconds(seconds));
}

std::optional<TimePoint> optionalTime(const SqliteStatement& row, int column) {
    if (row.columnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return timeOf(row.columnInt(column));
}

std::optional<Text> optionalText(const SqliteStatement& row, int column) {
    if (row.columnType(column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return row.columnText(column);
}

// A count as an integer when that gives the text back exactly, else as its text.
void bindCount(SqliteStatement& statement, int index, std::string_view count) {
    if (const std::optional<std::int64_t> value = exactInteger(count)) {
        statement.bind(index, *value);
    } else {
        statement.bind(index, count);
    }
}

// The date of a day row as received: `shown` when kept, else the key's own form.
Text dateOf(const SqliteStatement& row, int keyColumn, int shownColumn) {
    if (row.columnType(shownColumn) != SQLITE_NULL) {
        return row.columnText(shownColumn);
    }
    if (row.columnType(keyColumn) == SQLITE_INTEGER) {
        if (const auto day = analysis::dayOfDateNumber(row.columnInt(keyColumn))) {
            return analysis::formatDate(*day);
        }
    }
    return row.columnText(keyColumn);
}

VideoSummary videoOf(const SqliteStatement& row) {
    VideoSummary video;
    video.videoId = row.columnText(0);
    video.labels = {.title = row.columnText(1),
                    .author = row.columnText(2),
                    .publishTime = row.columnText(3),
                    .category = row.columnText(4),
                    .musicAuthor = row.columnText(5),
                    .musicTitle = row.columnText(6)};
    video.daysStored = static_cast<int>(row.columnInt(7));
    video.firstDay = optionalText(row, 8);
    video.lastDay = optionalText(row, 9);
    video.latestPlays = optionalText(row, 10);
    video.firstAnalysed = optionalTime(row, 11);
    video.lastAnalysed = optionalTime(row, 12);
    video.watched = row.columnInt(13) != 0;
    return video;
}

// "20240115T103000Z"
Text utcStamp(TimePoint time) {
    const std::time_t seconds = static_cast<std::time_t>(secondsOf(time));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &parts);
    return buffer;
}

// Renames without ever replacing an existing entry; errno tells why not.
bool moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: link() refuses a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    return ::unlink(from.c_str()) == 0;
}

bool entryExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path withSuffix(fs::path path, std::string_view suffix) {
    path += suffix;
    return path;
}

}  // namespace

class HistoryStore::Impl {
public:
    Impl(std::optional<fs::path> file, const StoreOptions& options)
        : m_file(std::move(file)),
          m_busyTimeout(options.busyTimeout.value_or(kDefaultBusyTimeout)),
          m_clock(options.clock.value_or([] { return std::chrono::system_clock::now(); })) {}

    ~Impl() { closeConnection(); }

    const std::optional<fs::path>& file() const { return m_file; }

    // Opens the store when needed, runs the operation, and turns what went
    // wrong into one line with the operation's prefix. Damage met on the way
    // sets the file aside, and the operation runs once more in a new store.
    template <typename T, typename Operation>
    Result<T> run(Purpose purpose, bool writes, Operation operation) {
        Result<T> result;
        std::optional<Problem> problem = openAndRun(writes, operation, result);
        if (problem && problem->kind == FailureKind::Damaged) {
            problem = setAside(result.notice);
            if (!problem) {
                result.value = T{};
                problem = openAndRun(writes, operation, result);
                if (problem && problem->kind == FailureKind::Damaged) {
                    problem->cause = messages::damagedAndKept(*m_file, problem->cause);
                }
            }
        }
        if (problem) {
            result.value = T{};
            result.failure = Failure{.kind = problem->kind, .reason = messages::failureLine(purpose, problem->cause)};
        }
        return result;
    }

    std::optional<Problem> record(const AnalysisRecord& analysis, RecordSummary& summary) {
        std::optional<Problem> problem = inTransaction([&] { return writeAnalysis(analysis, summary); });
        if (problem) {
            summary = {};
        }
        return problem;
    }

    std::optional<Problem> days(std::string_view videoId, std::vector<StoredDay>& days) {
        return query(
            Query::Days, [&](SqliteStatement& s) { s.bind(1, videoId); },
            [&](const SqliteStatement& row) {
                std::array<Text, analysis::kMetrics.size()> counts;
                for (std::size_t i = 0; i < counts.size(); ++i) {
                    counts[i] = row.columnText(static_cast<int>(2 + i));
                }
                days.push_back({.day = analysis::makeDay(dateOf(row, 0, 1), counts),
                                .fetchedAt = timeOf(row.columnInt(8))});
            });
    }

    std::optional<Problem> dayCount(std::string_view videoId, int& count) {
        return query(
            Query::DayCount, [&](SqliteStatement& s) { s.bind(1, videoId); },
            [&](const SqliteStatement& row) { count = static_cast<int>(row.columnInt(0)); });
    }

    std::optional<Problem> lastFetched(std::string_view videoId, std::optional<TimePoint>& time) {
        return query(
            Query::LastFetched, [&](SqliteStatement& s) { s.bind(1, videoId); },
            [&](const SqliteStatement& row) { time = optionalTime(row, 0); });
    }

    std::optional<Problem> video(std::string_view videoId, std::optional<VideoSummary>& video) {
        return query(
            Query::Video, [&](SqliteStatement& s) { s.bind(1, videoId); },
            [&](const SqliteStatement& row) { video = videoOf(row); });
    }

    std::optional<Problem> videos(Query which, std::vector<VideoSummary>& videos) {
        return query(
            which, [](SqliteStatement&) {}, [&](const SqliteStatement& row) { videos.push_back(videoOf(row)); });
    }

    // Runs the statements for each id in one transaction; `changed` adds up
    // the rows changed by the statement at `counted`.
    std::optional<Problem> change(std::span<const Text> videoIds, std::span<const Query> queries, std::size_t counted,
                                  int& changed) {
        std::optional<Problem> problem = inTransaction([&]() -> std::optional<Problem> {
            for (const Text& id : videoIds) {
                for (std::size_t i = 0; i < queries.size(); ++i) {
                    if (auto failed = step(queries[i], [&](SqliteStatement& s) { s.bind(1, id); })) {
                        return failed;
                    }
                    if (i == counted) {
                        changed += m_connection.changes();
                    }
                }
            }
            return std::nullopt;
        });
        if (problem) {
            changed = 0;
        }
        return problem;
    }

    std::optional<Problem> integrityCheck(Text& answer) {
        return query(
            Query::IntegrityCheck, [](SqliteStatement&) {},
            [&](const SqliteStatement& row) {
                answer += answer.empty() ? "" : "\n";
                answer += row.columnText(0);
            });
    }

private:
    template <typename T, typename Operation>
    std::optional<Problem> openAndRun(bool writes, Operation& operation, Result<T>& result) {
        if (auto problem = open()) {
            return problem;
        }
        if (writes && m_writeRefusal) {
            return m_writeRefusal;
        }
        return operation(*this, result.value);
    }

    // --- Opening ---

    std::optional<Problem> open() {
        if (m_connection.valid()) {
            return std::nullopt;
        }
        if (!m_file) {
            return Problem{FailureKind::NoLocation, messages::noHomeFolder()};
        }
        std::optional<Problem> problem = makeFile();
        if (!problem) {
            problem = openConnection();
        }
        if (problem) {
            // A damaged file is closed without a checkpoint, so it is set aside as it was.
            closeConnection(/*untouched=*/problem->kind == FailureKind::Damaged);
        }
        return problem;
    }

    // The missing folders (0700) and the file (0600), before SQLite opens it:
    // the -wal and -shm files SQLite makes take the mode of the file.
    std::optional<Problem> makeFile() {
        const fs::path& file = *m_file;
        const fs::path folder = folderOf(file);
        std::vector<fs::path> missing;
        for (fs::path f = folder; !f.empty() && !entryExists(f); f = f.parent_path()) {
            missing.push_back(f);
            if (f == f.parent_path()) {
                break;
            }
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
                return problemFromErrno(errno, messages::folderNotMade(*it, messages::systemReason(errno)));
            }
        }
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno != EEXIST) {
            return problemFromErrno(errno, messages::fileNotMade(file, messages::systemReason(errno)));
        }
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0) {
            return Problem{FailureKind::CannotOpen, messages::notOpened(file, messages::systemReason(errno))};
        }
        m_device = status.st_dev;
        m_inode = status.st_ino;
        return std::nullopt;
    }

    std::optional<Problem> openConnection() {
        SqliteError error;
        if (!m_connection.open(*m_file, error)) {
            return problemFrom(error);
        }
        sqlite3_busy_handler(m_connection.handle(), &waitWhileBusy, &m_busyWait);
        m_writeRefusal.reset();

        std::int64_t applicationId = 0;
        int version = 0;
        std::int64_t objects = 0;
        if (auto problem = query(
                Query::Header, [](SqliteStatement&) {},
                [&](const SqliteStatement& row) {
                    applicationId = row.columnInt(0);
                    version = static_cast<int>(row.columnInt(1));
                    objects = row.columnInt(2);
                })) {
            return problem;
        }
        const bool fresh = applicationId == 0 && version == 0 && objects == 0;
        if (!fresh && applicationId != kApplicationId) {
            return Problem{FailureKind::ForeignFile, messages::foreignFile(*m_file)};
        }
        if (version > kSchemaVersion) {
            // Readable, but nothing is written; query_only guards that.
            m_writeRefusal = Problem{FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)};
            SqliteError ignored;
            m_connection.execute("PRAGMA query_only = ON", ignored);
            return std::nullopt;
        }
        if (m_connection.readOnly()) {
            const Problem refusal{FailureKind::ReadOnly, messages::readOnly(*m_file, "")};
            if (version < kSchemaVersion) {
                return refusal;
            }
            m_writeRefusal = refusal;
            return std::nullopt;
        }
        if (auto problem = turnToWal()) {
            return problem;
        }
        // Each commit waits for the disk, so that a crash loses nothing committed.
        if (!m_connection.execute("PRAGMA synchronous = FULL", error)) {
            return problemFrom(error);
        }
        return migrate();
    }

    // Two programs opening a new file at once both read it in the old journal
    // mode; the one that asks second for the write lock to turn it to WAL holds
    // a read lock meanwhile, so SQLite fails it at once rather than wait (the
    // busy handler is not called, waiting could deadlock). Asking again reads
    // the file afresh and finds WAL already set.
    std::optional<Problem> turnToWal() {
        BusyWait wait{.timeout = m_busyTimeout};
        for (int tries = 0;; ++tries) {
            std::optional<Problem> problem = step(Query::JournalMode);
            if (!problem || problem->kind != FailureKind::Busy || waitWhileBusy(&wait, tries) == 0) {
                return problem;
            }
        }
    }

    // Brings the store to the current version in one transaction. The version
    // is read again inside it: another program may have migrated meanwhile.
    std::optional<Problem> migrate() {
        int version = 0;
        if (auto problem = readVersion(version)) {
            return problem;
        }
        if (version == kSchemaVersion) {
            return std::nullopt;
        }
        return inTransaction([&]() -> std::optional<Problem> {
            if (auto problem = readVersion(version)) {
                return problem;
            }
            if (version > kSchemaVersion) {
                return Problem{FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)};
            }
            const auto steps = migrations();
            for (auto v = static_cast<std::size_t>(version); v < steps.size(); ++v) {
                SqliteError error;
                if (!m_connection.execute(steps[v], error)) {
                    return problemFrom(error);
                }
            }
            // The version is the program's own constant, not input.
            const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
            SqliteError error;
            if (version < kSchemaVersion && !m_connection.execute(setVersion.c_str(), error)) {
                return problemFrom(error);
            }
            return std::nullopt;
        });
    }

    std::optional<Problem> readVersion(int& version) {
        return query(
            Query::UserVersion, [](SqliteStatement&) {},
            [&](const SqliteStatement& row) { version = static_cast<int>(row.columnInt(0)); });
    }

    // Renames the damaged file and its companions "<file>.broken-<time>",
    // unless another program has already put a new file in its place.
    std::optional<Problem> setAside(std::optional<Text>& notice) {
        const fs::path& file = *m_file;
        struct stat status {};
        const bool same = ::stat(file.c_str(), &status) == 0 && status.st_dev == m_device && status.st_ino == m_inode;
        closeConnection(/*untouched=*/true);
        if (!same) {
            return std::nullopt;
        }
        const Text stamp = utcStamp(m_clock());
        for (int attempt = 1; attempt < 100; ++attempt) {
            fs::path keptAs = withSuffix(file, ".broken-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : ""));
            if (moveWithoutReplacing(file, keptAs)) {
                // The WAL goes along: left behind, it would be replayed into the new store.
                for (const char* companion : {"-wal", "-shm"}) {
                    const fs::path from = withSuffix(file, companion);
                    if (entryExists(from) && !moveWithoutReplacing(from, withSuffix(keptAs, companion))) {
                        return Problem{FailureKind::Damaged,
                                       messages::damagedAndKept(from, messages::systemReason(errno))};
                    }
                }
                notice = messages::setAside(file, keptAs);
                return std::nullopt;
            }
            if (errno != EEXIST) {
                return Problem{FailureKind::Damaged, messages::damagedAndKept(file, messages::systemReason(errno))};
            }
        }
        return Problem{FailureKind::Damaged, messages::damagedAndKept(file, messages::systemReason(EEXIST))};
    }

    void closeConnection(bool untouched = false) {
        // The statements go first, so the connection really closes now.
        for (SqliteStatement& statement : m_statements) {
            statement.finalize();
        }
        if (untouched) {
            m_connection.closeUntouched();
        } else {
            m_connection.close();
        }
        m_writeRefusal.reset();
    }

    // --- Writing ---

    std::optional<Problem> writeAnalysis(const AnalysisRecord& analysis, RecordSummary& summary) {
        int version = 0;
        if (auto problem = readVersion(version)) {
            return problem;
        }
        if (version != kSchemaVersion) {
            m_writeRefusal = Problem{FailureKind::NewerStore, messages::newerStore(version, kSchemaVersion)};
            return m_writeRefusal;
        }
        const VideoLabels& labels = analysis.labels;
        const std::int64_t analysedAt = secondsOf(analysis.analysedAt);
        std::int64_t video = 0;
        int daysBefore = 0;
        auto problem = query(
            Query::UpsertVideo,
            [&](SqliteStatement& s) {
                s.bind(1, analysis.videoId);
                s.bind(2, labels.title);
                s.bind(3, labels.author);
                s.bind(4, labels.publishTime);
                s.bind(5, labels.category);
                s.bind(6, labels.musicAuthor);
                s.bind(7, labels.musicTitle);
                s.bind(8, analysedAt);
            },
            [&](const SqliteStatement& row) {
                video = row.columnInt(0);
                daysBefore = static_cast<int>(row.columnInt(1));
            });
        for (auto day = analysis.days.begin(); !problem && day != analysis.days.end(); ++day) {
            problem = step(Query::PutDay, [&](SqliteStatement& s) {
                s.bind(1, video);
                if (const auto* calendarDay = std::get_if<analysis::CalendarDay>(&day->key)) {
                    s.bind(2, std::int64_t{analysis::dateNumber(*calendarDay)});
                    if (analysis::formatDate(*calendarDay) == day->date) {
                        s.bindNull(3);
                    } else {
                        s.bind(3, day->date);
                    }
                } else {
                    s.bind(2, day->date);
                    s.bindNull(3);
                }
                for (std::size_t i = 0; i < day->counts.size(); ++i) {
                    bindCount(s, static_cast<int>(4 + i), day->counts[i].given);
                }
                s.bind(10, analysedAt);
            });
        }
        if (!problem) {
            problem = updateSummary(video, summary);
        }
        if (!problem) {
            summary.recorded = true;
            summary.newDays = summary.daysStored - daysBefore;
        }
        return problem;
    }

    // The video row's summary of its days, which the list of videos reads.
    std::optional<Problem> updateSummary(std::int64_t video, RecordSummary& summary) {
        const auto byVideo = [video](SqliteStatement& s) { s.bind(1, video); };
        Text firstDay;
        Text lastDay;
        Text latestPlays;
        auto problem = query(Query::CountDays, byVideo, [&](const SqliteStatement& row) {
            summary.daysStored = static_cast<int>(row.columnInt(0));
        });
        if (!problem) {
            problem =
                query(Query::FirstDay, byVideo, [&](const SqliteStatement& row) { firstDay = dateOf(row, 0, 1); });
        }
        if (!problem) {
            problem = query(Query::LastDay, byVideo, [&](const SqliteStatement& row) {
                lastDay = dateOf(row, 0, 1);
                latestPlays = row.columnText(2);
            });
        }
        if (!problem) {
            problem = step(Query::UpdateSummary, [&](SqliteStatement& s) {
                s.bind(1, video);
                s.bind(2, std::int64_t{summary.daysStored});
                s.bind(3, firstDay);
                s.bind(4, lastDay);
                bindCount(s, 5, latestPlays);
            });
        }
        return problem;
    }

    // Runs `body` between BEGIN IMMEDIATE and COMMIT; rolls back when
    // anything fails.
    template <typename Body>
    std::optional<Problem> inTransaction(Body body) {
        if (auto problem = step(Query::Begin)) {
            return problem;
        }
        std::optional<Problem> problem = body();
        if (!problem) {
            problem = step(Query::Commit);
        }
        if (problem) {
            rollback();
        }
        return problem;
    }

    void rollback() {
        // Nothing to do when SQLite has already rolled back (a full disk, say).
        if (sqlite3_get_autocommit(m_connection.handle()) == 0) {
            step(Query::Rollback);
        }
    }

    // --- Statements ---

    // Runs a statement with its parameters bound by `bind`, handing each
    // result row to `row`.
    template <typename Bind, typename Row>
    std::optional<Problem> query(Query which, Bind bind, Row row) {
        SqliteStatement& statement = m_statements[static_cast<std::size_t>(which)];
        if (!statement.valid()) {
            const int code = statement.prepare(m_connection.handle(), kSql[static_cast<std::size_t>(which)]);
            if (code != SQLITE_OK) {
                return problemFrom(m_connection.lastError(code));
            }
        }
        StatementUse use(statement);
        bind(statement);
        for (;;) {
            const int code = statement.step();
            if (code == SQLITE_ROW) {
                row(statement);
            } else if (code == SQLITE_DONE) {
                return std::nullopt;
            } else {
                return problemFrom(m_connection.lastError(code));
            }
        }
    }

    template <typename Bind>
    std::optional<Problem> step(Query which, Bind bind) {
        return query(which, bind, [](const SqliteStatement&) {});
    }

    std::optional<Problem> step(Query which) {
        return step(which, [](SqliteStatement&) {});
    }

    // --- Failures ---

    Problem problemFromErrno(int errorNumber, Text cause) const {
        switch (errorNumber) {
        case EACCES:
        case EPERM:
        case EROFS:
            return {FailureKind::ReadOnly, std::move(cause)};
        case ENOSPC:
        case EDQUOT:
            return {FailureKind::DiskFull, messages::diskFull(*m_file)};
        default:
            return {FailureKind::CannotOpen, std::move(cause)};
        }
    }

    // When the file's folder takes no writes, which is why SQLite could not
    // make its -wal and -shm files.
    std::optional<Problem> readOnlyFolder() const {
        const fs::path folder = folderOf(*m_file);
        if (::access(folder.c_str(), W_OK) == 0 || (errno != EROFS && errno != EACCES)) {
            return std::nullopt;
        }
        return Problem{FailureKind::ReadOnly, messages::readOnly(folder, messages::systemReason(errno))};
    }

    Problem problemFrom(const SqliteError& error) const {
        const fs::path& file = *m_file;
        const Text system = error.systemErrno != 0 ? messages::systemReason(error.systemErrno) : Text();
        switch (error.primaryCode()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: {
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(m_busyTimeout).count();
            return {FailureKind::Busy, messages::busy(static_cast<int>(seconds))};
        }
        case SQLITE_READONLY:
            return readOnlyFolder().value_or(Problem{FailureKind::ReadOnly, messages::readOnly(file, system)});
        case SQLITE_FULL:
            return {FailureKind::DiskFull, messages::diskFull(file)};
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return {FailureKind::Damaged, error.message};
        case SQLITE_CANTOPEN:
            // In a read-only folder SQLite cannot make the -shm file, and says
            // only that it cannot open it.
            if (auto problem = readOnlyFolder()) {
                return *problem;
            }
            return problemFromErrno(error.systemErrno,
                                    messages::notOpened(file, system.empty() ? error.message : system));
        case SQLITE_IOERR:
            if (error.systemErrno == ENOSPC || error.systemErrno == EDQUOT || error.systemErrno == EROFS) {
                return problemFromErrno(error.systemErrno, messages::ioError(file, system));
            }
            return {FailureKind::IoError, messages::ioError(file, system.empty() ? error.message : system)};
        case SQLITE_ERROR:
            // A newer layout that this version's statements do not fit.
            if (m_writeRefusal && m_writeRefusal->kind == FailureKind::NewerStore) {
                return *m_writeRefusal;
            }
            return {FailureKind::Other, error.message};
        default:
            return {FailureKind::Other, error.message};
        }
    }

    std::optional<fs::path> m_file;
    std::chrono::milliseconds m_busyTimeout;
    BusyWait m_busyWait{.timeout = m_busyTimeout};
    std::function<TimePoint()> m_clock;
    SqliteConnection m_connection;
    std::array<SqliteStatement, static_cast<std::size_t>(Query::Count)> m_statements;
    // Why the open store takes no writes (a newer layout, a read-only file).
    std::optional<Problem> m_writeRefusal;
    // The file that was opened, to tell whether it is still the one at the path.
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

HistoryStore::HistoryStore(std::optional<fs::path> file, const StoreOptions& options)
    : m_impl(std::make_unique<Impl>(std::move(file), options)) {}

HistoryStore::~HistoryStore() = default;
HistoryStore::HistoryStore(HistoryStore&& other) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&& other) noexcept = default;

const std::optional<fs::path>& HistoryStore::file() const {
    return m_impl->file();
}

Result<> HistoryStore::open() {
    return m_impl->run<std::monostate>(Purpose::Read, /*writes=*/false,
                                       [](Impl&, std::monostate&) { return std::optional<Problem>(); });
}

Result<RecordSummary> HistoryStore::record(const AnalysisRecord& analysis) {
    if (analysis.days.empty()) {
        return {};
    }
    return m_impl->run<RecordSummary>(Purpose::Save, /*writes=*/true, [&](Impl& store, RecordSummary& summary) {
        return store.record(analysis, summary);
    });
}

Result<std::vector<StoredDay>> HistoryStore::days(std::string_view videoId) {
    return m_impl->run<std::vector<StoredDay>>(
        Purpose::Read, /*writes=*/false,
        [&](Impl& store, std::vector<StoredDay>& days) { return store.days(videoId, days); });
}

Result<int> HistoryStore::dayCount(std::string_view videoId) {
    return m_impl->run<int>(Purpose::Read, /*writes=*/false,
                            [&](Impl& store, int& count) { return store.dayCount(videoId, count); });
}

Result<std::optional<TimePoint>> HistoryStore::lastFetched(std::string_view videoId) {
    return m_impl->run<std::optional<TimePoint>>(
        Purpose::Read, /*writes=*/false,
        [&](Impl& store, std::optional<TimePoint>& time) { return store.lastFetched(videoId, time); });
}

Result<std::optional<VideoSummary>> HistoryStore::video(std::string_view videoId) {
    return m_impl->run<std::optional<VideoSummary>>(
        Purpose::Read, /*writes=*/false,
        [&](Impl& store, std::optional<VideoSummary>& video) { return store.video(videoId, video); });
}

Result<std::vector<VideoSummary>> HistoryStore::videos() {
    return m_impl->run<std::vector<VideoSummary>>(
        Purpose::Read, /*writes=*/false,
        [](Impl& store, std::vector<VideoSummary>& videos) { return store.videos(Query::Videos, videos); });
}

Result<std::vector<VideoSummary>> HistoryStore::watchedVideos() {
    return m_impl->run<std::vector<VideoSummary>>(
        Purpose::Read, /*writes=*/false,
        [](Impl& store, std::vector<VideoSummary>& videos) { return store.videos(Query::WatchedVideos, videos); });
}

Result<int> HistoryStore::watch(std::span<const Text> videoIds) {
    static constexpr std::array kQueries = {Query::Watch};
    return m_impl->run<int>(Purpose::Change, /*writes=*/true, [&](Impl& store, int& changed) {
        return store.change(videoIds, kQueries, /*counted=*/0, changed);
    });
}

Result<int> HistoryStore::unwatch(std::span<const Text> videoIds) {
    static constexpr std::array kQueries = {Query::Unwatch, Query::DropUnused};
    return m_impl->run<int>(Purpose::Change, /*writes=*/true, [&](Impl& store, int& changed) {
        return store.change(videoIds, kQueries, /*counted=*/0, changed);
    });
}

Result<int> HistoryStore::deleteVideos(std::span<const Text> videoIds) {
    // The days first, while the video row still names them; the video rows count.
    static constexpr std::array kQueries = {Query::DeleteDays, Query::DeleteVideo};
    return m_impl->run<int>(Purpose::Change, /*writes=*/true, [&](Impl& store, int& changed) {
        return store.change(videoIds, kQueries, /*counted=*/1, changed);
    });
}

Result<Text> HistoryStore::integrityCheck() {
    return m_impl->run<Text>(Purpose::Read, /*writes=*/false,
                             [](Impl& store, Text& answer) { return store.integrityCheck(answer); });
}

}  // namespace trevolan::history
