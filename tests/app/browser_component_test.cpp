#include "app/browser_component.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <mutex>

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

}  // namespace
}  // namespace trevolan::app
