// A run's alerts as one message: what it says and in which order, what a
// channel carries at most, and its delivery from a real SQLite history to a
// private session bus (dbus-daemon) with a notification service of the test's
// own and to a webhook on loopback, each channel marked apart; and from a
// team's database on the tests' PostgreSQL server to two people's desktops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/alert_rules.h"
#include "history/alert_delivery.h"
#include "history/history_store.h"
#include "history/webhook_address.h"
#include "notify/message_text.h"
#include "notify/webhook.h"
#include "tests/history/history_test_support.h"
#include "tests/history/postgres_server.h"
#include "tests/http/loopback_server.h"
#include "tests/notify/private_bus.h"
#include "tests/notify/python_json.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using namespace std::chrono_literals;
using analysis::AlertRule;
using http::test::RawServer;

const Text kOrigin = "https://share.test";
const Text kIdA = "7300000000000000001";
const Text kIdB = "7300000000000000002";
const Text kIdC = "7300000000000000003";
const TimePoint kNow = test::secondsAfterEpoch(1'700'000'000);

StoredAlert alertOf(const Text& videoId, const Text& title, AlertRule rule, const Text& day, std::int64_t value,
                    double reference, TimePoint raisedAt = kNow - 1h) {
    return {.id = 0,
            .videoId = videoId,
            .title = title,
            .alert = {.rule = rule, .day = day, .value = value, .reference = reference},
            .raisedAt = raisedAt,
            .deliveredAt = std::nullopt,
            .postedAt = std::nullopt};
}

// The second line of an entry: the id and the share page.
Text idLine(const Text& id) {
    return id + " " + kOrigin + "/share/video/" + id;
}

// How many entries a body lists: each begins a line with the title's "「".
std::size_t entriesIn(const Text& body) {
    std::size_t entries = 0;
    for (std::size_t at = 0;;) {
        entries += body.compare(at, 3, "「") == 0 ? 1U : 0U;
        const std::size_t end = body.find('\n', at);
        if (end == Text::npos) {
            return entries;
        }
        at = end + 1;
    }
}

Text repeated(const Text& text, int times) {
    Text out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct MessageCase {
    const char* name;
    std::vector<StoredAlert> alerts;  // as the store lists them: the newest raised first
    std::optional<Text> origin;
    Text summary;
    Text body;
};

TEST(AlertMessageTest, OneEntryPerVideoAndDayNewestAndLargestFirst) {
    const Text hostileDay = R"(<a href="https://evil.example/">CLICK</a>)";
    const MessageCase cases[] = {
        {"a video's alerts of a day are one entry",
         {alertOf(kIdA, "猫", AlertRule::NewPeak, "2024-01-08", 20000, 4000),
          alertOf(kIdA, "猫", AlertRule::Spike, "2024-01-08", 20000, 1000)},
         kOrigin,
         "播放提醒：1 个视频（2024-01-08）",
         "「猫」播放激增 20.0 倍，创新高\n"
         "7300000000000000001 https://share.test/share/video/7300000000000000001"},
        // Older pending alerts go with the new ones, after them, saying their day.
        {"the newest day first, then the largest figure; an older day is named",
         {alertOf(kIdA, "猫", AlertRule::NewPeak, "2024-01-07", 3000, 2000),
          alertOf(kIdB, "狗", AlertRule::NewPeak, "2024-01-08", 4000, 3000),
          alertOf(kIdC, "鱼", AlertRule::Spike, "2024-01-08", 9000, 1000),
          alertOf(kIdC, "鱼", AlertRule::Milestone, "2024-01-07", 100500, 100000)},
         kOrigin,
         "播放提醒：3 个视频（2024-01-08）",
         "「鱼」播放激增 9.0 倍\n" + idLine(kIdC) + "\n「狗」播放创新高\n" + idLine(kIdB) +
             "\n「鱼」2024-01-07 已存总播放突破 10万\n" + idLine(kIdC) + "\n「猫」2024-01-07 播放创新高\n" +
             idLine(kIdA)},
        // The same figure: by id.
        {"a title from outside on one line and cut; no title: the id; no origin: the id alone",
         {alertOf(kIdB, "标题\n" + repeated("长", 40), AlertRule::NewPeak, "2024-01-08", 3000, 2000),
          alertOf(kIdA, "", AlertRule::NewPeak, "2024-01-08", 3000, 2000)},
         std::nullopt,
         "播放提醒：2 个视频（2024-01-08）",
         "「7300000000000000001」播放创新高\n7300000000000000001\n"
         "「标题 " +
             repeated("长", 26) + "…」播放创新高\n7300000000000000002"},
        // A day kept by an older program that is no calendar day: last, named, cut.
        {"a day that is no calendar day comes last",
         {alertOf(kIdB, "狗", AlertRule::Spike, hostileDay, 5000, 1000),
          alertOf(kIdA, "猫", AlertRule::NewPeak, "2024-01-08", 2000, 1000)},
         kOrigin,
         "播放提醒：2 个视频（2024-01-08）",
         "「猫」播放创新高\n" + idLine(kIdA) + "\n「狗」<a href=\"https://ev… 播放激增 5.0 倍\n" + idLine(kIdB)},
        {"no calendar day at all: the summary names none",
         {alertOf(kIdB, "狗", AlertRule::Spike, "day 8", 5000, 1000)},
         kOrigin,
         "播放提醒：1 个视频",
         "「狗」day 8 播放激增 5.0 倍\n" + idLine(kIdB)},
        // Five entries in a notification; the rest counted, in alerts.
        {"more than five: counted, and where to look",
         {alertOf(kIdA, "一", AlertRule::NewPeak, "2024-01-08", 7000, 1000),
          alertOf(kIdA, "一", AlertRule::Spike, "2024-01-08", 7000, 1000),
          alertOf(kIdB, "二", AlertRule::NewPeak, "2024-01-08", 6000, 1000),
          alertOf(kIdC, "三", AlertRule::NewPeak, "2024-01-08", 5000, 1000),
          alertOf("7300000000000000004", "四", AlertRule::NewPeak, "2024-01-08", 4000, 1000),
          alertOf("7300000000000000005", "五", AlertRule::NewPeak, "2024-01-08", 3000, 1000),
          alertOf("7300000000000000006", "六", AlertRule::NewPeak, "2024-01-08", 2000, 1000),
          alertOf("7300000000000000006", "六", AlertRule::Stall, "2024-01-07", 10, 1000),
          alertOf("7300000000000000007", "七", AlertRule::NewPeak, "2024-01-08", 1000, 900)},
         kOrigin,
         "播放提醒：7 个视频（2024-01-08）",
         "「一」播放激增 7.0 倍，创新高\n" + idLine(kIdA) + "\n「二」播放创新高\n" + idLine(kIdB) +
             "\n「三」播放创新高\n" + idLine(kIdC) + "\n「四」播放创新高\n" + idLine("7300000000000000004") +
             "\n「五」播放创新高\n" + idLine("7300000000000000005") +
             "\n还有 3 条提醒未列出：trevolan-cli alerts 列出全部"},
    };
    for (const MessageCase& c : cases) {
        const AlertMessage message = alertMessage(c.alerts, AlertChannel::Desktop, c.origin);
        EXPECT_EQ(message.summary, c.summary) << c.name;
        EXPECT_EQ(message.body, c.body) << c.name;
    }
}

// Many entries with long titles: each channel carries what it takes, the
// entries from the first, and the last line counts the alerts left out.
TEST(AlertMessageTest, EachChannelCarriesWhatItTakes) {
    std::vector<StoredAlert> alerts;
    const Text longTitle = repeated("长", 40);
    for (int i = 0; i < 30; ++i) {
        alerts.push_back(alertOf(std::to_string(7300000000000000100 + i), longTitle, AlertRule::NewPeak, "2024-01-08",
                                 10000 - i, 1000));
    }
    const struct {
        AlertChannel channel;
        std::size_t most;  // entries
    } channels[] = {{AlertChannel::Desktop, 5}, {AlertChannel::Webhook, 20}};
    std::vector<std::size_t> shown;
    for (const auto& channel : channels) {
        const AlertMessage message = alertMessage(alerts, channel.channel, kOrigin);
        const std::size_t entries = entriesIn(message.body);
        shown.push_back(entries);
        EXPECT_GE(entries, 1U);
        EXPECT_LE(entries, channel.most);
        EXPECT_TRUE(
            message.body.starts_with("「" + repeated("长", 29) + "…」播放创新高\n" + idLine("7300000000000000100")))
            << "the largest first: " << message.body;
        EXPECT_TRUE(message.body.ends_with("\n还有 " + std::to_string(30 - entries) +
                                           " 条提醒未列出：trevolan-cli alerts 列出全部"))
            << message.body;
        if (channel.channel == AlertChannel::Desktop) {
            EXPECT_LE(notify::characterCount(message.body), notify::kBodyCharacters);
        } else {
            EXPECT_LE(message.summary.size() + 1 + message.body.size(), notify::kContentBytes);
        }
    }
    EXPECT_GT(shown[1], shown[0]) << "a chat message carries more than a notification";
}

// A SQLite history in a temporary folder, a private session bus with a
// notification service that records, and deliveries at kNow.
class DeliverAlertsTest : public ::testing::Test {
protected:
    // A video the store holds (unwatched, so it raises nothing itself).
    void storeVideo(const Text& id, const Text& title) {
        AnalysisRecord analysis{.videoId = id, .labels = {.title = title}, .analysedAt = kNow - 30 * 24h};
        analysis.days.push_back(analysis::makeDay("2024-01-01", {"100", "1", "2", "3", "4", "5"}));
        ASSERT_TRUE(m_store.record(analysis).ok());
    }

    void keep(const std::vector<StoredAlert>& alerts) {
        const auto added = m_store.putAlerts(alerts);
        ASSERT_TRUE(added.ok()) << added.failure->reason;
        ASSERT_EQ(added.value, static_cast<int>(alerts.size()));
    }

    void setWebhook(const std::string& url) { ASSERT_TRUE(m_store.setSetting(kWebhookSetting, url).ok()); }

    DeliveryReport deliver(TimePoint now = kNow) {
        return deliverAlerts(m_store, {.desktop = notify::NotifyOptions{.busAddress = m_bus.address()},
                                       .webhookTimeout = 10s,
                                       .clock = [now] { return now; },
                                       .sharePageOrigin = kOrigin});
    }

    std::size_t pending(AlertChannel channel) {
        const auto alerts = m_store.pendingAlerts(channel, kNow - 365 * 24h);
        EXPECT_TRUE(alerts.ok());
        return alerts.value.size();
    }

    // The content of a post as Python's json reads it.
    static std::string contentOf(const std::string& request) {
        const auto body = notify::test::pythonWebhookBody(http::test::bodyOf(request));
        return body ? body->content : "(no JSON: " + http::test::bodyOf(request) + ")";
    }

    trevolan::test::TempDir m_dir;
    HistoryStore m_store{m_dir / "history.sqlite3"};
    notify::test::PrivateBus m_bus;
    notify::test::NotificationService m_service{m_bus.address()};
    RawServer m_robot{RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")};
};

const std::vector<Text> kQuietWeek = {"1000", "1000", "1000", "1000", "1000", "1000", "1000"};

// Two watched videos whose new day raises a spike and a peak, and a peak: the
// run sends one notification and one post, the spike's two alerts in one
// line, and nothing the next time.
TEST_F(DeliverAlertsTest, ARunsAlertsAreOneNotificationAndOnePost) {
    const Text watched[] = {kIdA, kIdB};
    ASSERT_TRUE(m_store.watch(watched).ok());
    for (const auto& [id, last] : {std::pair{kIdA, "5000"}, std::pair{kIdB, "2000"}}) {
        AnalysisRecord analysis{.videoId = id, .labels = {.title = "标题" + id.substr(18)}, .analysedAt = kNow - 1h};
        std::vector<Text> plays = kQuietWeek;
        plays.push_back(last);
        for (std::size_t i = 0; i < plays.size(); ++i) {
            analysis.days.push_back(
                analysis::makeDay(test::dateAfterNewYear(static_cast<int>(i)), {plays[i], "1", "2", "3", "4", "5"}));
        }
        ASSERT_TRUE(m_store.record(analysis).ok());
    }
    setWebhook(m_robot.url("/robot?key=SECRET"));

    const DeliveryReport report = deliver();

    EXPECT_EQ(report.lines, std::vector<Text>{});
    EXPECT_EQ(report.shown, 3);
    EXPECT_EQ(report.posted, 3);
    const Text summary = "播放提醒：2 个视频（2024-01-08）";
    const Text body = "「标题1」播放激增 5.0 倍，创新高\n" + idLine(kIdA) + "\n「标题2」播放创新高\n" + idLine(kIdB);
    const auto received = m_service.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].summary, summary);
    EXPECT_EQ(received[0].body, body);
    ASSERT_EQ(m_robot.requests().size(), 1U);
    EXPECT_EQ(contentOf(m_robot.requests()[0]), summary + "\n" + body);

    const DeliveryReport again = deliver();
    EXPECT_EQ(again.shown + again.posted, 0);
    EXPECT_EQ(m_service.received().size(), 1U);
    EXPECT_EQ(m_robot.requests().size(), 1U);
}

// A program that may only read the history (read rights in a team's
// database, a file opened read-only) cannot keep that an alert went out:
// it sends nothing, on either channel, and says so in one line.
TEST_F(DeliverAlertsTest, AStoreThatCannotMarkSendsNothing) {
    storeVideo(kIdA, "猫");
    keep({alertOf(kIdA, "猫", AlertRule::NewPeak, "2024-01-08", 3000, 2000)});
    setWebhook(m_robot.url("/robot?key=SECRET"));
    HistoryStore reader(m_dir / "history.sqlite3", {.readOnly = true});
    for (int run = 0; run < 3; ++run) {
        const DeliveryReport report =
            deliverAlerts(reader, {.desktop = notify::NotifyOptions{.busAddress = m_bus.address()},
                                   .clock = [] { return kNow; },
                                   .sharePageOrigin = kOrigin});
        EXPECT_EQ(report.shown + report.posted, 0);
        ASSERT_EQ(report.lines.size(), 1U);
        EXPECT_TRUE(report.lines[0].starts_with("提醒没有发出")) << report.lines[0];
    }
    EXPECT_TRUE(m_service.received().empty());
    EXPECT_TRUE(m_robot.requests().empty());
    EXPECT_EQ(pending(AlertChannel::Desktop), 1U);
}

// Two alerts waiting and the webhook failing: one post is tried, the second
// alert is not tried on its own, both wait for the webhook while the desktop
// has them; the next run posts both in one and shows nothing again.
TEST_F(DeliverAlertsTest, AFailedPostIsTriedOnceAndTheAlertsWaitForTheNextRun) {
    storeVideo(kIdA, "猫");
    storeVideo(kIdB, "狗");
    keep({alertOf(kIdA, "猫", AlertRule::NewPeak, "2024-01-08", 3000, 2000),
          alertOf(kIdB, "狗", AlertRule::NewPeak, "2024-01-08", 2500, 2000)});
    RawServer failing(RawServer::reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"));
    setWebhook(failing.url("/robot?key=SECRET"));

    const DeliveryReport failed = deliver();

    EXPECT_EQ(failed.lines, std::vector<Text>{"Webhook（127.0.0.1）回答 HTTP 500，提醒留待下次发送"});
    EXPECT_EQ(failed.shown, 2);
    EXPECT_EQ(failed.posted, 0);
    EXPECT_EQ(failing.requests().size(), 1U);
    EXPECT_EQ(pending(AlertChannel::Webhook), 2U);
    EXPECT_EQ(pending(AlertChannel::Desktop), 0U);

    setWebhook(m_robot.url("/robot?key=SECRET"));
    const DeliveryReport next = deliver();

    EXPECT_EQ(next.lines, std::vector<Text>{});
    EXPECT_EQ(next.shown, 0);
    EXPECT_EQ(next.posted, 2);
    ASSERT_EQ(m_robot.requests().size(), 1U);
    const std::string content = contentOf(m_robot.requests()[0]);
    EXPECT_NE(content.find(idLine(kIdA)), std::string::npos) << content;
    EXPECT_NE(content.find(idLine(kIdB)), std::string::npos) << content;
    EXPECT_EQ(m_service.received().size(), 1U);
    EXPECT_EQ(pending(AlertChannel::Webhook), 0U);
}

// An alert raised eight days before the run is no news and is not sent; one
// raised six days before is.
TEST_F(DeliverAlertsTest, AnAlertIsSentForAWeek) {
    storeVideo(kIdA, "旧");
    storeVideo(kIdB, "新");
    keep({alertOf(kIdA, "旧", AlertRule::NewPeak, "2024-01-01", 3000, 2000, kNow - 8 * 24h),
          alertOf(kIdB, "新", AlertRule::NewPeak, "2024-01-03", 3000, 2000, kNow - 6 * 24h)});

    const DeliveryReport report = deliver();

    EXPECT_EQ(report.shown, 1);
    const auto received = m_service.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].body, "「新」播放创新高\n" + idLine(kIdB));
    EXPECT_EQ(pending(AlertChannel::Desktop), 1U) << "the old one stays for `alerts` to list";
}

