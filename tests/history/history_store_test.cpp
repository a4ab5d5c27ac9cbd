/*
 * Drives HistoryStore against a real SQLite file in the fixture's temporary folder: a test records
 * analyses, then reads them back through the store's own queries. Input comes from analysisOf,
 * whose dates and counts follow from an offset and a seed, so expected rows can be worked out
 * instead of written down. Two further views check the store from outside: mergedDays has to build
 * the same days in memory, and the sqlite3 shell reads the layout and contents straight from the
 * file. The fixture's helpers unwrap results that must succeed; tests that look at a failure
 * state, a count or a notice call the store directly.
 */
#include "history/history_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "history/day_order.h"
#include "history/history_schema.h"
#include "tests/history/history_test_support.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using test::analysisOf;
using test::dayRow;
using test::secondsAfterEpoch;
using test::storedDaysOf;

// GoogleTest builds a new fixture object for each test, so no test sees another's records. The
// helpers use EXPECT because ASSERT needs a function returning void; after a failure they carry on
// and return whatever value the result holds. The failure reason is dereferenced only when the
// expectation fails, since the macro skips the streamed message on success.
class HistoryStoreTest : public ::testing::Test {
protected:
    // Just names the path; nothing is created here, which lets a test check whether the store made
    // the file.
    std::filesystem::path file() const { return m_dir / "history.sqlite3"; }

    // Records and expects it to work.
    RecordSummary record(HistoryStore& store, const AnalysisRecord& analysis) {
        const Result<RecordSummary> result = store.record(analysis);
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        // A notice counts as a failure here too, so a test that expects one has to call
        // store.record itself.
        EXPECT_FALSE(result.notice.has_value());
        return result.value;
    }

    std::vector<StoredDay> days(HistoryStore& store, std::string_view videoId) {
        const auto result = store.days(videoId);
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        return result.value;
    }

    // Keeps the order in which the store returns the days, so comparing the result checks the
    // sorting as well as the contents.
    std::vector<Text> dates(HistoryStore& store, std::string_view videoId) {
        std::vector<Text> dates;
        for (const StoredDay& day : days(store, videoId)) {
            dates.push_back(day.day.date);
        }
        return dates;
    }

    std::vector<VideoSummary> videos(HistoryStore& store) {
        const auto result = store.videos();
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        return result.value;
    }

    // Outlives the stores, which are locals of the test bodies and so are destroyed before the
    // fixture.
    trevolan::test::TempDir m_dir;
};

