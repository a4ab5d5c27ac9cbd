// Every layout an earlier program made, SQLite's and PostgreSQL's, is
// brought to the current one in place and loses nothing: each store is made
// from a frozen copy of that layout's SQL with the same rows (layouts/*.sql),
// then opened. What the store answers, and what sqlite3 and psql read of its
// views, is the same for all four.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/alert_rules.h"
#include "history/history_store.h"
#include "history/store_copy.h"
#include "tests/history/history_test_support.h"
#include "tests/history/store_under_test.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using test::Kind;
using test::StoreUnderTest;
using test::secondsAfterEpoch;

constexpr const char* kVideo = "7300000000000000001";
constexpr const char* kWatchedOnly = "7300000000000000002";

struct UpgradeCase {
    const char* name;
    Kind kind;
    const char* file;
    bool alerts;     // the layout keeps alerts and settings (all but SQLite's first)
    bool fetchedBy;  // the layout keeps who fetched each day (PostgreSQL's)
    bool refreshed;  // and who refreshed each video (PostgreSQL's second)
};

const UpgradeCase kUpgradeCases[] = {
    {"Sqlite1", Kind::Sqlite, "sqlite-1.sql", false, false, false},
    {"Sqlite2", Kind::Sqlite, "sqlite-2.sql", true, false, false},
    {"Postgres1", Kind::Postgres, "postgres-1.sql", true, true, false},
    {"Postgres2", Kind::Postgres, "postgres-2.sql", true, true, true},
    {"Sqlite3", Kind::Sqlite, "sqlite-3.sql", true, false, false},
    {"Postgres3", Kind::Postgres, "postgres-3.sql", true, true, true},
};

std::string frozenLayout(const char* file) {
    std::ifstream in(std::string(TREVOLAN_LAYOUTS_DIR) + "/" + file);
    // After a line break: sqlite3 takes an argument that begins with "-" for an option.
    std::ostringstream text;
    text << "\n" << in.rdbuf();
    return text.str();
}

class StoreUpgradeTest : public ::testing::TestWithParam<UpgradeCase> {
protected:
    void SetUp() override {
        m_store.make(GetParam().kind);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        const std::string sql = frozenLayout(GetParam().file);
        ASSERT_FALSE(sql.empty()) << GetParam().file;
        ASSERT_TRUE(m_store.tool(sql).has_value()) << "the frozen layout could not be made";
    }

    StoreUnderTest m_store;
};

