// One suite of store cases, run against both stores: a SQLite file in a
// temporary folder and a database on the test's own PostgreSQL server. What
// sqlite3 and psql read of the stored rows stands beside our answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/growth.h"
#include "history/day_order.h"
#include "history/history_store.h"
#include "history/store_copy.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/history/store_under_test.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using analysis::AlertRule;
using analysis::RaisedAlert;
using test::analysisOf;
using test::dayRow;
using test::secondsAfterEpoch;
using test::storedDaysOf;
using test::Kind;
using test::nameOf;
using test::StoreUnderTest;

// Each case opens a store through the fixture, records made-up analyses and compares what the
// store gives back with the same answer worked out in memory or written by hand. The helpers check
// a result and hand on its value, so a failed call is reported with the store's own reason. Cases
// that need to see the rows themselves ask the store's tool, which goes round our reading code.
// Date forms run from a table under a second fixture, and the alert cases build on a flat week of
// plays. Recording order and the given times matter throughout, because later analyses replace
// earlier figures.
class StoreSuiteTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { m_store.make(GetParam()); }

    // Expectations are used here because the ASSERT macros return without a value and so cannot
    // stand in a function that returns one. A notice also counts as a failure, so every case that
    // records through this helper shows that the store had nothing to report.
    RecordSummary record(HistoryStore& store, const AnalysisRecord& analysis) {
        const Result<RecordSummary> result = store.record(analysis);
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        EXPECT_FALSE(result.notice.has_value());
        return result.value;
    }

    // The reason is read only when the check fails, since gtest evaluates the streamed text just
    // then; on success no failure is dereferenced.
    std::vector<StoredDay> days(HistoryStore& store, std::string_view videoId) {
        const auto result = store.days(videoId);
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        return result.value;
    }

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

    // Keeps the order of the list, so comparing the ids also checks how the store sorts its
    // videos.
    std::vector<Text> ids(const std::vector<VideoSummary>& list) {
        std::vector<Text> ids;
        for (const VideoSummary& video : list) {
            ids.push_back(video.videoId);
        }
        return ids;
    }

    // As a member it outlives the stores a test body opens as locals, so those are closed before
    // what they were opened on goes away.
    StoreUnderTest m_store;
};

// The plain round trip, checked through the store's answers and then through its tool, so that an
// error made alike in writing and reading would still show.
TEST_P(StoreSuiteTest, GivesBackARecordedAnalysis) {
    HistoryStore store = m_store.open();
    const AnalysisRecord analysis =
        analysisOf("7301", /*firstOffset=*/0, /*count=*/3, secondsAfterEpoch(1'700'000'000));

    // The store was empty, so all three days are new and the two numbers agree.
    EXPECT_EQ(record(store, analysis), (RecordSummary{.recorded = true, .newDays = 3, .daysStored = 3}));

    EXPECT_EQ(days(store, "7301"), storedDaysOf(analysis));
    EXPECT_EQ(store.dayCount("7301").value, 3);
    EXPECT_EQ(store.lastFetched("7301").value, analysis.analysedAt);
    // The whole summary is compared, so a field not named here, such as newAlerts, must hold its
    // default.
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
    // The store's own tool reads the same three days with their plays.
    std::string plays;
    for (const analysis::Day& day : analysis.days) {
        // The line break goes before each row but the first, which leaves none at the end.
        plays += (plays.empty() ? "" : "\n") + day.plays().given;
    }
    // The query needs no video filter, as only one video is stored.
    EXPECT_EQ(m_store.tool("SELECT plays FROM trevolan_days ORDER BY day"), plays);
    // Counts are integers that the store's own tool adds up.
    std::int64_t sum = 0;
    for (const analysis::Day& day : analysis.days) {
        // The value is dereferenced unchecked, so this relies on analysisOf giving plays that are
        // numbers.
        sum += *day.plays().value;
    }
    EXPECT_EQ(m_store.tool("SELECT sum(plays) FROM trevolan_days WHERE video_id = '7301'"), std::to_string(sum));
    EXPECT_EQ(store.integrityCheck().value, "ok");
}

// Asking for a video the store does not know succeeds with an empty answer. Another video is
// stored first, so the emptiness comes from the lookup by id and not from an empty store.
TEST_P(StoreSuiteTest, AnUnknownVideoHasNothingStored) {
    HistoryStore store = m_store.open();
    record(store, analysisOf("1", 0, 2, secondsAfterEpoch(100)));

    EXPECT_TRUE(days(store, "2").empty());
    EXPECT_EQ(store.dayCount("2").value, 0);
    const auto fetched = store.lastFetched("2");
    // Success and presence are checked apart: no time at all is an answer, not a failure.
    EXPECT_TRUE(fetched.ok());
    EXPECT_FALSE(fetched.value.has_value());
    const auto video = store.video("2");
    EXPECT_TRUE(video.ok());
    EXPECT_FALSE(video.value.has_value());
    EXPECT_EQ(store.ruleSettings("2").value, analysis::RuleSettings{});
}

// Two analyses on different days: the stored days are their union, a day
// fetched again (later) holds the later figures, and the summary follows.
TEST_P(StoreSuiteTest, MergesAnalysesAndReplacesRefetchedDays) {
    // The first analysis covers days 0 to 29 and the second days 20 to 49, so ten days overlap.
    // That makes 20 new days and 50 stored.
    HistoryStore store = m_store.open();
    const AnalysisRecord first = analysisOf("7301", /*firstOffset=*/0, /*count=*/30, secondsAfterEpoch(1000), 1);
    const AnalysisRecord second = analysisOf("7301", /*firstOffset=*/20, /*count=*/30, secondsAfterEpoch(2000), 500);

    EXPECT_EQ(record(store, first).newDays, 30);
    EXPECT_EQ(record(store, second), (RecordSummary{.recorded = true, .newDays = 20, .daysStored = 50}));

    // The first 20 days keep the figures and fetch time of the first analysis; the ten overlapping
    // days and the 20 after them come from the second.
    std::vector<StoredDay> expected = storedDaysOf(first);
    expected.resize(20);
    for (const StoredDay& day : storedDaysOf(second)) {
        expected.push_back(day);
    }
    EXPECT_EQ(days(store, "7301"), expected);
    // The merge done in memory must agree with the one the store does, day by day and with the
    // same fetch times.
    EXPECT_EQ(mergedDays(storedDaysOf(first), second.days, second.analysedAt), expected);
    EXPECT_EQ(store.lastFetched("7301").value, secondsAfterEpoch(2000));

    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].daysStored, 50);
    EXPECT_EQ(list[0].firstDay, "2024-01-01");
    // The last day has offset 49: January takes offsets 0 to 30, so 31 is the first of February
    // and 49 is the 19th.
    EXPECT_EQ(list[0].lastDay, "2024-02-19");
    EXPECT_EQ(list[0].latestPlays, second.days.back().plays().given);
    EXPECT_EQ(list[0].firstAnalysed, secondsAfterEpoch(1000));
    EXPECT_EQ(list[0].lastAnalysed, secondsAfterEpoch(2000));
    // Growth is worked out from bare days, so the lambda strips the fetch times from the merged
    // list first.
    EXPECT_EQ(list[0].growth, analysis::growthOf([&] {
                  std::vector<analysis::Day> all;
                  for (const StoredDay& day : expected) {
                      all.push_back(day.day);
                  }
                  return all;
              }()));
    // Replaced days leave no old row behind: 60 days were sent and 50 rows remain.
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM day"), "50");
}