TEST_F(HistoryStoreTest, GivesBackARecordedAnalysis) {
    HistoryStore store(file());
    const AnalysisRecord analysis =
        analysisOf("7301", /*firstOffset=*/0, /*count=*/3, secondsAfterEpoch(1'700'000'000));

    EXPECT_EQ(record(store, analysis), (RecordSummary{.recorded = true, .newDays = 3, .daysStored = 3}));

    EXPECT_EQ(days(store, "7301"), storedDaysOf(analysis));
    EXPECT_EQ(store.dayCount("7301").value, 3);
    EXPECT_EQ(store.lastFetched("7301").value, analysis.analysedAt);
    // The list entry is derived from the days: offsets 0 to 2 give the first and last dates, the
    // latest plays are those of the last day and not a sum, and growth must equal what growthOf
    // computes from the same days in memory.
    EXPECT_EQ(videos(store), (std::vector<VideoSummary>{{.videoId = "7301",
                                                         .labels = analysis.labels,
                                                         .daysStored = 3,
                                                         .firstDay = "2024-01-01",
                                                         .lastDay = "2024-01-03",
                                                         .latestPlays = analysis.days[2].plays().given,
                                                         .firstAnalysed = analysis.analysedAt,
                                                         .lastAnalysed = analysis.analysedAt,
                                                         .watched = false,
                                                         .growth = analysis::growthOf(analysis.days)}}));
}

// An unknown video is an ordinary answer, not a failure: results are ok and hold an empty list,
// zero or no value. Another video is recorded first so that the queries run against a store that
// has rows to leave out.
TEST_F(HistoryStoreTest, AnUnknownVideoHasNothingStored) {
    HistoryStore store(file());
    record(store, analysisOf("1", 0, 2, secondsAfterEpoch(100)));

    EXPECT_TRUE(days(store, "2").empty());
    EXPECT_EQ(store.dayCount("2").value, 0);
    const auto fetched = store.lastFetched("2");
    EXPECT_TRUE(fetched.ok());
    EXPECT_FALSE(fetched.value.has_value());
    const auto video = store.video("2");
    EXPECT_TRUE(video.ok());
    EXPECT_FALSE(video.value.has_value());
}

// Two analyses on different days: the stored days are their union, a day
// fetched again holds the later figures, and the summary follows.
TEST_F(HistoryStoreTest, MergesAnalysesAndReplacesRefetchedDays) {
    HistoryStore store(file());
    // Offsets 0 to 29 here and 20 to 49 below overlap on ten days. The seeds keep the figures
    // apart: the first count of offset 20 is 21000 in this analysis and 500000 in the second, so a
    // day left unreplaced would show.
    const AnalysisRecord first = analysisOf("7301", /*firstOffset=*/0, /*count=*/30, secondsAfterEpoch(1000), 1);
    const AnalysisRecord second = analysisOf("7301", /*firstOffset=*/20, /*count=*/30, secondsAfterEpoch(2000), 500);

    EXPECT_EQ(record(store, first).newDays, 30);
    // Of the second analysis's 30 days, 10 replace stored ones and 20 are new, which makes 30 + 20
    // = 50 in all.
    EXPECT_EQ(record(store, second), (RecordSummary{.recorded = true, .newDays = 20, .daysStored = 50}));

    std::vector<StoredDay> expected = storedDaysOf(first);
    // Leaves offsets 0 to 19, the days the second analysis doesn't touch; its own 30 days follow,
    // carrying the later fetch time.
    expected.resize(20);
    for (const StoredDay& day : storedDaysOf(second)) {
        expected.push_back(day);
    }
    EXPECT_EQ(days(store, "7301"), expected);
    // The merge in memory has to agree with the store row for row, fetch times included.
    EXPECT_EQ(mergedDays(storedDaysOf(first), second.days, second.analysedAt), expected);
    EXPECT_EQ(store.lastFetched("7301").value, secondsAfterEpoch(2000));

    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].daysStored, 50);
    EXPECT_EQ(list[0].firstDay, "2024-01-01");
    // Offset 49 from 1 January: offset 31 is 1 February, so 18 days further is 19 February.
    EXPECT_EQ(list[0].lastDay, "2024-02-19");
    EXPECT_EQ(list[0].latestPlays, second.days.back().plays().given);
    EXPECT_EQ(list[0].firstAnalysed, secondsAfterEpoch(1000));
    EXPECT_EQ(list[0].lastAnalysed, secondsAfterEpoch(2000));
}

// The analysed times stay the earliest and the latest, whatever order the
// analyses come in.
TEST_F(HistoryStoreTest, KeepsTheEarliestAndLatestAnalysedTimes) {
    HistoryStore store(file());
    // The second time lowers the earliest, the third raises the latest, and 1500 falls between
    // them and must move neither. A store that simply kept the last time received would report
    // 1500.
    for (const std::int64_t at : {2000, 1000, 3000, 1500}) {
        record(store, analysisOf("9", 0, 1, secondsAfterEpoch(at)));
    }
    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].firstAnalysed, secondsAfterEpoch(1000));
    EXPECT_EQ(list[0].lastAnalysed, secondsAfterEpoch(3000));
}

// A later analysis brings new labels; one whose labels are empty (the info
// query failed) keeps the stored ones.
TEST_F(HistoryStoreTest, KeepsStoredLabelsWhenAnAnalysisHasNone) {
    HistoryStore store(file());
    AnalysisRecord analysis = analysisOf("5", 0, 1, secondsAfterEpoch(10));
    record(store, analysis);

    // Labels are merged one by one: the new title replaces the stored one, while the empty music
    // title leaves the stored one in place although the same record brings other labels.
    analysis.labels.title = "新标题";
    analysis.labels.musicTitle = "";
    analysis.analysedAt = secondsAfterEpoch(20);
    record(store, analysis);
    // Built afresh from the same arguments, because the labels in analysis have been changed by
    // now.
    VideoLabels expected = analysisOf("5", 0, 1, secondsAfterEpoch(10)).labels;
    expected.title = "新标题";
    EXPECT_EQ(videos(store).at(0).labels, expected);

    analysis.labels = {};
    record(store, analysis);
    EXPECT_EQ(videos(store).at(0).labels, expected);
    // One video alone reads the same row as the list.
    EXPECT_EQ(store.video("5").value, videos(store).at(0));
}

