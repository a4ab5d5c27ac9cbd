// The test program's entry: the same start as the program's (sandbox, the
// component loaded after the application object), then the tests.
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/browser_component.h"
#include "tests/app/gui_test.h"

namespace trevolan::app::test {
namespace {
browser::CreateBrowserFunction loadedComponent = nullptr;
}

browser::CreateBrowserFunction component() {
    return loadedComponent;
}

QWebEngineView* webViewOf(QWidget* browser) {
    return browser == nullptr ? nullptr : browser->findChild<QWebEngineView*>();
}

bool waitInEventLoop(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

QVariant runScript(QWebEngineView* view, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    static_cast<void>(waitInEventLoop([&] { return result->has_value(); }));
    return result->value_or(QVariant());
}

}  // namespace trevolan::app::test

int main(int argc, char* argv[]) {
    trevolan::app::prepareBrowserEngine();
    QApplication application(argc, argv);
    trevolan::app::test::loadedComponent = trevolan::app::loadBrowserComponent(TREVOLAN_COMPONENT_FILE);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