// One analysis holding one day twice (in two forms, or one text twice): the
// last wins, as the days merged in memory show it.
TEST_P(StoreSuiteTest, TheLastOfOneDayInOneAnalysisWins) {
    // Five days go in and three are stored. The third is the same date as the first in another
    // form and replaces it, form included; the second "d" replaces the first.
    HistoryStore store = m_store.open();
    const AnalysisRecord analysis{.videoId = "v",
                                  .labels = {},
                                  .days = {dayRow("2024-03-01", 1), dayRow("d", 2), dayRow("20240301", 3),
                                           dayRow("2024-02-01", 4), dayRow("d", 5)},
                                  .analysedAt = secondsAfterEpoch(100)};
    EXPECT_EQ(record(store, analysis).daysStored, 3);
    // Order is by date and not by arrival: the February day was given fourth but comes first, and
    // "d", which is no date, comes after both dates.
    const std::vector<StoredDay> expected = {{dayRow("2024-02-01", 4), analysis.analysedAt},
                                             {dayRow("20240301", 3), analysis.analysedAt},
                                             {dayRow("d", 5), analysis.analysedAt}};
    EXPECT_EQ(days(store, "v"), expected);
    // Merging into an empty list has to settle repeats within the one analysis by the same rule.
    EXPECT_EQ(mergedDays({}, analysis.days, analysis.analysedAt), expected);
}

// An analysis of thousands of days is recorded whole.
TEST_P(StoreSuiteTest, RecordsAnAnalysisOfThousandsOfDays) {
    HistoryStore store = m_store.open();
    const AnalysisRecord analysis = analysisOf("long", 0, 2500, secondsAfterEpoch(100));
    EXPECT_EQ(record(store, analysis).newDays, 2500);
    // The count alone would not show a day that was altered or misplaced, so every day is compared
    // as well.
    EXPECT_EQ(days(store, "long"), storedDaysOf(analysis));
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM day"), "2500");
}

TEST_P(StoreSuiteTest, KeepsTheEarliestAndLatestAnalysedTimes) {
    HistoryStore store = m_store.open();
    // Neither the first nor the last time in this list is an extreme, so a store that kept the
    // first or the last recorded time, and not the earliest and latest, would fail.
    for (const std::int64_t at : {2000, 1000, 3000, 1500}) {
        record(store, analysisOf("9", 0, 1, secondsAfterEpoch(at)));
    }
    const std::vector<VideoSummary> list = videos(store);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].firstAnalysed, secondsAfterEpoch(1000));
    EXPECT_EQ(list[0].lastAnalysed, secondsAfterEpoch(3000));
}

// A later analysis brings new labels; one whose labels are empty keeps the stored ones.
TEST_P(StoreSuiteTest, KeepsStoredLabelsWhenAnAnalysisHasNone) {
    HistoryStore store = m_store.open();
    AnalysisRecord analysis = analysisOf("5", 0, 1, secondsAfterEpoch(10));
    record(store, analysis);

    analysis.labels.title = "新标题";
    // One empty label beside a new title shows that the rule holds label by label: the title
    // changes while the stored music title stays.
    analysis.labels.musicTitle = "";
    analysis.analysedAt = secondsAfterEpoch(20);
    record(store, analysis);
    // The expected labels are built afresh because those in analysis have been changed by now.
    VideoLabels expected = analysisOf("5", 0, 1, secondsAfterEpoch(10)).labels;
    expected.title = "新标题";
    EXPECT_EQ(videos(store).at(0).labels, expected);

    analysis.labels = {};
    analysis.analysedAt = secondsAfterEpoch(30);
    record(store, analysis);
    EXPECT_EQ(videos(store).at(0).labels, expected);
    // Asking for one video and listing them all must give the same summary.
    EXPECT_EQ(store.video("5").value, videos(store).at(0));
}