// Recording an analysis without days succeeds but reports recorded as false, both before the file
// exists and once the store is in use.
TEST_F(HistoryStoreTest, AnAnalysisWithoutDaysRecordsNothing) {
    HistoryStore store(file());
    AnalysisRecord empty = analysisOf("1", 0, 0, secondsAfterEpoch(10));

    const Result<RecordSummary> first = store.record(empty);
    EXPECT_TRUE(first.ok());
    EXPECT_FALSE(first.value.recorded);
    EXPECT_FALSE(std::filesystem::exists(file())) << "nothing to record opens nothing";

    record(store, analysisOf("2", 0, 1, secondsAfterEpoch(10)));
    // Now the database is open and has a row, so this checks that the empty analysis doesn't leave
    // a video "1" with no days behind.
    EXPECT_FALSE(store.record(empty).value.recorded);
    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].videoId, "2");
}

// Counts come back exactly as they were given, whatever they look like.
TEST_F(HistoryStoreTest, GivesCountsBackExactlyAsGiven) {
    // The long numbers sit on and just past the limits of a signed 64-bit integer:
    // 9223372036854775807 fits and 9223372036854775808 doesn't. Texts such as "007", "+1" and "-0"
    // do have an integer value, but would come back changed if that value were all that was kept.
    const std::vector<Text> counts = {"0",
                                      "7",
                                      "-3",
                                      "2147483648",
                                      "9223372036854775807",
                                      "-9223372036854775808",
                                      "9223372036854775808",
                                      "99999999999999999999",
                                      "007",
                                      "+1",
                                      "-0",
                                      "1.0",
                                      "1e3",
                                      " 1",
                                      "1 ",
                                      "",
                                      "１２",
                                      "abc"};
    AnalysisRecord analysis{.videoId = "v", .labels = {}, .days = {}, .analysedAt = secondsAfterEpoch(5)};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        std::array<Text, analysis::kMetrics.size()> texts;
        // Each metric gets the same text, so all the count columns meet each form.
        texts.fill(counts[i]);
        // These dates aren't in a recognised form, so they sort by their bytes. Starting at 100
        // keeps the numbers at three digits, "day 100" to "day 117", and byte order then matches
        // the order of counts; with "day 9" and "day 10" it would not.
        analysis.days.push_back(analysis::makeDay("day " + std::to_string(100 + i), texts));
    }
    HistoryStore store(file());
    record(store, analysis);

    const std::vector<StoredDay> stored = days(store, "v");
    ASSERT_EQ(stored.size(), counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) {
        for (const analysis::Count& count : stored[i].day.counts) {
            EXPECT_EQ(count.given, counts[i]) << "day " << i;
        }
    }
    // The last day holds "abc", so the summary has to pass on even a text that is no number.
    EXPECT_EQ(videos(store).at(0).latestPlays, counts.back());
}

// One parameter set. The name becomes part of the test's name, so it must consist of letters,
// digits and underscores; stored must not be empty, since the test takes its first and last
// entries.
struct DateCase {
    const char* name;
    std::vector<Text> received;  // recorded in this order, one analysis each
    std::vector<Text> stored;    // the dates given back, in date order
};

// Adds GetParam to the fixture's helpers; the DateCase values are supplied by the instantiation
// below.
class HistoryDateTest : public HistoryStoreTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(HistoryDateTest, KeysDaysByTheirDate) {
    HistoryStore store(file());
    std::int64_t at = 100;
    for (const Text& date : GetParam().received) {
        // Each analysis is stamped one second after the one before, so order of arrival and order
        // of analysis agree on which spelling of a day came last.
        record(store, {.videoId = "v", .labels = {}, .days = {dayRow(date, 1)}, .analysedAt = secondsAfterEpoch(at++)});
    }
    EXPECT_EQ(dates(store, "v"), GetParam().stored);
    // The days merged in memory, as the all-records figures show them before
    // recording, come out as the store keeps them.
    std::vector<StoredDay> merged;
    for (const Text& date : GetParam().received) {
        // Needs a name of its own: the span passed on the next line refers to this object and
        // doesn't copy it.
        const analysis::Day row = dayRow(date, 1);
        // The fetch time is left at its default because only the dates are compared.
        merged = mergedDays(merged, std::span(&row, 1), {});
    }
    std::vector<Text> mergedDates;
    for (const StoredDay& day : merged) {
        mergedDates.push_back(day.day.date);
    }
    EXPECT_EQ(mergedDates, GetParam().stored);
    const VideoSummary video = videos(store).at(0);
    EXPECT_EQ(video.daysStored, static_cast<int>(GetParam().stored.size()));
    // First and last follow the stored order, so an unrecognised text can be the last day: in the
    // byte order case it is "d2", not a date.
    EXPECT_EQ(video.firstDay, GetParam().stored.front());
    EXPECT_EQ(video.lastDay, GetParam().stored.back());
}

