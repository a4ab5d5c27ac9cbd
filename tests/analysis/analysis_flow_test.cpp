/*
 * Runs whole analyses against servers on the loopback address and checks the requests that arrive,
 * what lands in the view and the outcome returned. contextFor points the settings at a fake radar
 * API, and analyse runs one Analysis on an in-memory view and hands back view, share-page address
 * and figures together; tests that need other settings or several runs do this themselves. An
 * analysis first resolves the reference, with one request if it holds a short link, then asks for
 * info and trend, and fills labels, rows, totals, share address and chart.
 */
#include "analysis/analysis.h"
#include "analysis/chart_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <map>

#include "tests/analysis/fake_radar_api.h"
#include "tests/analysis/memory_view.h"
#include "tests/http/loopback_server.h"
#include "tests/http/tls_files.h"

namespace trevolan::analysis {
namespace {

using http::test::ClosedPort;
using http::test::headerLinesOf;
using http::test::LibServer;
using http::test::RawServer;
using http::test::requestLineOf;
using http::test::TlsFiles;
using Rows = std::vector<std::vector<Text>>;

// Compared as text in the expected share addresses. Names under .test are reserved, so it cannot
// lead to a real site.
const Text kShareOrigin = "https://www.share.test";

using test::FakeRadarApi;
using Endpoint = FakeRadarApi::Endpoint;

// The comment index of a day's counts, for the counts the API sends as strings.
constexpr std::size_t kComments = 2;

// The video every analysis here finds, under each id the tests use.
FakeRadarApi::Video springVlog() {
    // Each day's six counts stand in the order plays, likes, comments, follows, downloads, shares.
    // The third day has likes but zero plays, so its ratios have no divisor. quotedCounts has the
    // first day's comments and the second day's plays sent as strings, so the expected rows and
    // totals also prove that quoted and bare numbers are read alike.
    return {.labels = {.title = "春节 vlog 😀 第一天",
                       .author = "小明",
                       .publishTime = "1700000000",
                       .category = "生活",
                       .musicAuthor = "某人",
                       .musicTitle = "原声"},
            .days = {makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                     makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"}),
                     makeDay("2024-02-12", {"0", "5", "0", "0", "0", "0"})},
            .quotedCounts = {{0, kComments}, {1, kPlays}}};
}

std::map<std::string, FakeRadarApi::Video> springVlogAs(std::initializer_list<std::string> ids) {
    std::map<std::string, FakeRadarApi::Video> videos;
    for (const std::string& id : ids) {
        videos[id] = springVlog();
    }
    return videos;
}

// The videos the radar API knows here: the one video under each id the tests analyse.
std::map<std::string, FakeRadarApi::Video> knownVideos() {
    return springVlogAs({"7301", "1", "5", "9", "42"});
}

// The default short-link host lies under the reserved .invalid, which never resolves, so a test
// that does not name a short-link server cannot reach one by accident.
AnalysisContext contextFor(const FakeRadarApi& radar, Text shortLinkHost = "short.invalid") {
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

// The Analysis lives only for this call, so the share-page address is read from it before it goes.
// Tests that run one Analysis twice or cancel it make their own.
Outcome analyse(const AnalysisContext& context, Text address, int periodIndex = 2) {
    Analysis analysis(context);
    Outcome outcome;
    outcome.figures = analysis.run({.reference = std::move(address), .period = periodAt(periodIndex)}, outcome.view);
    outcome.sharePageAddress = analysis.sharePageAddress();
    return outcome;
}

// A short-link server whose redirect page at /AbCd123/ points at a share
// page of id 7301.
void redirectToVideo7301(FakeRadarApi& shortLinks) {
    shortLinks.addShortLink("/AbCd123/", "https://www.share.test/share/video/7301/?region=CN");
}

std::string infoLine(const std::string& id) {
    return FakeRadarApi::infoLine(id);
}
std::string trendLine(const std::string& id, int period) {
    return FakeRadarApi::trendLine(id, period);
}

TEST(AnalysisFlowTest, BareIdFillsLabelsGridTotalsShareAndChart) {
    FakeRadarApi radar(knownVideos());
    // The id is wrapped in a full-width space (U+3000, three bytes in UTF-8) and plain ones, and
    // both kinds must be trimmed, or the request lines below would carry them. The plain space
    // after \x80 also ends the hex escape, which would otherwise swallow the digits of 7301.
    auto [view, sharePageAddress, figures] = analyse(contextFor(radar), "\xE3\x80\x80 7301 ");
    EXPECT_EQ(failureReason(figures), "");

    // The comparison covers order and number as well: info first, then trend with the period of 7
    // days, and nothing else.
    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(view.labels[InfoLabel::Title], "标题：春节 vlog 😀 第一天");
    EXPECT_EQ(view.labels[InfoLabel::Author], "作者：小明");
    EXPECT_EQ(view.labels[InfoLabel::PublishTime], "发布时间：1700000000");
    EXPECT_EQ(view.labels[InfoLabel::Category], "视频分类：生活");
    EXPECT_EQ(view.labels[InfoLabel::MusicAuthor], "音乐作者：某人");
    EXPECT_EQ(view.labels[InfoLabel::MusicTitle], "音乐名称：原声");

    // The last five cells are likes, comments, follows, downloads and shares as a percentage of
    // plays, with at most three decimals: 250 of 10000 gives 2.5, and 1 of 7 gives 14.286. With
    // zero plays those cells stay empty instead of showing 0.
    EXPECT_EQ(view.rows(), (Rows{
                               {"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5", "0.07", "0.03", "0", "0.12"},
                               {"2024-02-11", "7", "1", "3", "0", "1", "7", "14.286", "42.857", "0", "14.286", "100"},
                               {"2024-02-12", "0", "5", "0", "0", "0", "0", "", "", "", "", ""},
                           }));
    // Totals are the sums of the columns over the three days, for example 10000 + 7 + 0 plays and
    // 250 + 1 + 5 likes. The day without plays still adds its 5 likes.
    EXPECT_EQ(view.totals, "总播放:10007  总点赞:256  总评论:10  总关注:3  总下载:1  总分享:19");

    EXPECT_EQ(sharePageAddress, kShareOrigin + "/share/video/7301");
    EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/7301"});
    // ASSERT and not EXPECT, because the next lines index the first page and would read past the
    // end of an empty vector.
    ASSERT_EQ(view.chartPages.size(), 1U);
    EXPECT_NE(view.chartPages[0].find("style=\"height:304px;width:1311px\""), Text::npos);
    EXPECT_NE(view.chartPages[0].find("\"xAxis\":{\"data\":[\"2024-02-10\",\"2024-02-11\",\"2024-02-12\"]}"),
              Text::npos);
}

// The hidden chart readies the engine for the chart pages only while all of
// the page before the body, the chart library with it, is theirs byte for
// byte; its own chart has a week of bars, laid out but not shown.
TEST(AnalysisFlowTest, HiddenChartPageHasTheChartPagesHeadAndAWeeksChartOutOfSight) {
    FakeRadarApi radar(knownVideos());
    const auto analysed = analyse(contextFor(radar), "7301");
    ASSERT_EQ(analysed.view.chartPages.size(), 1U);
    const Text& shown = analysed.view.chartPages[0];
    const Text hidden = hiddenChartPage({.width = 1311, .height = 304});
    // The offset of the body in the shown page is the length compared in both pages, so one
    // differing byte in the head fails the test. Without the ASSERT a missing body would give
    // npos, and substr would then compare the two pages whole.
    const std::size_t body = shown.find("<body>");
    ASSERT_NE(body, Text::npos);
    EXPECT_EQ(hidden.substr(0, body), shown.substr(0, body));
    // visibility:hidden keeps the box's size in the layout, where display:none would leave the
    // chart without one to draw in.
    EXPECT_NE(hidden.find("<body>\r\n\t<div style=\"visibility:hidden\"><div id=\"container1\" class=\"\" "
                          "style=\"height:304px;width:1311px\">"),
              Text::npos);
    EXPECT_NE(hidden.find("\"xAxis\":{\"data\":[\"2024-01-01\",\"2024-01-02\",\"2024-01-03\",\"2024-01-04\","
                          "\"2024-01-05\",\"2024-01-06\",\"2024-01-07\"]}"),
              Text::npos);
}

TEST(AnalysisFlowTest, ShortLinkCostsOneRequestWithRedirectsOff) {
    FakeRadarApi radar(knownVideos());
    // The redirect page points at a share-page address; following the
    // Location would show up as a second request.
    FakeRadarApi shortLinks;
    shortLinks.addShortLink("/iRNBho6u/", "https://www.share.test/share/video/7301/?region=CN&mid=1", "/followed");
    // The port belongs to the host setting here, since the fake server listens on a port of its
    // own and the link in the address names it.
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    const Outcome outcome = analyse(contextFor(radar, shortHost), shortLinks.url("/iRNBho6u/"));

    // Exactly one request proves that the redirect was read and not followed. A client that
    // followed it would add a second one, for /followed.
    ASSERT_EQ(shortLinks.requests().size(), 1U);
    EXPECT_EQ(requestLineOf(shortLinks.requests()[0]), "GET /iRNBho6u/ HTTP/1.1");
    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(outcome.sharePageAddress, kShareOrigin + "/share/video/7301");
}

TEST(AnalysisFlowTest, TheWholeShareMessageGoesToTheShortLinkItHolds) {
    FakeRadarApi radar(knownVideos());
    FakeRadarApi shortLinks;
    redirectToVideo7301(shortLinks);
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    // The link sits in the middle of Chinese text, and a full-width comma follows its last slash
    // with no space between. The request line checked below must end at that slash, so the link
    // has to be cut out of the message without the comma or the words after it.
    const Text message =
        "8.76 复制打开抖音，看看【某某的作品】标题 #话题 " + shortLinks.url("/AbCd123/") + "，02/18 eBt:/";
    const Outcome outcome = analyse(contextFor(radar, shortHost), message);

    ASSERT_EQ(shortLinks.requests().size(), 1U);
    EXPECT_EQ(requestLineOf(shortLinks.requests()[0]), "GET /AbCd123/ HTTP/1.1");
    EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine("7301"), trendLine("7301", 7)}));
    EXPECT_EQ(outcome.view.rows().size(), 3U);
    EXPECT_EQ(failureReason(outcome.figures), "");
}