// An analysis with no days is a success that reports recorded as false. The video is not listed
// either, so its labels and time are not kept on their own.
TEST_P(StoreSuiteTest, AnAnalysisWithoutDaysRecordsNothing) {
    HistoryStore store = m_store.open();
    const Result<RecordSummary> empty = store.record(analysisOf("1", 0, 0, secondsAfterEpoch(10)));
    EXPECT_TRUE(empty.ok());
    EXPECT_FALSE(empty.value.recorded);
    EXPECT_TRUE(videos(store).empty());
}

// Counts, labels and ids come back exactly as they were given, whatever
// bytes they hold.
// Every valid text comes back exactly as given, counts of any form among
// them; bytes that are no UTF-8, and NUL, which PostgreSQL's text cannot
// hold, come back as U+FFFD in both stores.
TEST_P(StoreSuiteTest, GivesTextsBackExactlyAsGivenWhenValid) {
    // The replacement character U+FFFD as its three UTF-8 bytes.
    const Text kReplaced = "\xEF\xBF\xBD";
    // The two long numbers stand on either side of the signed 64-bit limit: the first just fits,
    // the second is one too large, and both must come back digit for digit. Texts such as "007",
    // "+1" and "-0" look like numbers but would lose their form if only the number were kept. The
    // literal with a NUL is split in two because "\02" would be read as a single octal escape.
    const struct {
        Text given;
        Text stored;
    } counts[] = {
        {"0", "0"},
        {"7", "7"},
        {"-3", "-3"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9223372036854775808"},
        {"007", "007"},
        {"+1", "+1"},
        {"-0", "-0"},
        {"1.0", "1.0"},
        {" 1", " 1"},
        {"", ""},
        {"１２", "１２"},
        {"1.5万", "1.5万"},
        {"abc", "abc"},
        {std::string("1\0" "2", 3), "1" + kReplaced + "2"},
        {"\xff\xfe", kReplaced + kReplaced},
    };
    // Texts with a NUL inside need their length in bytes, since a plain literal would end at the
    // NUL. The title has 7: three for each character and one for the NUL.
    AnalysisRecord analysis{.videoId = std::string("v\0w", 3),
                            .labels = {.title = std::string("题\0目", 7), .author = "\xc3\x28"},
                            .days = {},
                            .analysedAt = secondsAfterEpoch(5)};
    // Each text fills every metric of a day of its own. These names are no dates and so sort by
    // bytes; starting at 100 keeps all numbers three digits long, so the stored order is the order
    // of the table. From 0 on, "day 10" would come before "day 2".
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        std::array<Text, analysis::kMetrics.size()> texts;
        texts.fill(counts[i].given);
        analysis.days.push_back(analysis::makeDay("day " + std::to_string(100 + i), texts));
    }
    HistoryStore store = m_store.open();
    record(store, analysis);

    // The id is cleaned like any other text, and the video is found under the cleaned form.
    const Text videoId = "v" + kReplaced + "w";
    const std::vector<StoredDay> stored = days(store, videoId);
    // An assertion, because the loop below indexes the stored days by the table's length.
    ASSERT_EQ(stored.size(), std::size(counts));
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        for (const analysis::Count& count : stored[i].day.counts) {
            EXPECT_EQ(count.given, counts[i].stored) << "day " << i;
        }
    }
    const VideoSummary video = videos(store).at(0);
    EXPECT_EQ(video.videoId, videoId);
    // In the author only the first byte is replaced: 0xC3 opens a two-byte sequence, but 0x28 is a
    // plain "(" and cannot continue it, so it stays.
    EXPECT_EQ(video.labels, (VideoLabels{.title = "题" + kReplaced + "目", .author = kReplaced + "("}));
    // The latest plays are the text of the last day, even where that text is no number.
    EXPECT_EQ(video.latestPlays, counts[std::size(counts) - 1].stored);
}

// One row of the date table. The name becomes part of the test's name, where gtest accepts only
// ASCII letters, digits and underscores, and it must differ from the other rows' names.
struct DateCase {
    const char* name;
    std::vector<Text> received;  // recorded in this order, one analysis each
    std::vector<Text> stored;    // the dates given back, in date order
};

// In the unrecognised case nine dates come in and eight are stored, as "d1" comes twice.
// 2024-02-30 does not exist and "2024-1-5" lacks its zeros, so both are plain text and follow the
// real date; capitals come before small letters, and the bytes above ASCII come last. In the leap
// case 2000 has a 29 February, being divisible by 400, while 1900 and 2023 have none, so those two
// sort as text after the real dates.
const DateCase kDateCases[] = {
    // One day in the three recognised forms is one day, shown as last received.
    {"OneDayInThreeForms", {"2024-03-01", "20240301", "2024/03/01"}, {"2024/03/01"}},
    {"CompactFormLast", {"2024/03/01", "2024-03-01", "20240301"}, {"20240301"}},
    // Recognised dates sort by date, whatever their form.
    {"MixedFormsInDateOrder",
     {"20240310", "2024-02-29", "2023/12/31", "2024-03-02"},
     {"2023/12/31", "2024-02-29", "2024-03-02", "20240310"}},
    // Anything else is kept as received, matched by its exact text, and sorts
    // after every recognised date, in byte order.
    {"UnrecognisedAfterDatesInByteOrder",
     {"d2", "2024-01-05", "D1", "d1", "2024-02-30", "2024-1-5", "d1", "\xe6\x97\xa5", "Z"},
     {"2024-01-05", "2024-02-30", "2024-1-5", "D1", "Z", "d1", "d2", "\xe6\x97\xa5"}},
    {"LeapDays",
     {"2023-02-29", "2024-02-29", "2000-02-29", "1900-02-29"},
     {"2000-02-29", "2024-02-29", "1900-02-29", "2023-02-29"}},
};

