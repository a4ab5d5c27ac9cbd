// The whole analysis over TLS, as it runs in real use: the creative-radar API
// and the short-link server on loopback with certificates of a test CA that
// libcurl trusts only inside a private mount namespace (tests/http/private_ca.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "tests/analysis/fake_radar_api.h"
#include "tests/analysis/memory_view.h"
#include "tests/http/private_ca.h"
#include "tests/http/tls_server.h"

namespace trevolan::analysis {
namespace {

using http::test::privateCa;
using http::test::ServerCertificate;
using http::test::TlsServer;

// No trailing slash here, because the expected addresses below append "/share/video/7301" to it.
// The test starts no server for this origin.
const Text kShareOrigin = "https://www.share.test";

// The video the radar API serves over TLS, with two counts sent as strings.
const test::FakeRadarApi::Video kVideo{
    .labels = {.title = "春节 vlog 😀 第一天",
               .author = "小明",
               .publishTime = "1700000000",
               .category = "生活",
               .musicAuthor = "某人",
               .musicTitle = "原声"},
    .days = {makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
             makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"})},
    .quotedCounts = {{0, 2}, {1, kPlays}}};

// "path?item_id=..&period_type=..": what the analysis asked for.
std::vector<std::string> targets(const TlsServer& server) {
    std::vector<std::string> out;
    for (const TlsServer::Seen& seen : server.seen()) {
        std::string target = seen.path;
        // The names are looked up in this fixed order, so the text does not depend on the order of
        // the query, and other parameters are left out. The first one found follows "?", as target
        // still equals the path, and the next follows "&": "?item_id=7301&period_type=7".
        for (const char* name : {"item_id", "period_type"}) {
            if (const auto found = seen.params.find(name); found != seen.params.end()) {
                target += (target == seen.path ? "?" : "&") + std::string(name) + "=" + found->second;
            }
        }
        out.push_back(target);
    }
    return out;
}

TEST(AnalysisHttpsTest, ShortLinkToChartOverTls) {
    // Everything below needs the test CA to be trusted. Outside the namespace the test hands over
    // to the rerun and returns before a server is started.
    if (!http::test::insidePrivateCa()) {
        return http::test::rerunInPrivateCa();
    }
    TlsServer radar(privateCa(), ServerCertificate::Loopback);
    radar.get("/creative_radar_api/v1/douyin/info",
              [](httplib::Response& response) {
                  response.set_content(test::FakeRadarApi::infoBody(&kVideo), "application/json");
              });
    radar.get("/creative_radar_api/v1/douyin/trend",
              [](httplib::Response& response) {
                  response.set_content(test::FakeRadarApi::trendBody(&kVideo, 7), "application/json");
              });
    radar.start();
    // The short link answers with a redirect page that names the share page;
    // following its Location would show up as a second request.
    TlsServer shortLinks(privateCa(), ServerCertificate::Loopback);
    // The link in the body carries the id 7301 and a query, while the Location names no id, so the
    // id can only come from the body.
    shortLinks.get("/iRNBho6u/", [](httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/followed");
        response.set_content(
            "<html><a href=\"https://www.share.test/share/video/7301/?region=CN&mid=1\">Found</a></html>", "text/html");
    });
    shortLinks.get("/followed", [](httplib::Response& response) { response.set_content("followed", "text/plain"); });
    shortLinks.start();

    AnalysisContext context;
    // Both servers have started by the time their host and port are read. The share host is the
    // bare domain, while the link in the redirect page has a www in front.
    context.settings = {.radarApiOrigin = "https://" + radar.hostAndPort(),
                        .shortLinkHost = shortLinks.hostAndPort(),
                        .sharePageHost = "share.test",
                        .sharePageOrigin = kShareOrigin};
    context.hooks.timeoutSeconds = 5;
    Analysis analysis(context);
    test::MemoryView view;
    analysis.run({.reference = "https://" + shortLinks.hostAndPort() + "/iRNBho6u/", .period = Period::SevenDays},
                 view);

    EXPECT_EQ(targets(shortLinks), std::vector<std::string>{"/iRNBho6u/"});
    // One info request, then one trend request, both with the id from the redirect page;
    // period_type=7 follows from Period::SevenDays.
    EXPECT_EQ(targets(radar),
              (std::vector<std::string>{"/creative_radar_api/v1/douyin/info?item_id=7301",
                                        "/creative_radar_api/v1/douyin/trend?item_id=7301&period_type=7"}));
    EXPECT_EQ(view.labels[InfoLabel::Title], "标题：春节 vlog 😀 第一天");
    EXPECT_EQ(view.labels[InfoLabel::MusicTitle], "音乐名称：原声");
    // After the date and the six counts come the other five counts as percentages of the day's
    // plays, rounded to three decimals: 250 of 10000 is 2.5, 1 of 7 is 14.286.
    EXPECT_EQ(view.rows(), (std::vector<std::vector<Text>>{
                               {"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5", "0.07", "0.03", "0", "0.12"},
                               {"2024-02-11", "7", "1", "3", "0", "1", "7", "14.286", "42.857", "0", "14.286", "100"},
                           }));
    // The counts sent as strings are added as numbers too: plays 10000 + 7, comments 7 + 3.
    EXPECT_EQ(view.totals, "总播放:10007  总点赞:251  总评论:10  总关注:3  总下载:1  总分享:19");
    // The query of the link in the redirect page is gone from the address.
    EXPECT_EQ(analysis.sharePageAddress(), kShareOrigin + "/share/video/7301");
    EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/7301"});
    // Fatal on failure, because the next line indexes the first page.
    ASSERT_EQ(view.chartPages.size(), 1U);
    EXPECT_NE(view.chartPages[0].find("\"xAxis\":{\"data\":[\"2024-02-10\",\"2024-02-11\"]}"), Text::npos);
}

}  // namespace
}  // namespace trevolan::analysis
