#include "analysis/analysis.h"
#include "analysis/chart_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/analysis/memory_view.h"
#include "tests/http/loopback_server.h"
#include "tests/http/tls_files.h"

namespace trevolan::analysis {
namespace {

using http::test::ClosedPort;
using http::test::headerLinesOf;
using http::test::httpResponse;
using http::test::LibServer;
using http::test::RawServer;
using http::test::requestLineOf;
using http::test::TlsFiles;
using Rows = std::vector<std::vector<Text>>;

const Text kShareOrigin = "https://www.share.test";

// The creative-radar API on loopback: answers the info and the trend endpoint
// with fixed bodies and records every request.
class FakeRadar {
public:
    FakeRadar(std::string info, std::string trend)
        : m_server(
              [info = std::move(info), trend = std::move(trend)](RawServer&, int socket, const std::string& request) {
                  const std::string line = requestLineOf(request);
                  const std::string& body = line.find("/douyin/trend?") != std::string::npos ? trend : info;
                  RawServer::sendAll(socket, httpResponse("200 OK", {"Content-Type: application/json"}, body));
              }) {}

    Text origin() const { return "http://127.0.0.1:" + std::to_string(m_server.port()); }
    std::vector<std::string> requestLines() const {
        std::vector<std::string> lines;
        for (const auto& r : m_server.requests()) {
            lines.push_back(requestLineOf(r));
        }
        return lines;
    }
    const RawServer& server() const { return m_server; }

private:
    RawServer m_server;
};

const std::string kInfo = R"({"code":0,"data":{"item_title":"春节 vlog 😀 第一天","author_nickname":"小明",
  "create_time":1700000000,"first_level_label_name":"生活","music_author_name":"某人","music_title":"原声",
  "vid":"v0200"}})";

const std::string kTrend = R"({"data":[
  {"date":"2024-02-10","vv":10000,"like_cnt":250,"comment_cnt":"7","follow_cnt":3,"download_cnt":0,"share_cnt":12},
  {"date":"2024-02-11","vv":"7","like_cnt":1,"comment_cnt":3,"follow_cnt":0,"download_cnt":1,"share_cnt":7},
  {"date":"2024-02-12","vv":0,"like_cnt":5,"comment_cnt":0,"follow_cnt":0,"download_cnt":0,"share_cnt":0}]})";

AnalysisContext contextFor(const FakeRadar& radar, Text shortLinkHost = "short.invalid") {
    AnalysisContext context;
    context.settings = {.radarApiOrigin = radar.origin(),
                        .shortLinkHost = std::move(shortLinkHost),
                        .sharePageHost = "share.test",
                        .sharePageOrigin = kShareOrigin};
    context.hooks.timeoutSeconds = 5;
    return context;
}

// One press of "分析" with the given address and the period of the period
// box's item at `periodIndex` (2, "7天", as the window starts).
struct Outcome {
    test::MemoryView view;
    Text sharePageAddress;
    VideoFigures figures;
};

Outcome analyse(const AnalysisContext& context, Text address, int periodIndex = 2) {
    Analysis analysis(context);
    Outcome outcome;
    outcome.figures = analysis.run({.reference = std::move(address), .period = periodAt(periodIndex)}, outcome.view);
    outcome.sharePageAddress = analysis.sharePageAddress();
    return outcome;
}

// A short-link server whose redirect page points at a share page of id 7301.
RawServer::Handler redirectToVideo7301() {
    return [](RawServer&, int socket, const std::string&) {
        RawServer::sendAll(socket, httpResponse("302 Found", {},
                                                "<html><a href=\"https://www.share.test/share/video/7301/"
                                                "?region=CN\">Found</a></html>"));
    };
}

std::string infoLine(const std::string& id) {
    return "GET /creative_radar_api/v1/douyin/info?item_id=" + id + " HTTP/1.1";
}
std::string trendLine(const std::string& id, int period) {
    return "GET /creative_radar_api/v1/douyin/trend?item_id=" + id + "&period_type=" + std::to_string(period) +
           " HTTP/1.1";
}