// Byte order explains the less obvious results: a space sorts before digits, "-" before "." and
// "D" before "d". In the byte order case seven received texts leave six rows, because "d1" comes
// twice while "D1" is a different text. In LeapDays, 1900 and 2023 had no 29 February, so those
// two are kept as plain text after the real dates, even though 1900 would come first as a year.
INSTANTIATE_TEST_SUITE_P(Dates, HistoryDateTest,
                         ::testing::Values(
                             // One day in the three recognised forms is one day, shown as last received.
                             DateCase{"OneDayInThreeForms", {"2024-03-01", "20240301", "2024/03/01"}, {"2024/03/01"}},
                             DateCase{"CompactFormLast", {"2024/03/01", "2024-03-01", "20240301"}, {"20240301"}},
                             // Recognised dates sort by date, whatever their form.
                             DateCase{"MixedFormsInDateOrder",
                                      {"20240310", "2024-02-29", "2023/12/31", "2024-03-02"},
                                      {"2023/12/31", "2024-02-29", "2024-03-02", "20240310"}},
                             // Anything else is kept as received, matched by its exact text, and
                             // sorts after every recognised date, in byte order.
                             DateCase{"UnrecognisedAfterDatesInByteOrder",
                                      {"d2", "2024-01-05", "D1", "d1", "2024-02-30", "2024-1-5", "d1"},
                                      {"2024-01-05", "2024-02-30", "2024-1-5", "D1", "d1", "d2"}},
                             DateCase{"SpacesAndOtherSeparatorsAreNotRecognised",
                                      {" 2024-01-05", "2024.01.05", "2024-01/05", "2024-01-05"},
                                      {"2024-01-05", " 2024-01-05", "2024-01/05", "2024.01.05"}},
                             DateCase{"LeapDays",
                                      {"2023-02-29", "2024-02-29", "2000-02-29", "1900-02-29"},
                                      {"2000-02-29", "2024-02-29", "1900-02-29", "2023-02-29"}}),
                         [](const ::testing::TestParamInfo<DateCase>& param) { return param.param.name; });

// Ids are chosen against the order of insertion: "a" and "b" share the time 300 and come out by id
// although "b" was recorded first, and the videos without a time come last, also by id, although
// "z" was given before "y".
TEST_F(HistoryStoreTest, ListsTheLastAnalysedFirstAndNeverAnalysedLast) {
    HistoryStore store(file());
    record(store, analysisOf("b", 0, 1, secondsAfterEpoch(300)));
    record(store, analysisOf("c", 0, 1, secondsAfterEpoch(100)));
    record(store, analysisOf("a", 0, 1, secondsAfterEpoch(300)));
    const std::vector<Text> watchOnly = {"z", "y"};
    ASSERT_TRUE(store.watch(watchOnly).ok());

    std::vector<Text> order;
    for (const VideoSummary& video : videos(store)) {
        order.push_back(video.videoId);
    }
    EXPECT_EQ(order, (std::vector<Text>{"a", "b", "c", "y", "z"}));
}

