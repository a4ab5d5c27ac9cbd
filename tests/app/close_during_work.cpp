// A program like Trevolan itself whose window is closed while work is under
// way, given as its argument:
//   analysis  an analysis against a loopback server that accepts and never
//             answers, closed half a second into it;
//   store     the history on a team's server that accepts and never answers
//             (a connect time-out of an hour), closed once the store's thread
//             is inside its connect.
// It prints the moment of the close (steady clock, in nanoseconds) so that the
// test that started it can tell how long the process took to end after it,
// and ends as the program does (endAfterWindow).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "app/browser_component.h"
#include "app/main_window.h"
#include "app/program.h"
#include "tests/history/silent_server.h"
#include "tests/http/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

void printCloseMoment() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace trevolan;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "analysis" && mode != "store") {
        std::fputs("usage: close_during_work analysis|store\n", stderr);
        return 2;
    }
    app::prepareBrowserEngine();

    http::test::RawServer silent([](http::test::RawServer& server, int, const std::string&) { server.waitForStop(); });
    history::test::SilentServer team;
    test::TempDir runDirectory;
    int status = 0;
    {
        int qtArgc = 1;
        QApplication application(qtArgc, argv);

        analysis::AnalysisContext context;
        const analysis::Text origin = "http://127.0.0.1:" + std::to_string(silent.port());
        context.settings = {.radarApiOrigin = origin,
                            .shortLinkHost = "short.invalid",
                            .sharePageHost = "share.invalid",
                            .sharePageOrigin = origin};
        history::ChosenHistory chosen;
        if (mode == "store") {
            chosen.address = history::PostgresAddress{team.address("connect_timeout=3600")};
        }
        app::MainWindow window(
            {.browserFolders = {.cookies = runDirectory / "cookie", .storage = runDirectory / "缓存"},
             .context = context,
             .browserComponent = [] { return app::loadBrowserComponent(TREVOLAN_COMPONENT_FILE); },
             .history = chosen});
        window.show();

        QTimer closeWhenDue;
        if (mode == "analysis") {
            window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("42"));
            QTimer::singleShot(0, &window,
                               [&window] { window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click(); });
            // Runs inside the analysis's wait.
            QTimer::singleShot(500, &window, [&window] {
                printCloseMoment();
                window.close();
            });
        } else {
            QObject::connect(&closeWhenDue, &QTimer::timeout, &window, [&] {
                if (team.waitForConnections(1, std::chrono::milliseconds(0))) {
                    closeWhenDue.stop();
                    printCloseMoment();
                    window.close();
                }
            });
            closeWhenDue.start(20);
        }
        status = QApplication::exec();
    }
    return app::endAfterWindow(status);
}