TEST(AnalysisFlowTest, BareIdFillsLabelsGridTotalsShareAndChart) {
    FakeRadar radar(kInfo, kTrend);
    auto [view, sharePageAddress, figures] = analyse(contextFor(radar), "\xE3\x80\x80 7301 ");
    EXPECT_EQ(failureReason(figures), "");

    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(view.labels[InfoLabel::Title], "标题：春节 vlog 😀 第一天");
    EXPECT_EQ(view.labels[InfoLabel::Author], "作者：小明");
    EXPECT_EQ(view.labels[InfoLabel::PublishTime], "发布时间：1700000000");
    EXPECT_EQ(view.labels[InfoLabel::Category], "视频分类：生活");
    EXPECT_EQ(view.labels[InfoLabel::MusicAuthor], "音乐作者：某人");
    EXPECT_EQ(view.labels[InfoLabel::MusicTitle], "音乐名称：原声");

    EXPECT_EQ(view.rows(), (Rows{
                               {"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5", "0.07", "0.03", "0", "0.12"},
                               {"2024-02-11", "7", "1", "3", "0", "1", "7", "14.286", "42.857", "0", "14.286", "100"},
                               {"2024-02-12", "0", "5", "0", "0", "0", "0", "", "", "", "", ""},
                           }));
    EXPECT_EQ(view.totals, "总播放:10007  总点赞:256  总评论:10  总关注:3  总下载:1  总分享:19");

    EXPECT_EQ(sharePageAddress, kShareOrigin + "/share/video/7301");
    EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/7301"});
    ASSERT_EQ(view.chartPages.size(), 1U);
    EXPECT_NE(view.chartPages[0].find("style=\"height:304px;width:1311px\""), Text::npos);
    EXPECT_NE(view.chartPages[0].find("\"xAxis\":{\"data\":[\"2024-02-10\",\"2024-02-11\",\"2024-02-12\"]}"),
              Text::npos);
}

// The hidden chart readies the engine for the chart pages only while all of
// the page before the body, the chart library with it, is theirs byte for
// byte; its own chart has a week of bars, laid out but not shown.
TEST(AnalysisFlowTest, HiddenChartPageHasTheChartPagesHeadAndAWeeksChartOutOfSight) {
    FakeRadar radar(kInfo, kTrend);
    const auto analysed = analyse(contextFor(radar), "7301");
    ASSERT_EQ(analysed.view.chartPages.size(), 1U);
    const Text& shown = analysed.view.chartPages[0];
    const Text hidden = hiddenChartPage({.width = 1311, .height = 304});
    const std::size_t body = shown.find("<body>");
    ASSERT_NE(body, Text::npos);
    EXPECT_EQ(hidden.substr(0, body), shown.substr(0, body));
    EXPECT_NE(hidden.find("<body>\r\n\t<div style=\"visibility:hidden\"><div id=\"container1\" class=\"\" "
                          "style=\"height:304px;width:1311px\">"),
              Text::npos);
    EXPECT_NE(hidden.find("\"xAxis\":{\"data\":[\"2024-01-01\",\"2024-01-02\",\"2024-01-03\",\"2024-01-04\","
                          "\"2024-01-05\",\"2024-01-06\",\"2024-01-07\"]}"),
              Text::npos);
}

TEST(AnalysisFlowTest, ShortLinkCostsOneRequestWithRedirectsOff) {
    FakeRadar radar(kInfo, kTrend);
    // The redirect page points at a share-page address; following the
    // Location would show up as a second request.
    RawServer shortLinks([](RawServer& server, int socket, const std::string&) {
        const std::string location = "http://127.0.0.1:" + std::to_string(server.port()) + "/followed";
        RawServer::sendAll(socket, httpResponse("302 Found", {"Location: " + location},
                                                "<html><a href=\"https://www.share.test/share/video/7301/"
                                                "?region=CN&mid=1\">Found</a></html>"));
    });
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    const Outcome outcome = analyse(contextFor(radar, shortHost), shortLinks.url("/iRNBho6u/"));

    ASSERT_EQ(shortLinks.requests().size(), 1U);
    EXPECT_EQ(requestLineOf(shortLinks.requests()[0]), "GET /iRNBho6u/ HTTP/1.1");
    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(outcome.sharePageAddress, kShareOrigin + "/share/video/7301");
}