// Addresses that hold the short-link host's name (and port) but go
// elsewhere, typed or in a pasted message: neither the listener they point at
// nor the short-link server receives anything, and no id is read from them.
TEST(AnalysisFlowTest, AddressesThatOnlyNameTheShortLinkHostAreNeverAsked) {
    FakeRadarApi radar(knownVideos());
    FakeRadarApi shortLinks;
    redirectToVideo7301(shortLinks);
    const Text shortPort = std::to_string(shortLinks.port());
    const Text shortHost = "127.0.0.1:" + shortPort;
    // The listener answers 200 to whatever reaches it, so a wrongly sent request would succeed and
    // be recorded instead of being lost in a refused connection.
    RawServer listener(RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"));
    const Text elsewhere = "127.0.0.1:" + std::to_string(listener.port());
    // In each address the part that decides where a request goes differs from the short-link host.
    // Before an @ the host's name is only a user name, and after ?, # or the first slash it is
    // plain text. The backslash case is one that URL readers split differently: some take it as a
    // slash, others as part of the user name. localhost may lead to the same machine and port, but
    // it is not the configured name, so it is refused as well.
    const struct {
        const char* what;
        Text reference;
    } cases[] = {
        {"the host in the query", "http://" + elsewhere + "/internal-admin?action=x&" + shortHost},
        {"the same in a share message",
         "复制打开抖音 http://" + elsewhere + "/internal-admin?action=x&" + shortHost + " 看看"},
        {"the host in the path", "http://" + elsewhere + "/" + shortHost + "/AbCd123/"},
        {"the host after #", "http://" + elsewhere + "/#" + shortHost},
        {"the host as the user name", "http://" + shortHost + "@" + elsewhere + "/AbCd123/"},
        {"a backslash before @", "http://" + elsewhere + "\\@" + shortHost + "/AbCd123/"},
        {"the host's address on another port", "http://" + elsewhere + "/AbCd123/"},
        {"another name of the host", "http://localhost:" + shortPort + "/AbCd123/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = analyse(contextFor(radar, shortHost), c.reference);
        EXPECT_EQ(outcome.figures.outcome.reference.result, ReferenceResult::NoId);
        EXPECT_TRUE(failureReason(outcome.figures).starts_with("无法从地址中读出视频"))
            << failureReason(outcome.figures);
    }
    // Both servers live through all the cases, so a single stray request from any of them shows up
    // here.
    EXPECT_EQ(listener.requests(), std::vector<std::string>{});
    EXPECT_EQ(shortLinks.requests().size(), 0U);
}

// Each way an analysis can come back empty, made to happen for real, and the
// stage that reports it.
TEST(AnalysisFlowTest, AnEmptyAnalysisSaysWhichStageFailedAndWhy) {
    FakeRadarApi shortLinks;
    redirectToVideo7301(shortLinks);
    const Text shortHost = "127.0.0.1:" + std::to_string(shortLinks.port());
    ClosedPort closed;
    const Text closedOrigin = "http://127.0.0.1:" + std::to_string(closed.port());
    // The handler holds the connection without a reply until the server is stopped, so the
    // client's own time-out is what ends the wait.
    RawServer silent([](RawServer& server, int, const std::string&) { server.waitForStop(); });
    httplib::SSLServer tls(TlsFiles::shared().certificate().c_str(), TlsFiles::shared().key().c_str());
    // The pattern matches every path, so a failure in this case cannot come from a missing page.
    // It has to come from the client turning down the certificate, before this handler is reached.
    tls.Get("/.*",
            [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
    // Declared after tls, so it is destroyed before the server object it was given.
    LibServer tlsServer(tls);
    FakeRadarApi unavailable;
    unavailable.addFault({.status = 503});
    FakeRadarApi html;
    html.addFault({.body = "<html>busy</html>", .contentType = "text/html"});
    FakeRadarApi radar(knownVideos());
    // This one knows no video. It answers with status 200 but without figures, which is a
    // different outcome from an API that fails.
    FakeRadarApi noFigures;

    // The expected result of each stage. trend and status are compared only where the reference
    // gives an id; in the other rows they are filled in but not checked.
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
    // Also the cause expected wherever no short link failed, including the cases where none was
    // asked.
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
        // Replaces the origin contextFor took from radar, so each case talks to the API it names.
        context.settings.radarApiOrigin = c.radarOrigin;
        // The silent server costs a case its whole time-out, so one second replaces the usual
        // five.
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
        // Only the start is compared, because a failed transfer adds its own wording at the end,
        // and that is not fixed here.
        EXPECT_TRUE(reason.starts_with(c.reasonStart)) << reason;
        // A failed transfer's own words stay apart from the line, which a
        // window shows, and follow it in brackets where the whole is wanted.
        const FailureLine failure = failureLine(outcome.figures);
        // True when no HTTP answer came back at all. A 503, an HTML page or an answer without
        // figures did arrive, so there is no transfer message to put in brackets.
        const bool transferFailed = c.reference == ReferenceResult::ShortLinkFailed ||
                                    (c.reference == ReferenceResult::Id && c.trend == QueryResult::Unreachable);
        EXPECT_EQ(failure.detail.empty(), !transferFailed) << failure.detail;
        EXPECT_EQ(reason, transferFailed ? failure.line + "（" + failure.detail + "）" : failure.line);
        // find with an empty text succeeds at position 0 in any string, so an empty detail is
        // swapped for a control character that the line does not hold. Otherwise the check would
        // fail for every case without a detail.
        EXPECT_EQ(failure.line.find(failure.detail.empty() ? "\x01" : failure.detail), Text::npos);
    }
}

TEST(AnalysisFlowTest, ReferenceKinds) {
    struct Case {
        const char* what;
        Text address;
        std::string sentId;  // as it stands in the query
        Text shareUrl;
    };
    // The first two rows differ only in the query: the id is expected to be read when "?" follows
    // it, and to be empty when nothing does. In the odd text, & = / and the space are
    // percent-encoded, so the typed "period_type=30" stays part of the id and cannot add a
    // parameter to the query or a level to the share path.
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
        // A new server for each case, so its request list holds this case's two lines and nothing
        // from the one before.
        FakeRadarApi radar(knownVideos());
        const Outcome outcome = analyse(contextFor(radar), c.address);
        // Even an empty id is sent: the empty box still makes both requests, with nothing in the
        // place of the id.
        EXPECT_EQ(radar.requestLines(), (std::vector<std::string>{infoLine(c.sentId), trendLine(c.sentId, 7)}));
        EXPECT_EQ(outcome.view.shareUrls, std::vector<Text>{c.shareUrl});
    }
}

TEST(AnalysisFlowTest, PeriodFollowsTheSelection) {
    // Pairs of list index and days. Index 4 lies past the last item and still gives 30, while -1,
    // as a list without a selection reports it, gives 0.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 7}, {3, 30}, {4, 30}, {-1, 0}};
    for (const auto& [index, period] : cases) {
        FakeRadarApi radar(knownVideos());
        analyse(contextFor(radar), "42", index);
        ASSERT_EQ(radar.requestLines().size(), 2U);
        // The second request is the trend query, the one that carries the period.
        EXPECT_EQ(radar.requestLines()[1], trendLine("42", period));
    }
}

TEST(AnalysisFlowTest, RequestsCarryTheDefaultHeaders) {
    FakeRadarApi radar(knownVideos());
    analyse(contextFor(radar), "1");
    ASSERT_EQ(radar.requests().size(), 2U);
    const auto lines = headerLinesOf(radar.requests()[0]);
    // The Referer is the address of the request itself, with origin, path and query, here that of
    // the info query since it is sent first.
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
        FakeRadarApi radar(knownVideos());
        // One fault per endpoint, so that info and trend can fail with different bodies in the
        // same run.
        radar.addFault({.body = c.info}, {.endpoint = Endpoint::Info});
        radar.addFault({.body = c.trend}, {.endpoint = Endpoint::Trend});
        const test::MemoryView view = analyse(contextFor(radar), "9").view;
        // at() throws for a label that was never written, so this proves that the caption was set
        // with nothing after it, and not that the label was left alone.
        EXPECT_EQ(view.labels.at(InfoLabel::Title), "标题：");
        EXPECT_EQ(view.labels.at(InfoLabel::MusicTitle), "音乐名称：");
        EXPECT_EQ(view.days.size(), 0U);
        EXPECT_EQ(view.totals, "总播放:0  总点赞:0  总评论:0  总关注:0  总下载:0  总分享:0");
        ASSERT_EQ(view.chartPages.size(), 1U);
        // The chart page is still sent, with an empty axis, so a chart from an earlier analysis
        // would not stay beside empty rows.
        EXPECT_NE(view.chartPages[0].find("\"xAxis\":{\"data\":[]}"), Text::npos);
    }
}

TEST(AnalysisFlowTest, MissingMembersGiveEmptyCellsAndHugeCountsAddUp) {
    // The three days cover a count as number and as string, a missing date and missing counts. The
    // second day has nothing but its plays.
    const std::string trend = R"({"data":[
      {"date":"d1","vv":2147483647,"like_cnt":"99999999999999999"},
      {"vv":1},
      {"date":"d3","vv":"12345678901234"}]})";
    FakeRadarApi radar(knownVideos());
    radar.addFault({.body = trend}, {.endpoint = Endpoint::Trend});
    const test::MemoryView view = analyse(contextFor(radar), "5").view;
    // A missing count leaves its own cell empty but counts as 0 in the ratio, so the cell shows 0
    // because there are plays to divide by. The first ratio is 99999999999999999 / 2147483647 *
    // 100, which shows that large ratios are written out in full and not with an exponent.
    EXPECT_EQ(view.rows(),
              (Rows{
                  {"d1", "2147483647", "99999999999999999", "", "", "", "", "4656612875.246", "0", "0", "0", "0"},
                  {"", "1", "", "", "", "", "", "0", "0", "0", "0", "0"},
                  {"d3", "12345678901234", "", "", "", "", "", "0", "0", "0", "0", "0"},
              }));
    // 2147483647 + 1 + 12345678901234 in full, and 99999999999999999, past
    // 2^53, with every digit: whole counts are added as integers.
    EXPECT_EQ(view.totals, "总播放:12347826384882  总点赞:99999999999999999  总评论:0  总关注:0  总下载:0  总分享:0");
}

