// A program like Trevolan itself, with the window's requests pointed at a
// loopback server that accepts and never answers. It starts an analysis,
// closes the window half a second into it, and prints the moment of the close
// (steady clock, in nanoseconds) so that the test that started it can tell how
// long the process took to end after it.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>

#include "app/browser_component.h"
#include "app/main_window.h"
#include "tests/http/loopback_server.h"
#include "tests/support/temp_dir.h"

int main(int argc, char* argv[]) {
    using namespace trevolan;
    app::prepareBrowserEngine();

    http::test::RawServer silent([](http::test::RawServer& server, int, const std::string&) { server.waitForStop(); });
    test::TempDir runDirectory;
    QApplication application(argc, argv);

    analysis::AnalysisContext context;
    const analysis::Text origin = "http://127.0.0.1:" + std::to_string(silent.port());
    context.settings = {.radarApiOrigin = origin,
                        .shortLinkHost = "short.invalid",
                        .sharePageHost = "share.invalid",
                        .sharePageOrigin = origin};
    app::MainWindow window({.browserFolders = {.cookies = runDirectory / "cookie", .storage = runDirectory / "缓存"},
                            .context = context,
                            .browserComponent = [] { return app::loadBrowserComponent(TREVOLAN_COMPONENT_FILE); }});
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("42"));

    QTimer::singleShot(0, &window, [&window] { window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click(); });
    // Runs inside the analysis's wait.
    QTimer::singleShot(500, &window, [&window] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        window.close();
    });
    return QApplication::exec();
}
