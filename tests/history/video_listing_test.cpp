#include "history/video_listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "tests/history/history_test_support.h"
#include "tests/history/silent_server.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using test::analysisOf;
using test::secondsAfterEpoch;

std::vector<Text> idsOf(const VideoListing& listing) {
    std::vector<Text> ids;
    for (const VideoSummary& video : listing.videos) {
        ids.push_back(video.videoId);
    }
    return ids;
}

// The list is read again when asked, and on a check only once another
// program (here another connection) has written since the version it gives.
TEST(VideoListingTest, ACheckReadsTheListOnlyAfterAnotherProgramWrote) {
    trevolan::test::TempDir dir;
    const std::filesystem::path file = dir / "history.sqlite3";
    HistoryStore window(file);
    HistoryStore other(file);
    ASSERT_TRUE(window.record(analysisOf("7301", 0, 3, secondsAfterEpoch(100))).ok());

    const Result<VideoListing> first = readVideoListing(window);
    ASSERT_TRUE(first.ok()) << first.failure->reason;
    EXPECT_EQ(idsOf(first.value), std::vector<Text>{"7301"});
    ASSERT_TRUE(first.value.version.has_value());

    const Result<VideoListing> unchanged = readVideoListing(window, {.unlessVersion = first.value.version});
    EXPECT_TRUE(unchanged.value.unchanged);
    EXPECT_TRUE(unchanged.value.videos.empty()) << "nothing more was read";

    ASSERT_TRUE(other.record(analysisOf("7302", 0, 3, secondsAfterEpoch(200))).ok());
    const Result<VideoListing> changed = readVideoListing(window, {.unlessVersion = first.value.version});
    EXPECT_FALSE(changed.value.unchanged);
    EXPECT_EQ(idsOf(changed.value), (std::vector<Text>{"7302", "7301"}));
}

// The list's alerts are those raised in the 7 days before now, edge
// included, delivered or not, with those not yet shown on the desktop
// apart; older ones are left out, whether they were shown or not.
TEST(VideoListingTest, AlertsOfTheLastSevenDaysWithThoseNotDelivered) {
    trevolan::test::TempDir dir;
    HistoryStore store(dir / "history.sqlite3");
    const TimePoint now = secondsAfterEpoch(1'800'000'000);
    using std::chrono::days;
    using std::chrono::hours;
    using std::chrono::seconds;
    const struct {
        const char* video;
        TimePoint raised;
        bool delivered;
        bool listed;
    } cases[] = {
        {"recent", now - hours(1), false, true},
        {"recent-shown", now - hours(2), true, true},
        {"edge", now - days(7), true, true},
        {"edge-waiting", now - days(7), false, true},
        {"past", now - days(7) - seconds(1), false, false},
        {"past-shown", now - days(8), true, false},
    };
    // Each video's plays jump on its last day: two alerts (a spike, a new high).
    const std::vector<analysis::Day> spike = {test::dayRow("2024-02-10", 1), test::dayRow("2024-02-11", 1),
                                              test::dayRow("2024-02-12", 1), test::dayRow("2024-02-13", 9)};
    for (const auto& c : cases) {
        const Text id[] = {c.video};
        ASSERT_TRUE(store.watch(id).ok());
        ASSERT_EQ(
            store.record({.videoId = c.video, .labels = {}, .days = spike, .analysedAt = c.raised}).value.alerts.size(),
            2U);
        if (c.delivered) {
            std::vector<std::int64_t> ids;
            for (const StoredAlert& alert : store.pendingAlerts(AlertChannel::Desktop, c.raised).value) {
                if (alert.videoId == c.video) {
                    ids.push_back(alert.id);
                }
            }
            ASSERT_EQ(store.markDelivered(ids, now).value, 2);
        }
    }

    const Result<VideoListing> listing = readVideoListing(store, {.now = now});
    ASSERT_TRUE(listing.ok()) << listing.failure->reason;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.video);
        int listed = 0;
        int undelivered = 0;
        for (const StoredAlert& alert : listing.value.alerts) {
            if (alert.videoId == c.video) {
                ++listed;
                undelivered += listing.value.undelivered.contains(alert.id) ? 1 : 0;
            }
        }
        EXPECT_EQ(listed, c.listed ? 2 : 0);
        EXPECT_EQ(undelivered, c.listed && !c.delivered ? 2 : 0);
    }
    EXPECT_EQ(listing.value.undelivered.size(), 4U) << "only listed alerts";
}

// A team's server that accepts and never answers: the list fails in one
// line after one connect, not one for each of its reads.
TEST(VideoListingTest, AServerThatNeverAnswersCostsOneConnect) {
    test::SilentServer server;
    HistoryStore store(parseStoreAddress(server.address("connect_timeout=2")));
    const Result<VideoListing> listing = readVideoListing(store);
    ASSERT_FALSE(listing.ok());
    EXPECT_NE(listing.failure->reason.find("PostgreSQL"), Text::npos) << listing.failure->reason;
    EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace trevolan::history
