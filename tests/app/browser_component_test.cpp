#include "app/browser_component.h"

#include <QImage>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "tests/app/gui_test.h"
#include "tests/http/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace trevolan::app {
namespace {

using http::test::LibServer;
using test::component;
using test::kPageTimeoutMs;
using test::webViewOf;
using trevolan::test::TempDir;

TEST(BrowserComponentTest, LoadsOnlyARealComponent) {
    TempDir missing;
    TempDir notALibrary;
    trevolan::test::writeFile(notALibrary / "node.so", "not a shared object");
    EXPECT_EQ(loadBrowserComponent(missing / "node.so"), nullptr);
    EXPECT_EQ(loadBrowserComponent(notALibrary / "node.so"), nullptr);
    EXPECT_NE(loadBrowserComponent(TREVOLAN_COMPONENT_FILE), nullptr);
}

TEST(BrowserComponentTest, EngineFlagsKeepTheUsersOwn) {
    constexpr std::string_view ours = "--js-flags=--no-isolate-script-cache-ageing";
    const struct {
        std::string_view existing;
        std::string expected;
    } cases[] = {
        {"", std::string(ours)},
        {"--disable-gpu", "--disable-gpu " + std::string(ours)},
        // The user's script engine switch stands; a second one would replace it.
        {"--js-flags=--max-old-space-size=64", "--js-flags=--max-old-space-size=64"},
        {"--disable-gpu --js-flags=\"--expose-gc --trace-gc\"", "--disable-gpu --js-flags=\"--expose-gc --trace-gc\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browserEngineFlags(c.existing), c.expected) << c.existing;
    }
}

TEST(BrowserComponentTest, RefusesAnotherInterfaceVersion) {
    ASSERT_NE(component(), nullptr);
    QWidget host;
    EXPECT_EQ(component()(browser::kBrowserInterfaceVersion + 1, &host), nullptr);
}

// A browser made by the component inside a shown host window.
class BrowserUnderTest {
public:
    BrowserUnderTest() {
        m_host.resize(400, 300);
        m_browser = makeBrowser(component(), &m_host);
        m_browser->widget()->setGeometry(0, 0, 400, 300);
        m_host.show();
    }
    browser::BrowserControl& operator*() { return *m_browser; }
    browser::BrowserControl* operator->() { return m_browser; }

    // Waits for the page of the next load to finish; false when it fails or
    // does not finish in time.
    bool waitLoaded() {
        QWebEngineView* view = webViewOf(m_browser->widget());
        std::optional<bool> finished;
        const auto connection =
            QObject::connect(view, &QWebEngineView::loadFinished, view, [&](bool ok) { finished = ok; });
        const bool done = QTest::qWaitFor([&] { return finished.has_value(); }, kPageTimeoutMs);
        QObject::disconnect(connection);
        return done && *finished;
    }
    QWebEngineView* view() { return webViewOf(m_browser->widget()); }

private:
    QWidget m_host;
    browser::BrowserControl* m_browser = nullptr;
};

TEST(BrowserComponentTest, LoadHtmlShowsAUtf8PageAndRunsItsScripts) {
    ASSERT_NE(component(), nullptr);
    BrowserUnderTest browser;
    browser->loadHtml(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>图表</title></head>"
        "<body><p id=\"p\">播放 ▶ 😀</p><script>document.title += '·' + "
        "document.getElementById('p').textContent;</script></body></html>");
    ASSERT_TRUE(browser.waitLoaded());
    EXPECT_EQ(browser.view()->title(), QString::fromUtf8("图表·播放 ▶ 😀"));
}

// The loopback site: "/set" sets a lasting cookie and a session cookie, any
// other path answers plainly; every request's agent and cookies are kept.
class CookieSite {
public:
    CookieSite() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_seen.push_back(
                    {request.path, request.get_header_value("User-Agent"), request.get_header_value("Cookie")});
            }
            if (request.path == "/set") {
                response.set_header("Set-Cookie", "lasting=1; Max-Age=86400; Path=/");
                response.headers.emplace("Set-Cookie", "session=2; Path=/");
            }
            response.set_content("<html><body>ok</body></html>", "text/html");
        });
    }
    std::string url(const std::string& path) const { return m_running.url(path); }

    struct Seen {
        std::string path;
        std::string userAgent;
        std::string cookie;
    };
    std::optional<Seen> lastRequestFor(const std::string& path) const {
        std::lock_guard lock(m_mutex);
        for (auto it = m_seen.rbegin(); it != m_seen.rend(); ++it) {
            if (it->path == path) {
                return *it;
            }
        }
        return std::nullopt;
    }

private:
    httplib::Server m_server;
    LibServer m_running{m_server};
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

// Everything written into the cookie directory.
std::string cookieFiles(const std::filesystem::path& directory) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        all += trevolan::test::readFile(entry.path());
    }
    return all;
}

