// The fake radar API the suites share: what it answers is what the suites'
// expected values are made from, so its answers are checked here as text.
#include "tests/analysis/fake_radar_api.h"

#include <gtest/gtest.h>

namespace trevolan::analysis::test {
namespace {

// Two days, with texts that hold quotes, a newline, a backslash, Chinese characters or nothing.
// The pair {0, 2} quotes the "7" of the first day, its third count.
FakeRadarApi::Video video() {
    return {.labels = {.title = "say \"hi\"\n",
                       .author = "小明",
                       .publishTime = "1700000000",
                       .category = "a\\b",
                       .musicAuthor = "",
                       .musicTitle = "原声"},
            .days = {makeDay("2024-02-10", {"10", "2", "7", "0", "0", "1"}),
                     makeDay("2024-02-11", {"7", "1", "n/a", "0", "1", "7"})},
            .quotedCounts = {{0, 2}}};
}

TEST(FakeRadarApiTest, AnswersAreTheApisJsonWithEveryTextEscaped) {
    const FakeRadarApi::Video v = video();
    EXPECT_EQ(FakeRadarApi::infoBody(&v),
              R"({"data":{"item_title":"say \"hi\"\n","author_nickname":"小明","create_time":1700000000,)"
              R"("first_level_label_name":"a\\b","music_author_name":"","music_title":"原声"}})");
    // comment_cnt is a string on both days for different reasons: "7" because quotedCounts names
    // it, "n/a" because it is not a JSON number.
    EXPECT_EQ(FakeRadarApi::trendBody(&v, 7),
              R"({"data":[{"date":"2024-02-10","vv":10,"like_cnt":2,"comment_cnt":"7","follow_cnt":0,)"
              R"("download_cnt":0,"share_cnt":1},{"date":"2024-02-11","vv":7,"like_cnt":1,"comment_cnt":"n/a",)"
              R"("follow_cnt":0,"download_cnt":1,"share_cnt":7}]})");
    EXPECT_EQ(FakeRadarApi::infoBody(nullptr), R"({"data":null})");
    EXPECT_EQ(FakeRadarApi::trendBody(nullptr, 7), R"({"data":[]})");
}

TEST(FakeRadarApiTest, APeriodCutsTheDaysOnlyWhenTheVideoSaysSo) {
    FakeRadarApi::Video v = video();
    // lastDaysOfPeriod is still false here, so a period of 1 must leave the older of the two days
    // in.
    EXPECT_NE(FakeRadarApi::trendBody(&v, 1).find("2024-02-10"), std::string::npos);
    v.lastDaysOfPeriod = true;
    // With two days, period 0 leaves none, 1 the newer, and 2 both. 30 is more than there are and
    // must give both as well, not an index wrapped below zero.
    const struct {
        int period;
        bool first;
        bool second;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {30, true, true}};
    for (const auto& c : cases) {
        const std::string body = FakeRadarApi::trendBody(&v, c.period);
        EXPECT_EQ(body.find("2024-02-10") != std::string::npos, c.first) << c.period;
        EXPECT_EQ(body.find("2024-02-11") != std::string::npos, c.second) << c.period;
    }
}

}  // namespace
}  // namespace trevolan::analysis::test