// Runs each row of the date table on each store; it needs its own fixture because its parameter is
// a pair and not just the kind of store.
class StoreDateTest : public ::testing::TestWithParam<std::tuple<Kind, DateCase>> {
protected:
    void SetUp() override { m_store.make(std::get<0>(GetParam())); }
    StoreUnderTest m_store;
};

TEST_P(StoreDateTest, KeysDaysByTheirDate) {
    const DateCase& c = std::get<1>(GetParam());
    HistoryStore store = m_store.open();
    // Each analysis is one second later than the one before, so the form received last is also the
    // one fetched last, and the expected lists rest on that.
    std::int64_t at = 100;
    for (const Text& date : c.received) {
        ASSERT_TRUE(store.record({.videoId = "v", .labels = {}, .days = {dayRow(date, 1)}, .analysedAt = secondsAfterEpoch(at++)})
                        .ok());
    }
    std::vector<Text> dates;
    for (const StoredDay& day : store.days("v").value) {
        dates.push_back(day.day.date);
    }
    EXPECT_EQ(dates, c.stored);
    const VideoSummary video = store.videos().value.at(0);
    // The summary must count and order days as the list does, so its last day can be an
    // unrecognised text, as in the cases that hold one.
    EXPECT_EQ(video.daysStored, static_cast<int>(c.stored.size()));
    EXPECT_EQ(video.firstDay, c.stored.front());
    EXPECT_EQ(video.lastDay, c.stored.back());
}

// Equal times are settled by id: "a" and "b" share 300, and "a" comes first although it was
// recorded last. The videos never analysed follow, again by id, although "z" was watched before
// "y".
TEST_P(StoreSuiteTest, ListsTheLastAnalysedFirstAndNeverAnalysedLast) {
    HistoryStore store = m_store.open();
    record(store, analysisOf("b", 0, 1, secondsAfterEpoch(300)));
    record(store, analysisOf("c", 0, 1, secondsAfterEpoch(100)));
    record(store, analysisOf("a", 0, 1, secondsAfterEpoch(300)));
    const std::vector<Text> watchOnly = {"z", "y"};
    ASSERT_TRUE(store.watch(watchOnly).ok());
    EXPECT_EQ(ids(videos(store)), (std::vector<Text>{"a", "b", "c", "y", "z"}));
}

TEST_P(StoreSuiteTest, WatchesStoredAndNewVideos) {
    HistoryStore store = m_store.open();
    record(store, analysisOf("stored", 0, 2, secondsAfterEpoch(100)));

    const std::vector<Text> both = {"stored", "new"};
    // The answer counts the videos whose state changed, so the same call again gives 0. An id the
    // store does not know is taken in with no days.
    EXPECT_EQ(store.watch(both).value, 2);
    EXPECT_EQ(store.watch(both).value, 0) << "already watched";

    const auto watched = store.watchedVideos();
    ASSERT_TRUE(watched.ok());
    ASSERT_EQ(watched.value.size(), 2u);
    EXPECT_EQ(watched.value[0].videoId, "stored");
    EXPECT_EQ(watched.value[0].daysStored, 2);
    EXPECT_TRUE(watched.value[0].watched);
    // Apart from its id and the watched mark, every field of a video never analysed holds its
    // default.
    EXPECT_EQ(watched.value[1], (VideoSummary{.videoId = "new", .watched = true}));

    // A watched video that was never analysed goes when it is no longer
    // watched; an analysed one stays.
    EXPECT_EQ(store.unwatch(both).value, 2);
    // Nothing is left to change: "new" is gone and "stored" is no longer watched.
    EXPECT_EQ(store.unwatch(both).value, 0);
    EXPECT_TRUE(store.watchedVideos().value.empty());
    EXPECT_EQ(ids(videos(store)), std::vector<Text>{"stored"});
    EXPECT_FALSE(videos(store).at(0).watched);
    // The row itself is gone, not merely left out of the listing.
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM video"), "1");
}

// Watching comes first here, so recording has to fill in the entry that watching made and leave
// its mark in place.
TEST_P(StoreSuiteTest, RecordingKeepsAVideoWatched) {
    HistoryStore store = m_store.open();
    const std::vector<Text> id = {"w"};
    ASSERT_TRUE(store.watch(id).ok());
    const AnalysisRecord analysis = analysisOf("w", 0, 3, secondsAfterEpoch(100));
    EXPECT_EQ(record(store, analysis).newDays, 3);

    const auto watched = store.watchedVideos();
    ASSERT_EQ(watched.value.size(), 1u);
    EXPECT_EQ(watched.value[0].labels, analysis.labels);
    EXPECT_EQ(watched.value[0].daysStored, 3);
    EXPECT_TRUE(watched.value[0].watched);
}

