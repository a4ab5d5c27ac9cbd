// Growth figures and alerts kept in the store: raised once per video, day and
// rule, only for watched videos, with per-video settings; a store of the
// first layout upgraded in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/alert_rules.h"
#include "analysis/growth.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/webhook_address.h"
#include "tests/history/history_test_support.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using analysis::AlertRule;
using analysis::RaisedAlert;
using test::secondsAfterEpoch;

// An analysis of `videoId` whose days have these plays, from 2024-01-01 on
// (an empty text leaves that date out: a gap).
AnalysisRecord playsOf(const Text& videoId, const std::vector<Text>& plays, std::int64_t at) {
    AnalysisRecord analysis{.videoId = videoId, .labels = {.title = "标题" + videoId}, .analysedAt = secondsAfterEpoch(at)};
    for (std::size_t i = 0; i < plays.size(); ++i) {
        if (!plays[i].empty()) {
            analysis.days.push_back(
                analysis::makeDay(test::dateAfterNewYear(static_cast<int>(i)), {plays[i], "1", "2", "3", "4", "5"}));
        }
    }
    return analysis;
}

class HistoryAlertsTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_dir / "history.sqlite3"; }

    std::vector<RaisedAlert> record(HistoryStore& store, const AnalysisRecord& analysis) {
        const Result<RecordSummary> result = store.record(analysis);
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        return result.value.alerts;
    }

    std::vector<RaisedAlert> storedAlerts(HistoryStore& store) {
        const auto result = store.alerts({});
        EXPECT_TRUE(result.ok()) << result.failure->reason;
        std::vector<RaisedAlert> alerts;
        for (const StoredAlert& stored : result.value) {
            alerts.push_back(stored.alert);
        }
        return alerts;
    }

    trevolan::test::TempDir m_dir;
};

const std::vector<Text> kQuietWeek = {"1000", "1000", "1000", "1000", "1000", "1000", "1000"};

std::vector<Text> withDay(std::vector<Text> days, const Text& plays) {
    days.push_back(plays);
    return days;
}

TEST_F(HistoryAlertsTest, ListsEachVideoWithItsGrowth) {
    HistoryStore store(file());
    const AnalysisRecord analysis = playsOf("g", {"100", "n/a", "400", "300"}, 100);
    record(store, analysis);
    const auto videos = store.videos();
    ASSERT_TRUE(videos.ok());
    ASSERT_EQ(videos.value.size(), 1u);
    // The figures read back from the video's row are those of its days.
    EXPECT_EQ(videos.value[0].growth, analysis::growthOf(analysis.days));
    EXPECT_EQ(videos.value[0].growth.change, -100);
    EXPECT_EQ(videos.value[0].growth.totalPlays, 800);
    EXPECT_EQ(videos.value[0].growth.peakDay, "2024-01-03");
}

TEST_F(HistoryAlertsTest, RaisesEachAlertOnceForWatchedVideosOnly) {
    HistoryStore store(file());
    const Text watched[] = {"w"};
    ASSERT_TRUE(store.watch(watched).ok());
    EXPECT_EQ(record(store, playsOf("w", kQuietWeek, 100)), std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("quiet", kQuietWeek, 100)), std::vector<RaisedAlert>{});

    const std::vector<RaisedAlert> spike = {{AlertRule::Spike, "2024-01-08", 5000, 1000},
                                            {AlertRule::NewPeak, "2024-01-08", 5000, 1000}};
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "5000"), 200)), spike);
    // The same day fetched again raises nothing more, and a revision that no
    // longer spikes leaves the alert raised.
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "5000"), 300)), std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("w", withDay(kQuietWeek, "1500"), 400)), std::vector<RaisedAlert>{});
    // An unwatched video raises nothing.
    EXPECT_EQ(record(store, playsOf("quiet", withDay(kQuietWeek, "5000"), 200)), std::vector<RaisedAlert>{});

    EXPECT_EQ(storedAlerts(store), (std::vector<RaisedAlert>{spike[1], spike[0]}));
    const auto videos = store.videos();
    ASSERT_TRUE(videos.ok());
    for (const VideoSummary& video : videos.value) {
        EXPECT_EQ(video.newAlerts, video.videoId == "w" ? 2 : 0) << video.videoId;
    }
    EXPECT_EQ(test::sqliteShell(file(), "SELECT count(*) FROM alert"), "2");
}