TEST_F(HistoryStoreTest, WatchesStoredAndNewVideos) {
    HistoryStore store(file());
    record(store, analysisOf("stored", 0, 2, secondsAfterEpoch(100)));

    const std::vector<Text> both = {"stored", "new"};
    // The value counts the videos whose state changed: "stored" gains the mark on its existing row
    // and "new" gets a row of its own, so repeating the call gives 0.
    EXPECT_EQ(store.watch(both).value, 2);
    EXPECT_EQ(store.watch(both).value, 0) << "already watched";

    const auto watched = store.watchedVideos();
    ASSERT_TRUE(watched.ok());
    ASSERT_EQ(watched.value.size(), 2u);
    EXPECT_EQ(watched.value[0].videoId, "stored");
    EXPECT_EQ(watched.value[0].daysStored, 2);
    EXPECT_TRUE(watched.value[0].watched);
    // Fields not named keep their defaults, so this also checks that a video which is merely
    // watched has no days, labels or times.
    EXPECT_EQ(watched.value[1], (VideoSummary{.videoId = "new", .watched = true}));

    // A watched video that was never analysed goes when it is no longer
    // watched; an analysed one stays.
    EXPECT_EQ(store.unwatch(both).value, 2);
    // Neither id is watched any more, and "new" has no row left, yet asking again is no failure.
    EXPECT_EQ(store.unwatch(both).value, 0);
    EXPECT_TRUE(store.watchedVideos().value.empty());
    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].videoId, "stored");
    EXPECT_FALSE(list[0].watched);
}

// Recording keeps a video watched, and a watched video's first analysis fills it in.
TEST_F(HistoryStoreTest, RecordingKeepsAVideoWatched) {
    HistoryStore store(file());
    const std::vector<Text> id = {"w"};
    ASSERT_TRUE(store.watch(id).ok());
    const AnalysisRecord analysis = analysisOf("w", 0, 3, secondsAfterEpoch(100));
    EXPECT_EQ(record(store, analysis).newDays, 3);

    const auto watched = store.watchedVideos();
    // One entry means the analysis filled the row made by watch and didn't add a second one for
    // the same id.
    ASSERT_EQ(watched.value.size(), 1u);
    EXPECT_EQ(watched.value[0].labels, analysis.labels);
    EXPECT_EQ(watched.value[0].daysStored, 3);
    EXPECT_TRUE(watched.value[0].watched);
}

TEST_F(HistoryStoreTest, DeletesVideosWithTheirDays) {
    HistoryStore store(file());
    for (const char* id : {"a", "b", "c"}) {
        record(store, analysisOf(id, 0, 5, secondsAfterEpoch(100)));
    }
    const std::vector<Text> gone = {"a", "c", "unknown"};
    // Three ids are given but 2 is returned: an unknown id is skipped, neither counted nor treated
    // as a failure.
    EXPECT_EQ(store.deleteVideos(gone).value, 2);

    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].videoId, "b");
    EXPECT_TRUE(days(store, "a").empty());
    // The days of a video that wasn't named are untouched.
    EXPECT_EQ(days(store, "b").size(), 5u);

    // A video recorded again after its deletion starts afresh.
    EXPECT_EQ(record(store, analysisOf("a", 10, 2, secondsAfterEpoch(200))).newDays, 2);
    // The deleted video had offsets 0 to 4 and this analysis brings 10 and 11. Day rows that
    // survived the deletion would show up here as early January dates.
    EXPECT_EQ(dates(store, "a"), (std::vector<Text>{"2024-01-11", "2024-01-12"}));
}

// Two stores on one file (the window and the command line) see each other's writes.
TEST_F(HistoryStoreTest, TwoStoresOnOneFileShareTheirRecords) {
    HistoryStore window(file());
    HistoryStore commandLine(file());
    record(window, analysisOf("a", 0, 2, secondsAfterEpoch(100)));
    record(commandLine, analysisOf("a", 1, 2, secondsAfterEpoch(200), 50));

    // Offsets 0 and 1 from one store and 1 and 2 from the other share one day, so 2 + 2 records
    // make 3 days. Each store has to count the day it didn't write itself.
    EXPECT_EQ(window.dayCount("a").value, 3);
    EXPECT_EQ(commandLine.dayCount("a").value, 3);
    EXPECT_EQ(days(window, "a"), days(commandLine, "a"));
}