TEST_P(StoreSuiteTest, DeletesVideosWithTheirDaysAlertsAndSettings) {
    HistoryStore store = m_store.open();
    for (const char* id : {"a", "b", "c"}) {
        record(store, analysisOf(id, 0, 5, secondsAfterEpoch(100)));
    }
    analysis::RuleSettings settings;
    ASSERT_EQ(analysis::applyRuleSetting(settings, "spike=6"), std::nullopt);
    ASSERT_TRUE(store.setRuleSettings("a", settings).value);
    // The unknown id is passed over without a failure, so three ids delete two videos.
    const std::vector<Text> gone = {"a", "c", "unknown"};
    EXPECT_EQ(store.deleteVideos(gone).value, 2);

    EXPECT_EQ(ids(videos(store)), std::vector<Text>{"b"});
    EXPECT_TRUE(days(store, "a").empty());
    EXPECT_EQ(days(store, "b").size(), 5u);
    // The five days of "b" are all that may remain; a day or a rule setting left from "a" or "c"
    // would raise the sum.
    EXPECT_EQ(m_store.tool("SELECT (SELECT count(*) FROM day) + (SELECT count(*) FROM rule_setting)"), "5");

    // A video recorded again after its deletion starts afresh.
    EXPECT_EQ(record(store, analysisOf("a", 10, 2, secondsAfterEpoch(200))).newDays, 2);
    // Offset 10 is 11 January. The five days from before the deletion do not come back, and the
    // rule settings are the defaults again.
    EXPECT_EQ(dates(store, "a"), (std::vector<Text>{"2024-01-11", "2024-01-12"}));
    EXPECT_EQ(store.ruleSettings("a").value, analysis::RuleSettings{});
}

// Two stores on one address (the window and the command line, or two people)
// see each other's writes, and each one's data version tells it of the
// other's writes and not of its own.
TEST_P(StoreSuiteTest, TwoStoresShareTheirRecordsAndTellEachOtherOfWrites) {
    HistoryStore window = m_store.open();
    HistoryStore commandLine = m_store.open();
    ASSERT_TRUE(window.open().ok());
    // The version is only ever compared for being equal or different; nothing here relies on it
    // growing.
    const std::int64_t before = window.dataVersion().value;
    record(window, analysisOf("a", 0, 2, secondsAfterEpoch(100)));
    EXPECT_EQ(window.dataVersion().value, before) << "its own write";

    const std::int64_t seen = window.dataVersion().value;
    // This covers the second and third of January. The second is already stored, so both stores
    // then count three days.
    record(commandLine, analysisOf("a", 1, 2, secondsAfterEpoch(200), 50));
    EXPECT_NE(window.dataVersion().value, seen) << "the other's write";

    EXPECT_EQ(window.dayCount("a").value, 3);
    EXPECT_EQ(commandLine.dayCount("a").value, 3);
    EXPECT_EQ(days(window, "a"), days(commandLine, "a"));
}

// --- Growth and alerts ---

// An analysis of `videoId` whose days have these plays, from 2024-01-01 on
// (an empty text leaves that date out: a gap).
AnalysisRecord playsOf(const Text& videoId, const std::vector<Text>& plays, std::int64_t at) {
    // The title is made from the id, which a later case relies on when it expects "标题w" on an
    // alert.
    AnalysisRecord analysis{.videoId = videoId, .labels = {.title = "标题" + videoId}, .analysedAt = secondsAfterEpoch(at)};
    for (std::size_t i = 0; i < plays.size(); ++i) {
        // The index moves on past an empty text, so the days after a gap keep their own dates.
        if (!plays[i].empty()) {
            analysis.days.push_back(
                analysis::makeDay(test::dateAfterNewYear(static_cast<int>(i)), {plays[i], "1", "2", "3", "4", "5"}));
        }
    }
    return analysis;
}

// Seven equal days raise no alert on their own, and they make 2024-01-08 the day under test,
// measured against 1000.
const std::vector<Text> kQuietWeek = {"1000", "1000", "1000", "1000", "1000", "1000", "1000"};

// Turns one setting text into settings, with all others at their defaults. An empty answer from
// applyRuleSetting means that the text was accepted.
analysis::RuleSettings ruleSettingsOf(const Text& setting) {
    analysis::RuleSettings settings;
    EXPECT_EQ(analysis::applyRuleSetting(settings, setting), std::nullopt) << setting;
    return settings;
}

// Takes the days by value, so the shared quiet week is not changed, and calls can be nested to add
// two days.
std::vector<Text> withDay(std::vector<Text> days, const Text& plays) {
    days.push_back(plays);
    return days;
}

TEST_P(StoreSuiteTest, ListsEachVideoWithItsGrowth) {
    HistoryStore store = m_store.open();
    const AnalysisRecord analysis = playsOf("g", {"100", "n/a", "400", "300"}, 100);
    record(store, analysis);
    const VideoSummary video = videos(store).at(0);
    EXPECT_EQ(video.growth, analysis::growthOf(analysis.days));
    // The text "n/a" adds nothing: the total is 100 + 400 + 300 = 800. The change is from 400 to
    // 300, and the peak is the third day.
    EXPECT_EQ(video.growth.change, -100);
    EXPECT_EQ(video.growth.totalPlays, 800);
    EXPECT_EQ(video.growth.peakDay, "2024-01-03");
    EXPECT_EQ(video.growth.meanOfLast7, analysis::growthOf(analysis.days).meanOfLast7);
}