TEST_P(StoreUpgradeTest, KeepsEveryRow) {
    HistoryStore store = m_store.open();
    const auto videos = store.videos();
    ASSERT_TRUE(videos.ok()) << videos.failure->reason;
    ASSERT_EQ(videos.value.size(), 2u);
    const VideoSummary& video = videos.value[0];
    EXPECT_EQ(video.videoId, kVideo);
    EXPECT_EQ(video.labels.title, "春节 vlog");
    EXPECT_EQ(video.labels.author, "小明");
    EXPECT_TRUE(video.watched);
    EXPECT_EQ(video.daysStored, 3);
    EXPECT_EQ(video.firstDay, "2024-01-01");
    EXPECT_EQ(video.lastDay, "昨天");
    EXPECT_EQ(video.latestPlays, "99999999999999999999");
    EXPECT_EQ(video.firstAnalysed, secondsAfterEpoch(1700000000));
    EXPECT_EQ(video.lastAnalysed, secondsAfterEpoch(1700086400));
    // Made anew from the days: the plays that are whole numbers, 100 and 300.
    EXPECT_EQ(video.growth.totalPlays, 400);
    EXPECT_EQ(video.growth.peakPlays, 300);

    // A byte that is no UTF-8 comes over as U+FFFD; the video stays watched.
    const VideoSummary& watchedOnly = videos.value[1];
    EXPECT_EQ(watchedOnly.videoId, kWatchedOnly);
    EXPECT_EQ(watchedOnly.labels.author, "\xEF\xBF\xBDx");
    EXPECT_TRUE(watchedOnly.watched);
    EXPECT_EQ(watchedOnly.daysStored, 0);

    const auto days = store.days(kVideo);
    ASSERT_TRUE(days.ok()) << days.failure->reason;
    std::vector<std::string> rows;
    for (const StoredDay& day : days.value) {
        rows.push_back(day.day.date + " " + day.day.plays().given + " " + day.day.counts[1].given + " " +
                       std::to_string(std::chrono::system_clock::to_time_t(day.fetchedAt)));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"2024-01-01 100 007 1700000000", "2024/01/02 300 1.5万 1700086400",
                                              "昨天 99999999999999999999 1 1700086400"}));

    const auto alerts = store.alerts({});
    ASSERT_TRUE(alerts.ok()) << alerts.failure->reason;
    if (GetParam().alerts) {
        ASSERT_EQ(alerts.value.size(), 1u);
        const StoredAlert& alert = alerts.value[0];
        EXPECT_EQ(alert.videoId, kVideo);
        EXPECT_EQ(alert.alert, (analysis::RaisedAlert{analysis::AlertRule::Spike, "2024-01-02", 300, 100.0}));
        EXPECT_EQ(alert.raisedAt, secondsAfterEpoch(1700086400));
        EXPECT_EQ(alert.deliveredAt, secondsAfterEpoch(1700090000));
        EXPECT_EQ(alert.postedAt, std::nullopt);
        // That mark was made before each person had one of their own: it
        // counts for everyone, so no one is shown the alert again; the
        // webhook's is still to come.
        HistoryStore other(m_store.address(), {.person = "cy@desk"});
        EXPECT_EQ(other.alerts({}).value.at(0).deliveredAt, secondsAfterEpoch(1700090000));
        EXPECT_TRUE(other.pendingAlerts(AlertChannel::Desktop, secondsAfterEpoch(0)).value.empty());
        EXPECT_EQ(other.pendingAlerts(AlertChannel::Webhook, secondsAfterEpoch(0)).value.size(), 1u);
        EXPECT_EQ(other.video(kVideo).value->newAlerts, 0);
        EXPECT_EQ(analysis::ruleSettingTexts(store.ruleSettings(kVideo).value), std::vector<Text>{"spike=4"});
        EXPECT_EQ(store.setting("webhook_url").value, "https://example.test/hook");
    } else {
        EXPECT_TRUE(alerts.value.empty());
    }
    EXPECT_EQ(store.integrityCheck().value, "ok");

    // The views read the typed columns: the plays add up in SQL.
    EXPECT_EQ(m_store.tool("SELECT sum(plays) FROM trevolan_days WHERE video_id = '7300000000000000001'"), "400");
    EXPECT_EQ(m_store.tool("SELECT count(*) FROM trevolan_days WHERE day IS NULL"), "1") << "the undated day";
    EXPECT_EQ(m_store.tool("SELECT group_concat(fetched_by, ',') FROM (SELECT fetched_by FROM day ORDER BY day)",
                           "SELECT string_agg(fetched_by, ',' ORDER BY day) FROM day"),
              GetParam().fetchedBy ? "ana@pc,ben@laptop,ben@laptop" : ",,");
    EXPECT_EQ(m_store.tool("PRAGMA user_version", "SELECT string_agg(version::text, ',' ORDER BY version) FROM layout_version"),
              GetParam().kind == Kind::Sqlite ? "4" : "1,2,3,4");
    if (GetParam().refreshed) {
        EXPECT_EQ(m_store.tool("", "SELECT refreshed_by || ' ' || extract(epoch FROM refreshed_at)::bigint FROM video "
                                   "WHERE refreshed_at IS NOT NULL"),
                  "ben@laptop 1700090000");
    }

    // The upgraded store takes recordings as a new one does.
    const Result<RecordSummary> recorded = store.record(test::analysisOf(kVideo, 10, 2, secondsAfterEpoch(1700200000)));
    ASSERT_TRUE(recorded.ok()) << recorded.failure->reason;
    EXPECT_EQ(recorded.value.daysStored, 5);
}

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The source of a copy is read and never changed: a file of an older layout
// is read from an upgraded copy of it and stays byte for byte as it was; a
// database of an older layout is not upgraded and says how to.
TEST_P(StoreUpgradeTest, TheSourceOfACopyIsNeverChanged) {
    const std::string before = GetParam().kind == Kind::Sqlite
                                   ? contentsOf(std::get<std::filesystem::path>(m_store.address()))
                                   : m_store.tool("", "SELECT string_agg(version::text, ',' ORDER BY version) FROM layout_version").value_or("?");
    trevolan::test::TempDir dir;
    {
        HistoryStore source(m_store.address(), {.readOnly = true});
        HistoryStore target(dir / "copy.sqlite3");
        const Result<CopySummary> copied = copyHistory(source, target);
        if (GetParam().kind == Kind::Sqlite) {
            ASSERT_TRUE(copied.ok()) << copied.failure->reason;
            EXPECT_EQ(copied.value.videos, 2);
            EXPECT_EQ(copied.value.newDays, 3);
            EXPECT_EQ(target.days(kVideo).value, source.days(kVideo).value);
            const Result<int> written = source.watch(std::vector<Text>{"7300000000000000009"});
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.failure->kind, FailureKind::ReadOnly);
        } else {
            ASSERT_FALSE(copied.ok());
            EXPECT_NE(copied.failure->reason.find("只读打开时不升级"), std::string::npos) << copied.failure->reason;
        }
    }
    if (GetParam().kind == Kind::Sqlite) {
        const std::filesystem::path file = std::get<std::filesystem::path>(m_store.address());
        EXPECT_TRUE(contentsOf(file) == before) << "the file changed";
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    } else {
        EXPECT_EQ(m_store.tool("", "SELECT string_agg(version::text, ',' ORDER BY version) FROM layout_version"), before);
        EXPECT_EQ(m_store.tool("", "SELECT count(*) FROM video"), "2");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, StoreUpgradeTest, ::testing::ValuesIn(kUpgradeCases),
                         [](const ::testing::TestParamInfo<UpgradeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace trevolan::history