TEST_F(HistoryAlertsTest, AMilestonePassedByARevisionIsRaised) {
    HistoryStore store(file());
    const Text watched[] = {"m"};
    ASSERT_TRUE(store.watch(watched).ok());
    EXPECT_EQ(record(store, playsOf("m", {"45000", "45000", "9000"}, 100)), std::vector<RaisedAlert>{});
    EXPECT_EQ(record(store, playsOf("m", {"", "", "10000"}, 200)),
              (std::vector<RaisedAlert>{{AlertRule::Milestone, "2024-01-03", 100000, 100000}}));
    EXPECT_EQ(record(store, playsOf("m", {"", "", "10001"}, 300)), std::vector<RaisedAlert>{});
}

TEST_F(HistoryAlertsTest, UsesEachVideosOwnSettings) {
    HistoryStore store(file());
    const Text watched[] = {"a", "b"};
    ASSERT_TRUE(store.watch(watched).ok());
    analysis::RuleSettings settings;
    ASSERT_EQ(analysis::applyRuleSetting(settings, "spike=6"), std::nullopt);
    ASSERT_EQ(analysis::applyRuleSetting(settings, "milestones=off"), std::nullopt);
    EXPECT_EQ(store.setRuleSettings("a", settings).value, true);
    EXPECT_EQ(store.setRuleSettings("unknown", settings).value, false);
    EXPECT_EQ(store.ruleSettings("a").value, settings);
    EXPECT_EQ(store.ruleSettings("b").value, analysis::RuleSettings{});

    for (const Text id : {"a", "b"}) {
        record(store, playsOf(id, kQuietWeek, 100));
    }
    EXPECT_EQ(record(store, playsOf("a", withDay(kQuietWeek, "5000"), 200)),
              (std::vector<RaisedAlert>{{AlertRule::NewPeak, "2024-01-08", 5000, 1000}}));
    EXPECT_EQ(record(store, playsOf("b", withDay(kQuietWeek, "5000"), 200)),
              (std::vector<RaisedAlert>{{AlertRule::Spike, "2024-01-08", 5000, 1000},
                                        {AlertRule::NewPeak, "2024-01-08", 5000, 1000}}));

    // Deleting a video takes its alerts and settings with it.
    const Text deleted[] = {"a", "b"};
    EXPECT_EQ(store.deleteVideos(deleted).value, 2);
    EXPECT_EQ(test::sqliteShell(file(), "SELECT (SELECT count(*) FROM alert) + (SELECT count(*) FROM rule_setting)"),
              "0");
}

TEST_F(HistoryAlertsTest, ListsUndeliveredAndRecentAlerts) {
    HistoryStore store(file());
    const Text watched[] = {"w"};
    ASSERT_TRUE(store.watch(watched).ok());
    record(store, playsOf("w", kQuietWeek, 100));
    record(store, playsOf("w", withDay(kQuietWeek, "5000"), 1000));
    record(store, playsOf("w", withDay(withDay(kQuietWeek, "5000"), "20000"), 2000));
    const auto all = store.alerts({});
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all.value.size(), 4u);
    EXPECT_EQ(all.value[0].raisedAt, secondsAfterEpoch(2000));
    EXPECT_EQ(all.value[0].title, "标题w");

    // The older two delivered: listed while recent, not after.
    const std::vector<std::int64_t> older = {all.value[2].id, all.value[3].id};
    EXPECT_EQ(store.markDelivered(older, secondsAfterEpoch(1500)).value, 2);
    EXPECT_EQ(store.markDelivered(older, secondsAfterEpoch(1600)).value, 0);
    EXPECT_EQ(store.alerts({.raisedSince = secondsAfterEpoch(1000)}).value.size(), 4u);
    const auto newer = store.alerts({.raisedSince = secondsAfterEpoch(1001)});
    ASSERT_EQ(newer.value.size(), 2u);
    EXPECT_EQ(newer.value[0].deliveredAt, std::nullopt);
    EXPECT_EQ(store.alerts({}).value[3].deliveredAt, secondsAfterEpoch(1500));
    EXPECT_EQ(store.video("w").value->newAlerts, 2);
}