TEST(AnalysisFlowTest, TheWholeShareMessageGoesToTheShortLinkItHolds) {
    FakeRadar radar(kInfo, kTrend);
    RawServer shortLinks(redirectToVideo7301());
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    const Text message =
        "8.76 复制打开抖音，看看【某某的作品】标题 #话题 " + shortLinks.url("/AbCd123/") + "，02/18 eBt:/";
    const Outcome outcome = analyse(contextFor(radar, shortHost), message);

    ASSERT_EQ(shortLinks.requests().size(), 1U);
    EXPECT_EQ(requestLineOf(shortLinks.requests()[0]), "GET /AbCd123/ HTTP/1.1");
    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(outcome.view.rows().size(), 3U);
    EXPECT_EQ(failureReason(outcome.figures), "");
}

// Each way an analysis can come back empty, made to happen for real, and the
// stage that reports it.
TEST(AnalysisFlowTest, AnEmptyAnalysisSaysWhichStageFailedAndWhy) {
    RawServer shortLinks(redirectToVideo7301());
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    ClosedPort closed;
    const Text closedOrigin = "http://127.0.0.1:" + std::to_string(closed.port());
    RawServer silent([](RawServer& server, int, const std::string&) { server.waitForStop(); });
    httplib::SSLServer tls(TlsFiles::shared().certificate().c_str(), TlsFiles::shared().key().c_str());
    tls.Get("/.*",
            [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
    LibServer tlsServer(tls);
    RawServer unavailable(RawServer::reply(httpResponse("503 Service Unavailable", {}, R"({"data":[]})")));
    RawServer html(RawServer::reply(httpResponse("200 OK", {"Content-Type: text/html"}, "<html>busy</html>")));
    FakeRadar radar(kInfo, kTrend);
    FakeRadar noFigures(R"({"code":0,"data":null})", R"({"code":0,"data":[]})");

    struct Case {
        const char* what;
        Text radarOrigin;
        Text shortLinkHost;
        Text address;
        ReferenceResult reference;
        http::NetworkCause shortLinkCause;
        QueryResult trend;
        int status;
        const char* reasonStart;
    };
    const auto none = http::NetworkCause::Unknown;
    const Case cases[] = {
        {"empty box", noFigures.origin(), shortHost, "", ReferenceResult::NoId, none, QueryResult::NoFigures, 200,
         "无法从地址中读出视频"},
        {"not a video", noFigures.origin(), shortHost, "hello", ReferenceResult::NoId, none, QueryResult::NoFigures,
         200, "无法从地址中读出视频"},
        {"share message without an address", noFigures.origin(), shortHost, "复制打开 " + shortHost + "/abc 看看",
         ReferenceResult::NoId, none, QueryResult::NoFigures, 200, "无法从地址中读出视频"},
        {"short link name unknown", noFigures.origin(), "short.invalid", "http://short.invalid/abc",
         ReferenceResult::ShortLinkFailed, http::NetworkCause::NameNotResolved, QueryResult::NoFigures, 200,
         "短链接无法打开：域名解析失败"},
        {"short link refused", noFigures.origin(), closedOrigin.substr(7), closedOrigin + "/abc",
         ReferenceResult::ShortLinkFailed, http::NetworkCause::ConnectionRefused, QueryResult::NoFigures, 200,
         "短链接无法打开：连接被拒绝"},
        {"short link silent", noFigures.origin(), "127.0.0.1:" + std::to_string(silent.port()), silent.url("/abc"),
         ReferenceResult::ShortLinkFailed, http::NetworkCause::TimedOut, QueryResult::NoFigures, 200,
         "短链接无法打开：连接超时"},
        {"short link certificate", noFigures.origin(), "127.0.0.1:" + std::to_string(tlsServer.port()),
         "https://127.0.0.1:" + std::to_string(tlsServer.port()) + "/abc", ReferenceResult::ShortLinkFailed,
         http::NetworkCause::TlsFailed, QueryResult::NoFigures, 200, "短链接无法打开：TLS"},
        {"API refused", closedOrigin, shortHost, "7301", ReferenceResult::Id, none, QueryResult::Unreachable, 0,
         "无法连接数据接口：连接被拒绝"},
        {"API error status", unavailable.url(""), shortHost, "7301", ReferenceResult::Id, none, QueryResult::HttpError,
         503, "数据接口返回错误状态 HTTP 503"},
        {"API answers HTML", html.url(""), shortHost, "7301", ReferenceResult::Id, none, QueryResult::NotJson, 200,
         "数据接口的回答不是 JSON"},
        {"API without figures", noFigures.origin(), shortHost, "7301", ReferenceResult::Id, none,
         QueryResult::NoFigures, 200, "数据接口没有这个视频的数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnalysisContext context = contextFor(radar, c.shortLinkHost);
        context.settings.radarApiOrigin = c.radarOrigin;
        context.hooks.timeoutSeconds = 1;
        const Outcome outcome = analyse(context, c.address);
        const AnalysisOutcome& stages = outcome.figures.outcome;
        EXPECT_EQ(stages.reference.result, c.reference);
        EXPECT_EQ(stages.reference.shortLink.cause, c.shortLinkCause) << stages.reference.shortLink.message;
        if (c.reference == ReferenceResult::Id) {
            EXPECT_EQ(stages.trend.result, c.trend);
            EXPECT_EQ(stages.trend.status, c.status);
        }
        EXPECT_FALSE(outcome.figures.hasFigures());
        EXPECT_EQ(outcome.view.days.size(), 0U);
        const Text reason = failureReason(outcome.figures);
        EXPECT_TRUE(reason.starts_with(c.reasonStart)) << reason;
    }
}

TEST(AnalysisFlowTest, ReferenceKinds) {
    struct Case {
        const char* what;
        Text address;
        std::string sentId;  // as it stands in the query
        Text shareUrl;
    };
    const Case cases[] = {
        {"share-page address", kShareOrigin + "/share/video/7301/?region=CN", "7301",
         kShareOrigin + "/share/video/7301"},
        {"share-page address without query", kShareOrigin + "/share/video/7301/", "", kShareOrigin + "/share/video/"},
        {"empty box", "  ", "", kShareOrigin + "/share/video/"},
        {"odd text", "a&period_type=30/../x y", "a%26period_type%3D30%2F..%2Fx%20y",
         kShareOrigin + "/share/video/a%26period_type%3D30%2F..%2Fx%20y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRadar radar(kInfo, kTrend);
        const Outcome outcome = analyse(contextFor(radar), c.address);
        EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine(c.sentId), trendLine(c.sentId, 7)}));
        EXPECT_EQ(outcome.view.shareUrls, std::vector<Text>{c.shareUrl});
    }
}

TEST(AnalysisFlowTest, PeriodFollowsTheSelection) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 7}, {3, 30}, {4, 30}, {-1, 0}};
    for (const auto& [index, period] : cases) {
        FakeRadar radar(kInfo, kTrend);
        analyse(contextFor(radar), "42", index);
        ASSERT_EQ(radar.requestLines().size(), 2U);
        EXPECT_EQ(radar.requestLines()[1], trendLine("42", period));
    }
}

