#include "history/stored_comparison.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/comparison_chart.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using test::dayRow;
using test::secondsAfterEpoch;

// Dates of one video in the three recognisable forms and one other text.
AnalysisRecord mixedForms() {
    return {.videoId = "7301",
            .labels = {.title = "春节 vlog", .author = "小明"},
            .days = {dayRow("20240210", 1), dayRow("2024/02/11", 2), dayRow("2024-02-12", 3), dayRow("昨天", 4)},
            .analysedAt = secondsAfterEpoch(1'700'000'000)};
}

TEST(StoredComparisonTest, DaysKeyedByTheirNormalisedDateAndShownAsReceived) {
    const AnalysisRecord analysis = mixedForms();
    std::vector<StoredDay> days;
    for (const analysis::Day& day : analysis.days) {
        days.push_back({.day = day, .fetchedAt = analysis.analysedAt});
    }
    const analysis::ComparedVideo video = comparedVideo("7301", analysis.labels, days);
    EXPECT_EQ(video.id, "7301");
    EXPECT_EQ(video.title, "春节 vlog");
    ASSERT_EQ(video.days.size(), 4U);
    const std::vector<std::pair<Text, Text>> expected = {
        {"2024-02-10", "20240210"}, {"2024-02-11", "2024/02/11"}, {"2024-02-12", "2024-02-12"}, {"昨天", "昨天"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(analysis::keyText(video.days[i].key), expected[i].first);
        EXPECT_EQ(video.days[i].date, expected[i].second);
        EXPECT_EQ(video.days[i], analysis.days[i]);
    }
}

TEST(StoredComparisonTest, StoredVideosInTheOrderAskedWithTheUnknownOnesNamed) {
    trevolan::test::TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    ASSERT_TRUE(store.record(mixedForms()).ok());
    // The second video has the 10th as "2024-02-10": the same day as the first's "20240210".
    ASSERT_TRUE(store
                    .record({.videoId = "7302",
                             .labels = {.title = "第二个"},
                             .days = {dayRow("2024-02-10", 9), dayRow("2024-02-13", 8)},
                             .analysedAt = secondsAfterEpoch(1'700'000'100)})
                    .ok());
    const std::vector<Text> watchedOnly = {"7999"};
    ASSERT_TRUE(store.watch(watchedOnly).ok());  // stored, but without days

    const std::vector<Text> asked = {"7302", "404", "7301", "7999"};
    const auto result = storedComparison(store, asked);
    ASSERT_TRUE(result.ok()) << result.failure->reason;
    ASSERT_EQ(result.value.videos.size(), 2U);
    EXPECT_EQ(result.value.videos[0].id, "7302");
    EXPECT_EQ(result.value.videos[0].title, "第二个");
    EXPECT_EQ(result.value.videos[1].id, "7301");
    EXPECT_EQ(result.value.videos[1].title, "春节 vlog");
    EXPECT_EQ(result.value.missing, (std::vector<Text>{"404", "7999"}));

    // On the calendar axis the two forms of the 10th are one category.
    const auto alignment = analysis::alignComparison(result.value.videos, analysis::ComparisonAxis::CalendarDay);
    EXPECT_EQ(alignment.categories,
              (std::vector<Text>{"2024-02-10", "2024-02-11", "2024-02-12", "2024-02-13", "昨天"}));
    EXPECT_EQ(alignment.dayAt[0][0], 0U);
    EXPECT_EQ(alignment.dayAt[1][0], 0U);

    // The summaries the window already holds give the same.
    const auto listed = store.videos();
    ASSERT_TRUE(listed.ok());
    const auto fromSummaries = storedComparison(store, listed.value);
    ASSERT_TRUE(fromSummaries.ok());
    EXPECT_EQ(fromSummaries.value.videos.size(), 2U);
    EXPECT_EQ(fromSummaries.value.missing, (std::vector<Text>{"7999"}));
}

TEST(StoredComparisonTest, AStoreThatCannotBeOpenedSaysWhy) {
    trevolan::test::TempDir dir;
    trevolan::test::writeFile(dir / "file", "x");
    HistoryStore store(dir / "file" / "history.sqlite3");  // below a file: no folder can be made
    const std::vector<Text> asked = {"7301"};
    const auto result = storedComparison(store, asked);
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.failure->reason.empty());
}

}  // namespace
}  // namespace trevolan::history