// The folders made for the file are the user's alone, and so is the file;
// the journal is WAL and the layout version is set. The sqlite3 shell reads
// the file as a sound database.
TEST_F(HistoryStoreTest, MakesAPrivateWalStore) {
    // Neither folder exists yet, so the store has to create both levels, and the mode of each is
    // checked.
    const std::filesystem::path nested = m_dir / "data" / "trevolan" / "history.sqlite3";
    {
        const trevolan::test::ScopedUmask everything(0);  // modes left to the umask would show
        HistoryStore store(nested);
        record(store, analysisOf("a", 0, 30, secondsAfterEpoch(100)));
        EXPECT_EQ(test::modeOf(m_dir / "data"), 0700u);
        EXPECT_EQ(test::modeOf(m_dir / "data" / "trevolan"), 0700u);
        EXPECT_EQ(test::modeOf(nested), 0600u);
        // SQLite normally removes the -wal and -shm files when the last connection closes, so
        // their modes are read while the store is still open.
        EXPECT_EQ(test::modeOf(nested.string() + "-wal"), 0600u);
        EXPECT_EQ(test::modeOf(nested.string() + "-shm"), 0600u);
        EXPECT_EQ(store.integrityCheck().value, "ok");
    }
    // The block above has closed the store, so the shell reads a file nobody else holds open. WAL
    // mode is recorded in the database file itself, which is why a new connection reports it.
    EXPECT_EQ(test::sqliteShell(nested, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(test::sqliteShell(nested, "PRAGMA user_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(test::sqliteShell(nested, "PRAGMA integrity_check"), "ok");
    // One row per day, with the metrics side by side in columns, gives 30 rows for 30 days.
    EXPECT_EQ(test::sqliteShell(nested, "SELECT count(*) FROM day"), "30");
}

// A folder that exists keeps its mode.
TEST_F(HistoryStoreTest, LeavesAnExistingFolderAsItIs) {
    // Set to something other than the 0700 the store gives to folders it makes itself, so a store
    // that changed the folder would be noticed.
    std::filesystem::permissions(m_dir.path(), std::filesystem::perms(0755));
    const trevolan::test::ScopedUmask everything(0);  // modes left to the umask would show
    HistoryStore store(file());
    record(store, analysisOf("a", 0, 1, secondsAfterEpoch(100)));
    EXPECT_EQ(test::modeOf(m_dir.path()), 0755u);
    EXPECT_EQ(test::modeOf(file()), 0600u);
}

// The day table has a count column for each metric, named in
// kDayCountColumns, and each holds its own metric's count of the day as an
// integer; its text column beside it stays empty while the integer gives
// the count back, and keeps a text that is no plain integer.
TEST_F(HistoryStoreTest, KeepsEachMetricInItsOwnDayColumn) {
    HistoryStore store(file());
    // With seed 3 the first day's counts are 3000, 3007, 3014 and so on. They differ between
    // metrics, so two swapped columns would be caught.
    AnalysisRecord analysis = analysisOf("a", 0, 2, secondsAfterEpoch(100), 3);
    std::array<Text, analysis::kMetrics.size()> padded;
    // Reads as the integer 12, but 12 doesn't give "0012" back, so the second day needs its text
    // columns.
    padded.fill("0012");
    analysis.days[1] = analysis::makeDay(analysis.days[1].date, padded);
    record(store, analysis);
    // Expected names in table order: the key and date columns, all integer columns, all text
    // columns, then the two about the fetch. The shell prints one name a line, hence the newlines.
    std::string columns = "video\nday\nday_text\nshown";
    for (const std::string_view column : kDayCountColumns) {
        columns += "\n" + std::string(column);
    }
    for (const std::string_view column : kDayCountColumns) {
        columns += "\n" + std::string(column) + "_text";
    }
    EXPECT_EQ(test::sqliteShell(file(), "SELECT name FROM pragma_table_info('day')"),
              columns + "\nfetched_at\nfetched_by");
    for (std::size_t i = 0; i < kDayCountColumns.size(); ++i) {
        const std::string column(kDayCountColumns[i]);
        // Joins both columns of a metric into one line a day. For the third metric this gives
        // "integer 3014 null " and then "integer 12 text 0012"; the first ends in a space because
        // coalesce turns the null text into an empty one. Without coalesce the null would make the
        // whole joined line null.
        EXPECT_EQ(test::sqliteShell(file(), "SELECT typeof(" + column + ") || ' ' || " + column + " || ' ' || typeof(" +
                                                column + "_text) || ' ' || coalesce(" + column +
                                                "_text, '') FROM day ORDER BY day"),
                  "integer " + analysis.days[0].counts[i].given + " null \ninteger 12 text 0012")
            << column;
    }
}

}  // namespace
}  // namespace trevolan::history