TEST(AnalysisFlowTest, RequestsCarryTheDefaultHeaders) {
    FakeRadar radar(kInfo, kTrend);
    analyse(contextFor(radar), "1");
    ASSERT_EQ(radar.server().requests().size(), 2U);
    const auto lines = headerLinesOf(radar.server().requests()[0]);
    const std::string referer = "Referer: " + radar.origin() + "/creative_radar_api/v1/douyin/info?item_id=1";
    EXPECT_NE(std::find(lines.begin(), lines.end(), referer), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Accept-Language: zh-cn"), lines.end());
}

TEST(AnalysisFlowTest, BadAnswersLeaveEmptyLabelsNoRowsAndZeroTotals) {
    struct Case {
        const char* what;
        std::string info;
        std::string trend;
    };
    const Case cases[] = {
        {"data null", R"({"data":null})", R"({"data":null})"},
        {"data missing", R"({"code":1,"msg":"err"})", R"({"code":1})"},
        {"HTML page", "<html><body>502 Bad Gateway</body></html>", "<html></html>"},
        {"garbage", std::string("\x01\xFF{{[", 5), "]]]"},
        {"empty body", "", ""},
        {"empty array", R"({"data":{}})", R"({"data":[]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRadar radar(c.info, c.trend);
        const test::MemoryView view = analyse(contextFor(radar), "9").view;
        EXPECT_EQ(view.labels.at(InfoLabel::Title), "标题：");
        EXPECT_EQ(view.labels.at(InfoLabel::MusicTitle), "音乐名称：");
        EXPECT_EQ(view.days.size(), 0U);
        EXPECT_EQ(view.totals, "总播放:0  总点赞:0  总评论:0  总关注:0  总下载:0  总分享:0");
        ASSERT_EQ(view.chartPages.size(), 1U);
        EXPECT_NE(view.chartPages[0].find("\"xAxis\":{\"data\":[]}"), Text::npos);
    }
}

TEST(AnalysisFlowTest, MissingMembersGiveEmptyCellsAndHugeCountsAddUp) {
    const std::string trend = R"({"data":[
      {"date":"d1","vv":2147483647,"like_cnt":"99999999999999999"},
      {"vv":1},
      {"date":"d3","vv":"12345678901234"}]})";
    FakeRadar radar(kInfo, trend);
    const test::MemoryView view = analyse(contextFor(radar), "5").view;
    EXPECT_EQ(view.rows(),
              (Rows{
                  {"d1", "2147483647", "99999999999999999", "", "", "", "", "4656612875.246", "0", "0", "0", "0"},
                  {"", "1", "", "", "", "", "", "0", "0", "0", "0", "0"},
                  {"d3", "12345678901234", "", "", "", "", "", "0", "0", "0", "0", "0"},
              }));
    // 2147483647 + 1 + 12345678901234 in full. A count is read as every number
    // of the answer is, as a double: 99999999999999999 is past 2^53 and reads
    // as 1e17.
    EXPECT_EQ(view.totals, "总播放:12347826384882  总点赞:100000000000000000  总评论:0  总关注:0  总下载:0  总分享:0");
}