TEST(AnalysisFlowTest, ASecondAnalysisStartsFromTheHeaderRow) {
    FakeRadarApi radar(knownVideos());
    Analysis analysis(contextFor(radar));
    test::MemoryView view;
    analysis.run({.reference = "1", .period = Period::SevenDays}, view);
    // The same view is used again on purpose: three rows and not six show that the second run
    // cleared the first. The view keeps both chart pages, and their equality shows that no day was
    // charted twice.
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
    // Counts how often the analysis calls back while a request is pending. Without these calls a
    // window would freeze for the length of a time-out.
    context.hooks.whileWaiting = [&waits] { ++waits; };
    const auto start = std::chrono::steady_clock::now();
    const test::MemoryView view = analyse(context, "77").view;
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_LT(elapsed, std::chrono::seconds(10));  // two 1-second time-outs, not two of 15
    EXPECT_GT(waits, 0);                           // the window could repaint meanwhile
    EXPECT_EQ(view.labels.at(InfoLabel::Title), "标题：");
    EXPECT_EQ(view.days.size(), 0U);
    // The share address needs only the id, so it is shown although both queries failed.
    EXPECT_EQ(view.shareUrls, std::vector<Text>{kShareOrigin + "/share/video/77"});
    EXPECT_EQ(view.chartPages.size(), 1U);
}