TEST_P(StoreSuiteTest, RaisesEachAlertOnceForWatchedVideosOnly) {
    HistoryStore store = m_store.open();
    const Text watched[] = {"w"};
    ASSERT_TRUE(store.watch(watched).ok());
    // The first recording of the week raises nothing, watched or not, so the alerts that follow
    // come from the eighth day alone.
    EXPECT_EQ(record(store, playsOf("w", kQuietWeek, 100)).alerts, std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("quiet", kQuietWeek, 100)).alerts, std::vector<RaisedAlert>{});

    const std::vector<RaisedAlert> spike = {{AlertRule::Spike, "2024-01-08", 5000, 1000},
                                            {AlertRule::NewPeak, "2024-01-08", 5000, 1000}};
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "5000"), 200)).alerts, spike);
    // The same day with the same figures raises nothing a second time, and neither does a lower
    // figure for it in the next line.
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "5000"), 300)).alerts, std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "1500"), 400)).alerts, std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("quiet", withDay(kQuietWeek, "5000"), 200)).alerts, std::vector<RaisedAlert>{});

    const auto all = store.alerts({});
    ASSERT_TRUE(all.ok());
    std::vector<RaisedAlert> alerts;
    for (const StoredAlert& stored : all.value) {
        alerts.push_back(stored.alert);
    }
    // The listing turns round the order in which one analysis raised its alerts, so the peak comes
    // before the spike.
    EXPECT_EQ(alerts, (std::vector<RaisedAlert>{spike[1], spike[0]}));
    for (const VideoSummary& video : videos(store)) {
        EXPECT_EQ(video.newAlerts, video.videoId == "w" ? 2 : 0) << video.videoId;
    }
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM alert"), "2");
}

TEST_P(StoreSuiteTest, UsesEachVideosOwnRuleSettings) {
    HistoryStore store = m_store.open();
    const Text watched[] = {"a", "b"};
    ASSERT_TRUE(store.watch(watched).ok());
    analysis::RuleSettings settings;
    ASSERT_EQ(analysis::applyRuleSetting(settings, "spike=6"), std::nullopt);
    ASSERT_EQ(analysis::applyRuleSetting(settings, "milestones=off"), std::nullopt);
    EXPECT_EQ(store.setRuleSettings("a", settings).value, true);
    // An unknown video is answered with false, and no entry is made for it.
    EXPECT_EQ(store.setRuleSettings("unknown", settings).value, false);
    EXPECT_EQ(store.ruleSettings("a").value, settings);
    EXPECT_EQ(store.ruleSettings("b").value, analysis::RuleSettings{});

    for (const Text id : {"a", "b"}) {
        record(store, playsOf(id, kQuietWeek, 100));
    }
    // Here 5000 is five times the reference of 1000. That falls short of the six set for "a",
    // which gets only the peak, while "b" with the default settings gets the spike too.
    EXPECT_EQ(record(store, playsOf("a", withDay(kQuietWeek, "5000"), 200)).alerts,
              (std::vector<RaisedAlert>{{AlertRule::NewPeak, "2024-01-08", 5000, 1000}}));
    EXPECT_EQ(record(store, playsOf("b", withDay(kQuietWeek, "5000"), 200)).alerts,
              (std::vector<RaisedAlert>{{AlertRule::Spike, "2024-01-08", 5000, 1000},
                                        {AlertRule::NewPeak, "2024-01-08", 5000, 1000}}));
}

// Desktop and webhook are kept apart: an alert shown on one is still pending on the other.
TEST_P(StoreSuiteTest, ListsUndeliveredAndRecentAlertsPerChannel) {
    HistoryStore store = m_store.open();
    const Text watched[] = {"w"};
    ASSERT_TRUE(store.watch(watched).ok());
    record(store, playsOf("w", kQuietWeek, 100));
    record(store, playsOf("w", withDay(kQuietWeek, "5000"), 1000));
    record(store, playsOf("w", withDay(withDay(kQuietWeek, "5000"), "20000"), 2000));
    const auto all = store.alerts({});
    ASSERT_TRUE(all.ok());
    // Two alerts were raised at 1000 and two at 2000. The newest come first, so places 2 and 3
    // hold the older pair.
    ASSERT_EQ(all.value.size(), 4u);
    EXPECT_EQ(all.value[0].raisedAt, secondsAfterEpoch(2000));
    EXPECT_EQ(all.value[0].title, "标题w");

    const std::vector<std::int64_t> older = {all.value[2].id, all.value[3].id};
    EXPECT_EQ(store.markDelivered(older, secondsAfterEpoch(1500)).value, 2);
    // Marking again counts nothing and keeps the first time, which is why 1500 and not 1600 is
    // read back below.
    EXPECT_EQ(store.markDelivered(older, secondsAfterEpoch(1600)).value, 0);
    // The limit includes its own second: 1000 still finds the older pair, which was already shown,
    // and 1001 does not.
    EXPECT_EQ(store.alerts({.raisedSince = secondsAfterEpoch(1000)}).value.size(), 4u);
    const auto newer = store.alerts({.raisedSince = secondsAfterEpoch(1001)});
    ASSERT_EQ(newer.value.size(), 2u);
    EXPECT_EQ(newer.value[0].deliveredAt, std::nullopt);
    EXPECT_EQ(store.alerts({}).value[3].deliveredAt, secondsAfterEpoch(1500));
    // New alerts are those not yet shown on this person's desktop: four raised less two marked.
    EXPECT_EQ(store.video("w").value->newAlerts, 2);

    // Marking without naming a channel marks the desktop, so the webhook still has all four to
    // send.
    EXPECT_EQ(store.pendingAlerts(AlertChannel::Desktop, secondsAfterEpoch(0)).value.size(), 2u);
    EXPECT_EQ(store.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)).value.size(), 4u);
    EXPECT_EQ(store.markDelivered(older, secondsAfterEpoch(1700), AlertChannel::Webhook).value, 2);
    const auto posted = store.alerts({}).value;
    EXPECT_EQ(posted[3].postedAt, secondsAfterEpoch(1700));
    EXPECT_EQ(posted[3].deliveredAt, secondsAfterEpoch(1500));
    EXPECT_EQ(store.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)).value.size(), 2u);
    // Pending alerts are also limited by when they were raised, and the newest dates from 2000.
    EXPECT_EQ(store.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(2001)).value.size(), 0u);

    // Another person of the team has a desktop of their own, where nothing
    // was shown yet; the webhook's marks are the team's.
    HistoryStore ben(m_store.address(), {.person = "ben@laptop"});
    EXPECT_EQ(ben.pendingAlerts(AlertChannel::Desktop, secondsAfterEpoch(0)).value.size(), 4u);
    EXPECT_EQ(ben.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)).value.size(), 2u);
    EXPECT_EQ(ben.alerts({}).value[3].deliveredAt, std::nullopt);
    EXPECT_EQ(ben.alerts({}).value[3].postedAt, secondsAfterEpoch(1700));
    // All four were raised before 3000 but are listed all the same: an alert not yet shown to this
    // person is kept whatever its age. The same limit hides the older pair from the first store
    // once it was shown there.
    EXPECT_EQ(ben.alerts({.raisedSince = secondsAfterEpoch(3000)}).value.size(), 4u);
    EXPECT_EQ(ben.video("w").value->newAlerts, 4);
    EXPECT_EQ(ben.markDelivered(older, secondsAfterEpoch(1800)).value, 2);
    EXPECT_EQ(ben.pendingAlerts(AlertChannel::Desktop, secondsAfterEpoch(0)).value.size(), 2u);
    EXPECT_EQ(ben.alerts({}).value[3].deliveredAt, secondsAfterEpoch(1800));
    EXPECT_EQ(store.alerts({}).value[3].deliveredAt, secondsAfterEpoch(1500)) << "each keeps their own time";
    // One row for each person and alert shown: two for the first store and two for Ben. Webhook
    // marks add none.
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM alert_shown"), "4");
}