// 2,000 alerts waiting make one notification of five entries that counts the
// rest, and one post within what a robot takes; all are gone out after it.
TEST_F(DeliverAlertsTest, TwoThousandAlertsAreOneNotificationAndOnePost) {
    std::vector<StoredAlert> alerts;
    for (int video = 0; video < 20; ++video) {
        const Text id = std::to_string(7300000000000000100 + video);
        storeVideo(id, "视频" + std::to_string(video));
        for (int day = 0; day < 100; ++day) {
            alerts.push_back(alertOf(id, "", AlertRule::NewPeak, test::dateAfterNewYear(day), 1000 + video, 900));
        }
    }
    keep(alerts);
    setWebhook(m_robot.url("/robot?key=SECRET"));

    const DeliveryReport report = deliver();

    EXPECT_EQ(report.shown, 2000);
    EXPECT_EQ(report.posted, 2000);
    const auto received = m_service.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].summary, "播放提醒：20 个视频（2024-04-09）");
    EXPECT_EQ(entriesIn(received[0].body), 5U);
    EXPECT_TRUE(received[0].body.ends_with("\n还有 1995 条提醒未列出：trevolan-cli alerts 列出全部"))
        << received[0].body;
    EXPECT_LE(notify::characterCount(received[0].body), notify::kBodyCharacters);
    ASSERT_EQ(m_robot.requests().size(), 1U);
    const std::string content = contentOf(m_robot.requests()[0]);
    EXPECT_LE(content.size(), notify::kContentBytes);
    EXPECT_NE(content.find(" 条提醒未列出：trevolan-cli alerts 列出全部"), std::string::npos) << content;

    EXPECT_EQ(pending(AlertChannel::Desktop) + pending(AlertChannel::Webhook), 0U);
    deliver();
    EXPECT_EQ(m_service.received().size(), 1U);
    EXPECT_EQ(m_robot.requests().size(), 1U);
}