// A cancel from the waiting side (the window's Esc or close) ends the request
// under way at once; the stages after it do not run, and the next analysis
// runs in full.
TEST(AnalysisFlowTest, CancelDuringAWaitStopsTheRemainingStages) {
    struct Case {
        const char* what;
        Endpoint hangs;
        // Labels are written as soon as the info query is answered, before the trend query starts.
        // So only a cancel during the trend query leaves a title behind.
        bool labelsWritten;
    };
    const Case cases[] = {
        {"short link", Endpoint::ShortLink, false},
        {"info query", Endpoint::Info, false},
        {"trend query", Endpoint::Trend, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Short links, info and trend on one server; the stage under test
        // never answers until its fault is lifted.
        FakeRadarApi server(knownVideos());
        server.addShortLink("/s/", "https://www.share.test/share/video/7301/?a");
        server.addFault({.stall = true}, {.endpoint = c.hangs});
        // One server plays both the short-link host and the API, so a single fault can stall
        // whichever stage the case names while the others answer normally.
        const Text host = server.hostAndPort();
        AnalysisContext context;
        context.settings = {.radarApiOrigin = "http://" + host,
                            .shortLinkHost = host,
                            .sharePageHost = "share.test",
                            .sharePageOrigin = kShareOrigin};
        context.hooks.timeoutSeconds = 15;
        const auto start = std::chrono::steady_clock::now();
        // The hook has to be in the context before the Analysis is made, but it needs that
        // Analysis to cancel it. The pointer closes the circle: it is null until the object exists
        // and is set before run, the first call that can reach the hook.
        Analysis* running = nullptr;
        context.hooks.whileWaiting = [&] {
            // The delay lets the stages before the stalled one finish and the stalled request get
            // under way, so the cancel meets it in mid-wait.
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
                running->cancel();
            }
        };
        Analysis analysis(context);
        running = &analysis;
        test::MemoryView view;
        const AnalysisRequest request{.reference = "http://" + host + "/s/", .period = Period::SevenDays};
        // Without this row an empty view at the end would prove nothing; with it, the zero count
        // below shows that run cleared the old rows before it was stopped.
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
        // Empty even in the cases where the id was already known, so a caller cannot open a share
        // page for an analysis that was stopped.
        EXPECT_EQ(analysis.sharePageAddress(), "");

        server.clearFaults();
        // Same Analysis, view and request as before. The full result shows that the cancel was
        // used up by the first run and left nothing behind.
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
    // Run without a view, so the result is read from the returned figures alone. The bare id needs
    // no short link, which leaves the two queries as the only requests, and without an origin both
    // end as Unreachable.
    const VideoFigures figures = analysis.run({.reference = "7301", .period = Period::SevenDays});
    EXPECT_EQ(figures.outcome.info.result, QueryResult::Unreachable);
    EXPECT_EQ(figures.outcome.trend.result, QueryResult::Unreachable);
    // With an empty origin the address is only the path, which shows that no built-in origin is
    // filled in.
    EXPECT_EQ(analysis.sharePageAddress(), "/share/video/7301");
}

// A cancel outside an analysis is forgotten: it does not stop the next one.
TEST(AnalysisFlowTest, CancelBetweenAnalysesChangesNothing) {
    FakeRadarApi radar(knownVideos());
    Analysis analysis(contextFor(radar));
    analysis.cancel();
    test::MemoryView view;
    analysis.run({.reference = "42", .period = Period::SevenDays}, view);
    // Three rows and a chart page mean that the queries and the stages after them all ran,
    // although cancel was called on this object before its first run.
    EXPECT_EQ(view.rows().size(), 3U);
    EXPECT_EQ(view.chartPages.size(), 1U);
}

}  // namespace
}  // namespace trevolan::analysis