// A copy carries each alert with the team's webhook mark and every person's
// desktop mark as theirs, one channel's mark never becoming the other's; a
// mark made before each person had one counts for everyone in the copy too.
// The target's own rule settings are kept where it has some.
TEST_P(StoreSuiteTest, ACopyCarriesEachPersonsMarksAndKeepsTheTargetsRules) {
    HistoryStore ann(m_store.address(), {.person = "ann@pc"});
    HistoryStore ben(m_store.address(), {.person = "ben@laptop"});
    ASSERT_TRUE(ann.watch(std::vector<Text>{"w"}).ok());
    // With six as the limit, 5000 against 1000 raises only a peak on the eighth day, which makes
    // three alerts in all and not four.
    ASSERT_TRUE(ann.setRuleSettings("w", ruleSettingsOf("spike=6")).value);
    record(ann, playsOf("w", kQuietWeek, 100));
    record(ann, playsOf("w", withDay(kQuietWeek, "5000"), 1000));
    record(ann, playsOf("w", withDay(withDay(kQuietWeek, "5000"), "9000"), 2000));
    const std::vector<StoredAlert> raised = ann.alerts({}).value;
    ASSERT_EQ(raised.size(), 3u) << "a peak, then a peak and a spike";
    // Newest first, and the peak before the spike within one analysis, as the listing gives them.
    const std::int64_t peak = raised[0].id;
    const std::int64_t spike = raised[1].id;
    // Nobody marks this one through the store; its time is written straight into the alert's row,
    // in the form each kind of store needs.
    const std::int64_t oldest = raised[2].id;
    ASSERT_EQ(ann.markDelivered(std::vector<std::int64_t>{spike, peak}, secondsAfterEpoch(1500)).value, 2);
    ASSERT_EQ(ben.markDelivered(std::vector<std::int64_t>{spike}, secondsAfterEpoch(1600)).value, 1);
    ASSERT_EQ(ann.markDelivered(std::vector<std::int64_t>{peak}, secondsAfterEpoch(1700), AlertChannel::Webhook).value,
              1);
    // Shown before the marks were each person's: everyone's.
    ASSERT_TRUE(m_store
                    .tool("UPDATE alert SET delivered = 1400 WHERE id = " + std::to_string(oldest),
                          "UPDATE alert SET delivered = to_timestamp(1400) WHERE id = " + std::to_string(oldest))
                    .has_value());

    // A second store of the same kind, declared before the stores opened on it so that it outlives
    // them.
    StoreUnderTest target;
    target.make(GetParam());
    HistoryStore into(target.address(), {.person = "ann@pc"});
    // The target already knows "w", with an older analysis and a spike limit of its own, so the
    // copy has to merge with what is there.
    record(into, playsOf("w", {"500"}, 50));
    ASSERT_TRUE(into.setRuleSettings("w", ruleSettingsOf("spike=4")).value);
    const Result<CopySummary> copied = copyHistory(ann, into);
    ASSERT_TRUE(copied.ok()) << copied.failure->reason;
    EXPECT_EQ(copied.value.alerts, 3);

    // Each alert by rule and day: shown to whom and when, and posted when.
    const auto marksOf = [&](const Text& person) {
        // The target is opened as the person asked about, since the shown time read back depends
        // on who is reading.
        HistoryStore as(target.address(), {.person = person});
        std::vector<std::string> marks;
        for (const StoredAlert& alert : as.alerts({}).value) {
            const auto seconds = [](const std::optional<TimePoint>& at) {
                return at ? std::to_string(std::chrono::system_clock::to_time_t(*at)) : std::string("-");
            };
            marks.push_back(Text(analysis::alertRuleName(alert.alert.rule).key) + " " + alert.alert.day + " shown " +
                            seconds(alert.deliveredAt) + " posted " + seconds(alert.postedAt));
        }
        return marks;
    };
    // Ann's marks at 1500 and the webhook's at 1700 come over as they were. The 1400 written into
    // the alert's row appears for Ann here and for Ben below.
    EXPECT_EQ(marksOf("ann@pc"), (std::vector<std::string>{"peak 2024-01-09 shown 1500 posted 1700",
                                                           "spike 2024-01-09 shown 1500 posted -",
                                                           "peak 2024-01-08 shown 1400 posted -"}));
    EXPECT_EQ(marksOf("ben@laptop"), (std::vector<std::string>{"peak 2024-01-09 shown - posted 1700",
                                                               "spike 2024-01-09 shown 1600 posted -",
                                                               "peak 2024-01-08 shown 1400 posted -"}));
    // Of three alerts only one was posted, so a copy does not make the team's webhook send that
    // one again.
    EXPECT_EQ(into.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)).value.size(), 2u);
    EXPECT_EQ(into.desktopMarks().value, ann.desktopMarks().value);
    EXPECT_EQ(analysis::ruleSettingTexts(into.ruleSettings("w").value), std::vector<Text>{"spike=4"});

    // Copying again adds no alerts and leaves the marks as they were.
    const Result<CopySummary> again = copyHistory(ann, into);
    ASSERT_TRUE(again.ok()) << again.failure->reason;
    EXPECT_EQ(again.value.alerts, 0);
    EXPECT_EQ(into.desktopMarks().value, ann.desktopMarks().value);
}

