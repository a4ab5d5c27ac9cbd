#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "history/history_result.h"
#include "history/history_types.h"
#include "history/store_address.h"

namespace trevolan::history {

struct StoreOptions {
    // How long an operation waits for another program's write to end: 5 s.
    std::optional<std::chrono::milliseconds> busyTimeout;
    // The time that names a damaged file set aside: the system clock.
    std::optional<std::function<TimePoint()>> clock;
    // A damaged file, or one that is not a history of this program, is set
    // aside and a new store started in its place (the default file, which is
    // the program's own); otherwise (a file the user named) it is refused
    // and left as it is: false.
    std::optional<bool> setAsideDamaged;
    // A PostgreSQL store: how long connecting may take (10 s, unless the
    // address sets connect_timeout) and each statement (30 s).
    std::optional<std::chrono::seconds> connectTimeout;
    std::optional<std::chrono::seconds> statementTimeout;
    // Read only and never changed (the source of a copy): every write fails;
    // a file of an older layout is read from an upgraded copy in the
    // temporary folder, and a database of an older layout is refused.
    std::optional<bool> readOnly;
    // Who uses the store, as user@host: whose desktop marks are read and
    // written, and in a database who fetched each day recorded. The login
    // name and the machine's name.
    std::optional<Text> person;
};

class StoreSession;
enum class Access;
namespace messages {
enum class Purpose;
}

// The name of the store's setting that says for how many hours a watched
// video refreshed by anyone is not refreshed again (a whole number of hours).
inline constexpr std::string_view kRefreshSkipHoursSetting = "refreshSkipHours";
inline constexpr std::chrono::hours kDefaultRefreshSkipHours{20};

// Whether this program is to refresh a watched video now. A store one person
// keeps (a SQLite file) always says yes.
struct RefreshTurn {
    bool mine = false;
    // Not mine: when it was last refreshed and by whom (user@host); none when
    // another program is refreshing it at this moment.
    std::optional<TimePoint> refreshedAt;
    Text refreshedBy;
};

// The history of analyses, in one SQLite file or in a PostgreSQL database
// (see below); what follows tells of the file, and each operation does the
// same in a database.
//
// In one SQLite file (WAL journal, synchronous=FULL,
// the layout version in PRAGMA user_version). Missing folders are made 0700
// and the file 0600 by the first operation. Each operation opens the store
// when it is not open yet, so one that could not be opened (a read-only
// folder, a full disk) is tried again by the next.
//
// A file that is not a SQLite database, a damaged one, or one whose layout
// (tables, indexes, triggers, views, version) is not what this program makes,
// is refused and left as it is; with StoreOptions::setAsideDamaged it is
// renamed "<file>.broken-<UTC time>" (with its -wal and -shm), nothing
// deleted, and the operation that found it goes on in a new store and
// carries a notice saying so. A store of a newer layout is read but never
// written; another program's SQLite file is left alone. Every connection is
// defensive and trusts nothing in the schema.
//
// Writes wait up to the busy time-out for another writer, so two programs can
// record at once.
//
// In a PostgreSQL database (libpq, one connection per store, opened by the
// first operation and again after it was lost), which several people share:
// the layout is made and migrated by whichever program comes first, under an
// advisory lock; a day fetched again replaces the stored one only when it was
// fetched later, and keeps who fetched it (user@host). A server that cannot
// be reached, a refused password or a missing database fails the operation
// in one line that names host, port and database only.
//
// Movable, not copyable; one thread at a time.
class HistoryStore {
public:
    // Without a file (no place for the default one) every operation fails and says why.
    explicit HistoryStore(std::optional<std::filesystem::path> file, const StoreOptions& options = {});
    explicit HistoryStore(const std::filesystem::path& file, const StoreOptions& options = {});
    // A file or a database (see parseStoreAddress).
    explicit HistoryStore(const StoreAddress& address, const StoreOptions& options = {});
    // No store at all: every operation fails with this (a settings file that
    // names no usable history).
    explicit HistoryStore(Failure refusal);
    ~HistoryStore();
    HistoryStore(HistoryStore&& other) noexcept;
    HistoryStore& operator=(HistoryStore&& other) noexcept;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // The SQLite file; none for a database.
    const std::optional<std::filesystem::path>& file() const;
    // Where the store is, safe to show (a database's password never is).
    Text description() const;

    // Opens the store now instead of at the first operation: makes the file
    // on its first use and brings it to the current version. A damaged file
    // set aside on the way is told in the notice.
    Result<> open();

    // Records the labels and day rows of one analysis in one transaction. A
    // day already stored is replaced; an empty label keeps the stored one. An
    // analysis without day rows records nothing (and opens nothing).
    Result<RecordSummary> record(const AnalysisRecord& analysis);

