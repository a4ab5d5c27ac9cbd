// The yardsticks of startup_bench: a bare Qt Widgets window of the main
// window's size; built with TREVOLAN_BASELINE_WEB_VIEWS, the same window with
// two blank web views where the program's browsers stand; built with
// TREVOLAN_BASELINE_TEXT, the bare window with one line of Chinese text (the
// first text a window draws loads the font configuration); built with
// TREVOLAN_BASELINE_LIBCURL as well, the same in a program that links libcurl
// and readies it, as the version check before the program's window needs.
// Each shows its window and runs until it is ended.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/main_window.h"

#ifdef TREVOLAN_BASELINE_LIBCURL
#include <curl/curl.h>
#endif

#ifdef TREVOLAN_BASELINE_WEB_VIEWS
#include <unistd.h>
#include <QWebEngineView>
#endif

int main(int argc, char* argv[]) {
#ifdef TREVOLAN_BASELINE_LIBCURL
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return 1;
    }
#endif
#ifdef TREVOLAN_BASELINE_WEB_VIEWS
    // As the program does for its browsers.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
#endif
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup baseline"));
    window.setFixedSize(trevolan::app::MainWindow::kClientWidth, trevolan::app::MainWindow::kClientHeight);
#ifdef TREVOLAN_BASELINE_WEB_VIEWS
    (new QWebEngineView(&window))->setGeometry(1021, 40, 296, 520);
    (new QWebEngineView(&window))->setGeometry(6, 568, 1311, 304);
#endif
#ifdef TREVOLAN_BASELINE_TEXT
    (new QLabel(QStringLiteral("昨天 3天 7天 30天 分析 打开"), &window))->move(10, 10);
#endif
    window.show();
    return QApplication::exec();
}