TEST_F(HistoryAlertsTest, KeepsAndClearsSettings) {
    HistoryStore store(file());
    EXPECT_EQ(store.setting("webhook").value, std::nullopt);
    EXPECT_TRUE(store.setSetting("webhook", "https://example.test/hook?key=secret").ok());
    EXPECT_EQ(store.setting("webhook").value, "https://example.test/hook?key=secret");
    EXPECT_TRUE(store.setSetting("webhook", std::nullopt).ok());
    EXPECT_EQ(store.setting("webhook").value, std::nullopt);
}

// A store of the first layout, with a video, is brought to the current one
// in place: the rows stay, the growth is filled in, and alerts can be raised.
TEST_F(HistoryAlertsTest, UpgradesAStoreOfTheFirstLayout) {
    ASSERT_EQ(test::sqliteShell(file(), std::string(layoutScripts(Database::Sqlite, 1).front()) +
                                            "PRAGMA user_version = 1;"
                                            "INSERT INTO video (id, video_id, title, watched, day_count, first_day, "
                                            "last_day, latest_plays, first_analysed, last_analysed) "
                                            "VALUES (1, 'old', '旧', 1, 2, '2024-01-01', '2024-01-02', 300, 10, 10);"
                                            "INSERT INTO day VALUES (1, 20240101, NULL, 100, 0, 0, 0, 0, 0, 10);"
                                            "INSERT INTO day VALUES (1, 20240102, NULL, 300, 0, 0, 0, 0, 0, 10);"),
              "");
    HistoryStore store(file());
    const auto video = store.video("old");
    ASSERT_TRUE(video.ok()) << video.failure->reason;
    ASSERT_TRUE(video.value.has_value());
    EXPECT_EQ(video.value->growth.change, 200);
    EXPECT_EQ(video.value->growth.totalPlays, 400);
    EXPECT_EQ(video.value->growth.peakDay, "2024-01-02");
    EXPECT_EQ(test::sqliteShell(file(), "PRAGMA user_version"), std::to_string(kSchemaVersion));
    EXPECT_EQ(test::sqliteShell(file(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(record(store, playsOf("old", {"100", "300", "2000"}, 100)),
              (std::vector<RaisedAlert>{{AlertRule::Spike, "2024-01-03", 2000, 200},
                                        {AlertRule::NewPeak, "2024-01-03", 2000, 300}}));
}

// Which webhook addresses are taken, and the host each is named by; what is
// wrong with the others never repeats the address's path or query.
TEST(WebhookAddressTest, HttpsOrLoopbackHttpOnly) {
    const struct {
        const char* url;
        const char* host;  // none: refused
    } cases[] = {
        {"https://qyapi.example.test/cgi-bin/webhook/send?key=SECRET", "qyapi.example.test"},
        {"HTTPS://Hooks.Example.Test:8443/x", "Hooks.Example.Test"},
        {"http://127.0.0.1:8080/hook?key=SECRET", "127.0.0.1"},
        {"http://localhost/hook", "localhost"},
        {"http://[::1]:9000/hook", "[::1]"},
        {"http://hooks.example.test/hook?key=SECRET", nullptr},
        {"http://127.0.0.2/hook", nullptr},
        {"http://127.0.0.1.example.test/hook", nullptr},
        {"ftp://hooks.example.test/hook", nullptr},
        {"hooks.example.test/hook?key=SECRET", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto checked = checkWebhookAddress(c.url);
        if (c.host != nullptr) {
            ASSERT_TRUE(std::holds_alternative<WebhookAddress>(checked)) << c.url << ": " << std::get<Text>(checked);
            EXPECT_EQ(std::get<WebhookAddress>(checked).host, c.host) << c.url;
        } else {
            ASSERT_TRUE(std::holds_alternative<Text>(checked)) << c.url;
            EXPECT_EQ(std::get<Text>(checked).find("SECRET"), std::string::npos) << c.url;
            EXPECT_EQ(std::get<Text>(checked).find("/hook"), std::string::npos) << c.url;
        }
    }
}

}  // namespace
}  // namespace trevolan::history