TEST(AnalysisFlowTest, ASecondAnalysisStartsFromTheHeaderRow) {
    FakeRadar radar(kInfo, kTrend);
    Analysis analysis(contextFor(radar));
    test::MemoryView view;
    analysis.run({.reference = "1", .period = Period::SevenDays}, view);
    analysis.run({.reference = "1", .period = Period::SevenDays}, view);
    EXPECT_EQ(view.days.size(), 3U);
    ASSERT_EQ(view.chartPages.size(), 2U);
    EXPECT_EQ(view.chartPages[0], view.chartPages[1]);
}

TEST(AnalysisFlowTest, AServerThatNeverAnswersCostsItsTimeOutAndTheRestRuns) {
    RawServer silent([](RawServer& server, int, const std::string&) { server.waitForStop(); });
    AnalysisContext context;
    context.settings = {.radarApiOrigin = "http://127.0.0.1:" + std::to_string(silent.port()),
                        .shortLinkHost = "short.invalid",
                        .sharePageHost = "share.test",
                        .sharePageOrigin = kShareOrigin};
    context.hooks.timeoutSeconds = 1;
    int waits = 0;
    context.hooks.whileWaiting = [&waits] { ++waits; };
    const auto start = std::chrono::steady_clock::now();
    const test::MemoryView view = analyse(context, "77").view;
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, std::chrono::seconds(10));  // two 1-second time-outs, not two of 15
    EXPECT_GT(waits, 0);                           // the window could repaint meanwhile
    EXPECT_EQ(view.labels.at(InfoLabel::Title), "标题：");
    EXPECT_EQ(view.days.size(), 0U);
    EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/77"});
    EXPECT_EQ(view.chartPages.size(), 1U);
}