TEST(BrowserComponentTest, RequestsCarryTheAgentAndLastingCookiesPersistInTheCookieDirectory) {
    ASSERT_NE(component(), nullptr);
    CookieSite site;
    TempDir cookies;
    TempDir storage;
    const std::string agent = "TrevolanTest/1.0 (cookie check)";
    {
        BrowserUnderTest first;
        first->setUserAgent(agent);
        first->setCookieDirectory(cookies.path().string());
        first->setLocalStorageDirectory(storage.path().string());
        first->loadUrl(site.url("/set"));
        ASSERT_TRUE(first.waitLoaded());
        // The cookie file is written when the engine reports the cookie.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cookieFiles(cookies.path()).find("lasting=1") != std::string::npos; },
                                    kPageTimeoutMs));
    }
    EXPECT_EQ(cookieFiles(cookies.path()).find("session=2"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(cookies.path())) {
        const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
        EXPECT_EQ(entry.status().permissions() & others, std::filesystem::perms::none) << entry.path();
    }
    const auto set = site.lastRequestFor("/set");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->userAgent, agent);
    EXPECT_EQ(set->cookie, "");

    // A new browser in the same process gets engine storage of its own, so
    // the cookie it sends can only come from the cookie directory.
    BrowserUnderTest second;
    second->setUserAgent(agent);
    second->setCookieDirectory(cookies.path().string());
    second->setLocalStorageDirectory(storage.path().string());
    second->loadUrl(site.url("/echo"));
    ASSERT_TRUE(second.waitLoaded());
    const auto echo = site.lastRequestFor("/echo");
    ASSERT_TRUE(echo.has_value());
    EXPECT_EQ(echo->cookie, "lasting=1");
}

// A page on white that draws `colour` over its top-left 100 × 100 pixels
// `afterMs` after it loads, with a line of grey text there from the start, and
// then says it is drawn. The square is green instead where the page's scripts
// do not run at the capture's pixel ratio (2).
std::string squarePage(const char* colour, int afterMs) {
    return std::string(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
               "<body style=\"margin:0;background:#fff\"><p style=\"margin:150px 0 0 0;color:#888\">坐标轴</p>"
               "<script>var ratio = window.devicePixelRatio; setTimeout(function () {"
               "var square = document.createElement('div');"
               "square.style.cssText = 'position:absolute;left:0;top:0;width:100px;height:100px;background:' +"
               "(ratio === 2 ? '") +
           colour +
           "' : '#00ff00');"
           "document.body.appendChild(square);"
           "document.title = 'drawn';"
           "}, " +
           std::to_string(afterMs) + ");</script></body></html>";
}

struct Captured {
    QImage picture;
    browser::CaptureOutcome outcome;
};

// The captures' answers, in the order they came, once `count` have come.
std::vector<Captured> waitForCaptures(const std::vector<Captured>& answers, std::size_t count) {
    static_cast<void>(test::waitInEventLoop([&] { return answers.size() >= count; }));
    return answers;
}

// The picture is taken when the page says it is drawn, not when it looks
// settled: the text drawn first stays the same for a second before the square
// comes, which is what two equal looks at the page would have taken.
TEST(BrowserComponentTest, CaptureWaitsForThePageToSayItIsDrawn) {
    ASSERT_NE(component(), nullptr);
    BrowserUnderTest browser;
    browser->loadHtml("<html><body>shown</body></html>");
    ASSERT_TRUE(browser.waitLoaded());
    std::vector<Captured> answers;
    browser->capturePage({.html = squarePage("#ff0000", 1000), .pixelRatio = 2, .drawnTitle = "drawn"},
                         [&](const QImage& picture, browser::CaptureOutcome outcome) {
                             answers.push_back({picture, outcome});
                         });
    const auto captured = waitForCaptures(answers, 1);
    ASSERT_EQ(captured.size(), 1U);
    EXPECT_EQ(captured[0].outcome, browser::CaptureOutcome::Drawn);
    const QImage& picture = captured[0].picture;
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    // The square covers 200 × 200 device pixels.
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(190, 190), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(210, 10), QColor(Qt::white));
    // The shown page is not the one drawn, and keeps its zoom.
    EXPECT_EQ(test::runScript(browser.view(), "document.body.textContent + ' ' + window.devicePixelRatio").toString(),
              QStringLiteral("shown 1"));
}

TEST(BrowserComponentTest, CaptureSaysWhenThePageNeverSaysItIsDrawn) {
    ASSERT_NE(component(), nullptr);
    BrowserUnderTest browser;
    browser->loadHtml("<html><body>shown</body></html>");
    ASSERT_TRUE(browser.waitLoaded());
    std::vector<Captured> answers;
    browser->capturePage(
        {.html = "<html><body>never says</body></html>", .pixelRatio = 2, .drawnTitle = "drawn", .waitMs = 300},
        [&](const QImage& picture, browser::CaptureOutcome outcome) {
            answers.push_back({picture, outcome});
        });
    const auto captured = waitForCaptures(answers, 1);
    ASSERT_EQ(captured.size(), 1U);
    EXPECT_EQ(captured[0].outcome, browser::CaptureOutcome::NotDrawnInTime);
    EXPECT_TRUE(captured[0].picture.isNull());
}

// Captures asked for together are drawn one after the other, each of its own page.
TEST(BrowserComponentTest, CapturesAskedTogetherEachDrawTheirOwnPage) {
    ASSERT_NE(component(), nullptr);
    BrowserUnderTest browser;
    browser->loadHtml("<html><body>shown</body></html>");
    ASSERT_TRUE(browser.waitLoaded());
    std::vector<Captured> answers;
    const auto keep = [&](const QImage& picture, browser::CaptureOutcome outcome) {
        answers.push_back({picture, outcome});
    };
    browser->capturePage({.html = squarePage("#ff0000", 0), .pixelRatio = 2, .drawnTitle = "drawn"}, keep);
    browser->capturePage({.html = squarePage("#0000ff", 0), .pixelRatio = 2, .drawnTitle = "drawn"}, keep);
    const auto captured = waitForCaptures(answers, 2);
    ASSERT_EQ(captured.size(), 2U);
    EXPECT_EQ(captured[0].outcome, browser::CaptureOutcome::Drawn);
    EXPECT_EQ(captured[0].picture.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(captured[1].outcome, browser::CaptureOutcome::Drawn);
    EXPECT_EQ(captured[1].picture.pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(captured[1].picture.size(), QSize(800, 600));
}

}  // namespace
}  // namespace trevolan::app