    // A video's stored days in date order: recognisable dates by date, then
    // the others in the byte order of their texts. None for an unknown video.
    Result<std::vector<StoredDay>> days(std::string_view videoId);
    Result<int> dayCount(std::string_view videoId);
    // When the video's days were last fetched; nothing without days.
    Result<std::optional<TimePoint>> lastFetched(std::string_view videoId);

    // One stored video; nothing for an unknown one.
    Result<std::optional<VideoSummary>> video(std::string_view videoId);

    // The stored videos, the last analysed first (never analysed ones last),
    // then by id.
    Result<std::vector<VideoSummary>> videos();
    Result<std::vector<VideoSummary>> watchedVideos();

    // Watch or stop watching videos, stored or not yet; the number changed.
    // A video that is neither watched nor analysed is not kept.
    Result<int> watch(std::span<const Text> videoIds);
    Result<int> unwatch(std::span<const Text> videoIds);
    // Deletes videos with their days; the number deleted.
    Result<int> deleteVideos(std::span<const Text> videoIds);

    // The alerts kept, the newest first: every one, or those not shown on
    // this person's desktop with those raised since the query's time. Each
    // alert's deliveredAt is this person's mark.
    Result<std::vector<StoredAlert>> alerts(const AlertQuery& query);
    // The alerts raised since a time that have not gone out on a channel yet:
    // to this person's desktop, or to the team's webhook.
    Result<std::vector<StoredAlert>> pendingAlerts(AlertChannel channel, TimePoint raisedSince);
    // Marks alerts gone out on a channel (the desktop when not given) at a
    // time: shown to this person, or posted for the team; the number marked
    // (one marked before stays as it was). With no alerts it writes nothing
    // and fails only where nothing could be marked.
    Result<int> markDelivered(std::span<const std::int64_t> alertIds, TimePoint at,
                              AlertChannel channel = AlertChannel::Desktop);

    // Alerts of another store (history copy): each one this store does not
    // hold for its video, day and rule is added with its raised and posted
    // times; one it holds gains the posted mark it lacks. Desktop marks are
    // not taken from them (deliveredAt is one person's): see putDesktopMarks.
    // Alerts of videos it does not hold are left out. The number added.
    Result<int> putAlerts(std::span<const StoredAlert> alerts);
    // Every desktop mark kept, everyone's, by video, day, rule and person;
    // and marks of another store (history copy) added where this store holds
    // the alert and lacks the mark. The number added.
    Result<std::vector<DesktopMark>> desktopMarks();
    Result<int> putDesktopMarks(std::span<const DesktopMark> marks);

    // A video's rule settings (none overridden for an unknown video), and
    // setting them all at once: false for a video the store does not hold.
    Result<analysis::RuleSettings> ruleSettings(std::string_view videoId);
    Result<bool> setRuleSettings(std::string_view videoId, const analysis::RuleSettings& settings);

    // The program's own settings by name (the webhook's address, say); none
    // for one not set, and setting none removes it.
    Result<std::optional<Text>> setting(std::string_view name);
    Result<> setSetting(std::string_view name, const std::optional<Text>& value);

    // A number that differs from the one read before when another program has
    // written to the store in between (SQLite's PRAGMA data_version; in a
    // database, a sequence every write transaction advances); this store's
    // own writes leave it. Cheap: no table is read.
    Result<std::int64_t> dataVersion();

    // A refresh of a watched video that several programs may run at once (a
    // team's database): the video is taken under a lock, unless another
    // program holds it or anyone refreshed it in the last `skipWithin` (by
    // the database's clock). A turn that is mine is ended by endRefresh,
    // which frees the lock and, when the video was recorded, keeps that it
    // was refreshed now and by whom; a lock of a program that ends without it
    // goes with its connection. A SQLite file gives every turn and keeps nothing.
    Result<RefreshTurn> beginRefresh(std::string_view videoId, std::chrono::hours skipWithin);
    Result<> endRefresh(std::string_view videoId, bool recorded);

    // SQLite's PRAGMA integrity_check: "ok", or the problems one a line. In
    // a database: "ok" when its tables and columns are the layout's, else
    // what differs one a line.
    Result<Text> integrityCheck();

private:
    template <typename T, typename Operation>
    Result<T> run(messages::Purpose purpose, Access access, Operation operation);

    std::optional<std::filesystem::path> m_file;
    Text m_description;
    Text m_person;     // user@host: whose desktop marks are read and written
    Text m_fetchedBy;  // user@host, kept with each day recorded in a database
    std::unique_ptr<StoreSession> m_session;
};

}  // namespace trevolan::history