// A cancel from the waiting side (the window's Esc or close) ends the request
// under way at once; the stages after it do not run, and the next analysis
// runs in full.
TEST(AnalysisFlowTest, CancelDuringAWaitStopsTheRemainingStages) {
    enum Stage { ShortLink, Info, Trend };
    struct Case {
        const char* what;
        Stage hangs;
        bool labelsWritten;
    };
    const Case cases[] = {
        {"short link", ShortLink, false},
        {"info query", Info, false},
        {"trend query", Trend, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> hang{true};
        // Short links, info and trend on one server; the stage under test
        // never answers while `hang` holds.
        RawServer server([&](RawServer& self, int socket, const std::string& request) {
            const std::string line = requestLineOf(request);
            const Stage stage = line.find("/douyin/trend?") != std::string::npos  ? Trend
                                : line.find("/douyin/info?") != std::string::npos ? Info
                                                                                  : ShortLink;
            if (hang && stage == c.hangs) {
                while (hang && !self.stopping()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return;
            }
            RawServer::sendAll(
                socket, stage == ShortLink
                            ? httpResponse("302 Found", {}, "<a href=\"https://www.share.test/share/video/7301/?a\">")
                        : stage == Trend ? httpResponse("200 OK", {}, kTrend)
                                         : httpResponse("200 OK", {}, kInfo));
        });
        const Text host = "127.0.0.1:" + std::to_string(server.port());
        AnalysisContext context;
        context.settings = {.radarApiOrigin = "http://" + host,
                            .shortLinkHost = host,
                            .sharePageHost = "share.test",
                            .sharePageOrigin = kShareOrigin};
        context.hooks.timeoutSeconds = 15;
        const auto start = std::chrono::steady_clock::now();
        Analysis* running = nullptr;
        context.hooks.whileWaiting = [&] {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
                running->cancel();
            }
        };
        Analysis analysis(context);
        running = &analysis;
        test::MemoryView view;
        const AnalysisRequest request{.reference = "http://" + host + "/s/", .period = Period::SevenDays};
        view.days.push_back(makeDay("2024-01-01", {}));  // a row from an earlier analysis

        const VideoFigures stopped = analysis.run(request, view);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // not the 15 s time-out
        EXPECT_FALSE(analysis.running());
        EXPECT_TRUE(stopped.outcome.cancelled);
        EXPECT_EQ(failureReason(stopped), "");  // the user stopped it: nothing to explain
        EXPECT_EQ(view.labels.count(InfoLabel::Title), c.labelsWritten ? 1U : 0U);
        EXPECT_EQ(view.days.size(), 0U);  // reset, and no rows of a half analysis
        EXPECT_EQ(view.totals, "");
        EXPECT_TRUE(view.shareUrls.empty());
        EXPECT_TRUE(view.chartPages.empty());
        EXPECT_EQ(analysis.sharePageAddress(), "");

        hang = false;
        analysis.run(request, view);
        EXPECT_EQ(view.rows().size(), 3U);
        EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/7301"});
        EXPECT_EQ(view.chartPages.size(), 1U);
    }
}

// Settings come only from whoever makes the context: without them the
// requests go nowhere, not to the live API of the build settings.
TEST(AnalysisFlowTest, AContextWithoutSettingsReachesNoServer) {
    Analysis analysis(AnalysisContext{});
    const VideoFigures figures = analysis.run({.reference = "7301", .period = Period::SevenDays});
    EXPECT_EQ(figures.outcome.info.result, QueryResult::Unreachable);
    EXPECT_EQ(figures.outcome.trend.result, QueryResult::Unreachable);
    EXPECT_EQ(analysis.sharePageAddress(), "/share/video/7301");
}

// A cancel outside an analysis is forgotten: it does not stop the next one.
TEST(AnalysisFlowTest, CancelBetweenAnalysesChangesNothing) {
    FakeRadar radar(kInfo, kTrend);
    Analysis analysis(contextFor(radar));
    analysis.cancel();
    test::MemoryView view;
    analysis.run({.reference = "42", .period = Period::SevenDays}, view);
    EXPECT_EQ(view.rows().size(), 3U);
    EXPECT_EQ(view.chartPages.size(), 1U);
}

}  // namespace
}  // namespace trevolan::analysis