TEST_P(StoreSuiteTest, KeepsAndClearsSettings) {
    HistoryStore store = m_store.open();
    EXPECT_EQ(store.setting("webhook").value, std::nullopt);
    EXPECT_TRUE(store.setSetting("webhook", "https://example.test/hook?key=secret").ok());
    // A second setting stands beside the first to show that changing and clearing one leaves the
    // other alone.
    EXPECT_TRUE(store.setSetting("other", "值").ok());
    EXPECT_EQ(store.setting("webhook").value, "https://example.test/hook?key=secret");
    EXPECT_TRUE(store.setSetting("webhook", "https://example.test/2").ok());
    EXPECT_EQ(store.setting("webhook").value, "https://example.test/2");
    EXPECT_EQ(store.setting("other").value, "值");
    // Setting no value clears the entry, after which it reads as if it had never been set.
    EXPECT_TRUE(store.setSetting("webhook", std::nullopt).ok());
    EXPECT_EQ(store.setting("webhook").value, std::nullopt);
}

// An alert whose figure is no number or past 64 bits, which only a planted
// row holds, is not listed, not worded and not copied; the others are, and
// a copy into a file goes through.
TEST_P(StoreSuiteTest, AlertsWithFiguresThatAreNoNumbersAreLeftOut) {
    HistoryStore store = m_store.open();
    ASSERT_TRUE(store.watch(std::vector<Text>{"a", "b", "c"}).ok());
    for (const char* id : {"a", "b", "c"}) {
        AnalysisRecord spike{.videoId = id, .labels = {.title = id}, .days = {}, .analysedAt = secondsAfterEpoch(100)};
        for (int day = 0; day < 8; ++day) {
            // The eighth day jumps from 1000 to 90000, which raises a spike and a peak for each of
            // the three videos.
            spike.days.push_back(analysis::makeDay(test::dateAfterNewYear(day),
                                                   {day == 7 ? "90000" : "1000", "1", "1", "1", "1", "1"}));
        }
        record(store, spike);
    }
    ASSERT_EQ(store.alerts({}).value.size(), 6u) << "a spike and a peak each";
    const bool sqlite = GetParam() == Kind::Sqlite;
    // SQLite reads 9e999 as infinity, being too large for a double, while PostgreSQL is given NaN
    // by name. The 1e300 set for "b" is a finite number but far past 64 bits, so the two videos
    // cover both kinds of bad figure.
    ASSERT_TRUE(m_store
                    .tool(std::string("UPDATE alert SET reference = ") + (sqlite ? "9e999" : "'NaN'") +
                              " WHERE video = (SELECT id FROM video WHERE video_id = 'a');"
                              "UPDATE alert SET reference = 1e300 WHERE video = (SELECT id FROM video WHERE video_id = 'b')")
                    .has_value());
    const auto alerts = store.alerts({});
    // Rows that cannot be used are left out one by one and do not make the whole listing fail.
    ASSERT_TRUE(alerts.ok()) << alerts.failure->reason;
    ASSERT_EQ(alerts.value.size(), 2u);
    for (const StoredAlert& alert : alerts.value) {
        EXPECT_EQ(alert.videoId, "c");
    }
    // The copy is a SQLite file whichever store is under test, so the PostgreSQL run also copies
    // from one kind to the other. The folder is declared first, so the file is closed before the
    // folder goes.
    trevolan::test::TempDir dir;
    HistoryStore copy(dir / "copy.sqlite3");
    const Result<CopySummary> copied = copyHistory(store, copy);
    ASSERT_TRUE(copied.ok()) << copied.failure->reason;
    EXPECT_EQ(copied.value.alerts, 2);
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreSuiteTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& param) { return nameOf(param.param); });

// Two kinds of store times five date cases makes ten tests for each TEST_P of this fixture.
INSTANTIATE_TEST_SUITE_P(BothStores, StoreDateTest,
                         ::testing::Combine(::testing::Values(Kind::Sqlite, Kind::Postgres),
                                            ::testing::ValuesIn(kDateCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, DateCase>>& param) {
                             // Joins the store's name and the row's name, so a failure tells which
                             // store and which dates it came from.
                             return nameOf(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace trevolan::history