// A title and a day from outside with a link, an image and an entity reach a
// server that renders markup as text; the summary holds none of them.
TEST_F(DeliverAlertsTest, MarkupFromOutsideIsShownAsText) {
    const Text title = "<a href=x>猫</a> & <img src=y>";
    const Text day = R"(<a href="https://evil.example/">CLICK</a><img src="file:///etc/passwd"/>)";
    storeVideo(kIdA, title);
    keep({alertOf(kIdA, title, AlertRule::Spike, day, 5000, 1000),
          alertOf(kIdA, title, AlertRule::NewPeak, "2024-01-08", 3000, 2000)});

    deliver();

    const auto received = m_service.received();
    ASSERT_EQ(received.size(), 1U);
    const std::string& body = received[0].body;
    EXPECT_EQ(body.find('<'), std::string::npos) << body;
    EXPECT_TRUE(body.starts_with("「&lt;a href=x&gt;猫&lt;/a&gt; &amp; &lt;img src=y&gt;」播放创新高\n")) << body;
    EXPECT_NE(body.find("」&lt;a href=\"https://ev… 播放激增 5.0 倍"), std::string::npos) << body;
    EXPECT_EQ(received[0].summary, "播放提醒：1 个视频（2024-01-08）");
}

// Two people of a team share a database, each on a machine and desktop of
// their own (user@host): an alert is shown once on each desktop, whoever's
// run comes first, and posted once to the team's webhook.
TEST(TeamAlertsTest, EachPersonIsShownAnAlertOnceAndTheWebhookPostsItOnce) {
    TREVOLAN_POSTGRES_SERVER(server);
    const PostgresAddress team{server->socketAddress(server->newDatabase())};
    HistoryStore ann(team, {.person = "ann@pc"});
    HistoryStore ben(team, {.person = "ben@laptop"});
    notify::test::PrivateBus annBus;
    notify::test::NotificationService annDesktop{annBus.address()};
    notify::test::PrivateBus benBus;
    notify::test::NotificationService benDesktop{benBus.address()};
    RawServer robot{RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")};

    ASSERT_TRUE(ann.watch(std::vector<Text>{kIdA}).ok());
    AnalysisRecord analysis{.videoId = kIdA, .labels = {.title = "猫"}, .analysedAt = kNow - 1h};
    std::vector<Text> plays = kQuietWeek;
    plays.push_back("5000");
    for (std::size_t i = 0; i < plays.size(); ++i) {
        analysis.days.push_back(
            analysis::makeDay(test::dateAfterNewYear(static_cast<int>(i)), {plays[i], "1", "2", "3", "4", "5"}));
    }
    ASSERT_EQ(ann.record(analysis).value.alerts.size(), 2U) << "a spike and a peak";
    ASSERT_TRUE(ann.setSetting(kWebhookSetting, robot.url("/robot?key=SECRET")).ok());
    const auto run = [](HistoryStore& store, const notify::test::PrivateBus& bus) {
        const DeliveryReport report =
            deliverAlerts(store, {.desktop = notify::NotifyOptions{.busAddress = bus.address()},
                                  .webhookTimeout = 10s,
                                  .clock = [] { return kNow; },
                                  .sharePageOrigin = kOrigin});
        EXPECT_EQ(report.lines, std::vector<Text>{});
        return std::pair{report.shown, report.posted};
    };

    EXPECT_EQ(run(ben, benBus), std::pair(2, 2)) << "ben's run comes first";
    EXPECT_EQ(run(ann, annBus), std::pair(2, 0)) << "ann's desktop still shows them; the team's post went";
    EXPECT_EQ(run(ben, benBus), std::pair(0, 0));
    EXPECT_EQ(run(ann, annBus), std::pair(0, 0));

    const auto annShown = annDesktop.received();
    const auto benShown = benDesktop.received();
    ASSERT_EQ(annShown.size(), 1U);
    ASSERT_EQ(benShown.size(), 1U);
    EXPECT_EQ(annShown[0].body, "「猫」播放激增 5.0 倍，创新高\n" + idLine(kIdA));
    EXPECT_EQ(benShown[0].body, annShown[0].body);
    EXPECT_EQ(robot.requests().size(), 1U);
    EXPECT_EQ(server->psql(team.connection, "SELECT string_agg(DISTINCT person, ',' ORDER BY person) FROM alert_shown"),
              "ann@pc,ben@laptop");
}

}  // namespace
}  // namespace trevolan::history
