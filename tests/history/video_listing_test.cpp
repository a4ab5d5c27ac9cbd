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

    const Result<VideoListing> unchanged = readVideoListing(window, first.value.version);
    EXPECT_TRUE(unchanged.value.unchanged);
    EXPECT_TRUE(unchanged.value.videos.empty()) << "nothing more was read";

    ASSERT_TRUE(other.record(analysisOf("7302", 0, 3, secondsAfterEpoch(200))).ok());
    const Result<VideoListing> changed = readVideoListing(window, first.value.version);
    EXPECT_FALSE(changed.value.unchanged);
    EXPECT_EQ(idsOf(changed.value), (std::vector<Text>{"7302", "7301"}));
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
