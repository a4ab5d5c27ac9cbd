// Click to chart drawn, in the real window on a display (run it under
// tests/app/with_xvfb.sh): the window starts as the program's does (the
// browser component loaded by the window once it shows), and 3 s after it
// shows (or as long as the third argument gives) "分析" is clicked against a
// loopback radar API that answers 30 days;
// the time to the chart page's first painted frame is taken for that first
// analysis and for each later one, each clicked a pause after the chart before
// it was drawn. Printed: the first beside the median of the later ones with
// the time of each stage, and the memory (PSS, and the private part alone) of
// this process and all of the engine's after the first analysis and after the
// last, right after each and after a rest.
//
// In the window the stages run in one handler, so the part before the page is
// handed to the engine is split by timing its pieces alone with the same
// answers: the two requests, the grid, the page build.
//
// usage: with_xvfb.sh chart_bench [analyses, 50 unless given] [pause in ms, 1500 unless given]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QQuickWindow>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/radar_queries.h"
#include "app/browser_component.h"
#include "app/main_window.h"
#include "http/object/http_object_request.h"
#include "tests/analysis/fake_radar_api.h"
#include "tests/analysis/memory_view.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace trevolan;
using analysis::test::FakeRadarApi;

// The video every analysis asks for: 30 days, each day's comments sent as a
// string as the API sometimes sends them.
FakeRadarApi::Video benchVideo() {
    FakeRadarApi::Video video{.labels = {.title = "春节 vlog",
                                         .author = "小明",
                                         .publishTime = "1700000000",
                                         .category = "生活",
                                         .musicAuthor = "某人",
                                         .musicTitle = "原声"}};
    for (int day = 0; day < 30; ++day) {
        const std::string n = std::to_string(day + 1);
        video.days.push_back(analysis::makeDay("2024-01-" + std::string(day < 9 ? "0" : "") + n,
                                               {n + "8734", n + "12", "3" + n, n, "2", n + "5"}));
        video.quotedCounts.emplace_back(static_cast<std::size_t>(day), 2);
    }
    return video;
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time of `runs` calls of `work`, in milliseconds.
double timeMedian(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(msSince(timer));
    }
    return median(times);
}

QWebEngineView* webViewOf(QWidget* browser) {
    return browser->findChild<QWebEngineView*>();
}

// The script's value, waited for in an event loop (30 s at most).
// QTest::qWaitFor is no use in this program: it sleeps 10 ms between rounds
// of events, and the engine feeds a page to its renderer through this
// thread's events, so under it a 750 kB page took seconds to arrive.
QVariant runScript(QWebEngineView* view, const QString& script) {
    auto answer = std::make_shared<QVariant>();
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    view->page()->runJavaScript(script, [answer, waiting](const QVariant& value) {
        *answer = value;
        if (waiting) {
            waiting->quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return *answer;
}

// True once the chart's canvas has painted pixels.
const char* const kCanvasPainted =
    "(function(){var c=document.getElementsByTagName('canvas')[0];if(!c||!c.width)return false;"
    "var d=c.getContext('2d').getImageData(0,0,c.width,c.height).data;"
    "for(var i=3;i<d.length;i+=64){if(d[i])return true;}return false;})()";

// Runs the event loop for `ms` milliseconds, as the program's would run.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The processes below `root`, each with its own children, from /proc.
std::vector<int> processTree(int root) {
    std::map<int, std::vector<int>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t afterName = line.rfind(')');
        if (afterName == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(afterName + 1));
        std::string state;
        int parent = 0;
        fields >> state >> parent;
        children[parent].push_back(std::stoi(name));
    }
    std::vector<int> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (int child : children[tree[i]]) {
            tree.push_back(child);
        }
    }
    return tree;
}

struct Memory {
    double pss = 0;     // MB, shared pages counted in part
    double unique = 0;  // MB, pages of these processes alone
    std::size_t processes = 0;
};

// The memory of this process and every process it started (the engine's
// browser, page and helper processes). PSS shares each page among all the
// processes of the machine that map it, so it moves with whatever else runs
// the same libraries; the private part does not.
Memory memoryOfAllProcesses() {
    const std::vector<int> tree = processTree(static_cast<int>(getpid()));
    long pss = 0;
    long unique = 0;
    for (int pid : tree) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            const std::size_t colon = line.find(':');
            const std::string field = line.substr(0, colon);
            if (field == "Pss") {
                pss += std::stol(line.substr(colon + 1));
            } else if (field == "Private_Clean" || field == "Private_Dirty") {
                unique += std::stol(line.substr(colon + 1));
            }
        }
    }
    return {static_cast<double>(pss) / 1024.0, static_cast<double>(unique) / 1024.0, tree.size()};
}

struct WindowRun {
    double requests = 0;  // click to the first grid row: both requests and their answers read
    double handler = 0;   // click to the page handed to the engine (requests, grid, page build)
    double load = 0;      // page handed over to loaded
    double render = 0;    // loaded to the first painted frame
    double total = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    trevolan::app::prepareBrowserEngine();
    QApplication application(argc, argv);
    const int analyses = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50;
    // A user looks at a chart before the next analysis.
    const int pauseMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1500;
    // A user's first click, 3 s after the window shows unless told.
    const int firstClickMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 3000;
    // The engine collects the pages before the shown one when its heap reaches
    // a limit, or some seconds into a rest: right after an analysis the memory
    // is anywhere in that cycle. What the program keeps is read after a rest.
    constexpr int kRestMs = 20000;

    const FakeRadarApi::Video video = benchVideo();
    const std::string info = FakeRadarApi::infoBody(&video);
    const std::string trend = FakeRadarApi::trendBody(&video, 30);
    FakeRadarApi radar({{"7301", video}});
    analysis::AnalysisContext context;
    context.settings = {.radarApiOrigin = radar.url(""),
                        .shortLinkHost = "short.invalid",
                        .sharePageHost = "share.invalid",
                        .sharePageOrigin = "http://127.0.0.1:9"};
    trevolan::test::TempDir runDirectory;
    // Each analysis is recorded, as in the program, in a history of its own.
    app::MainWindow window({.browserFolders = {.cookies = runDirectory / "cookie", .storage = runDirectory / "缓存"},
                            .context = context,
                            .browserComponent = [] { return app::loadBrowserComponent(TREVOLAN_COMPONENT_FILE); },
                            .openAddress = nullptr,
                            .history = {.address = history::StoreAddress(runDirectory / "history.sqlite3"),
                                        .defaultFile = true,
                                        .problem = std::nullopt}});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    runEventLoop(firstClickMs);
    auto* chart = webViewOf(window.findChild<QWidget*>(QString::fromUtf8("精易Web浏览器2")));
    if (chart == nullptr) {
        std::fprintf(stderr, "node.so was not loaded\n");
        return 1;
    }
    const Memory idle = memoryOfAllProcesses();
    auto* address = window.findChild<QLineEdit*>(QString::fromUtf8("编辑框1"));
    auto* analyse = window.findChild<QPushButton*>(QString::fromUtf8("按钮1"));
    address->setText("7301");
    const QAbstractItemModel* gridModel = window.findChild<QTableView*>(QString::fromUtf8("高级表格1"))->model();

    std::vector<WindowRun> later;
    WindowRun firstAnalysis;
    QString pageTiming;
    Memory afterFirst;
    Memory afterFirstRest;
    for (int run = 0; run < analyses; ++run) {
        QElapsedTimer clock;
        const qint64 clickedAt = QDateTime::currentMSecsSinceEpoch();
        std::optional<double> loaded;
        std::optional<double> firstRow;
        const auto rows = QObject::connect(gridModel, &QAbstractItemModel::rowsAboutToBeInserted, chart, [&] {
            if (!firstRow) {
                firstRow = msSince(clock);
            }
        });
        QEventLoop untilLoaded;
        const auto finished = QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool) {
            if (!loaded) {
                loaded = msSince(clock);
            }
            untilLoaded.quit();
        });
        clock.start();
        analyse->click();
        const double handlerDone = msSince(clock);
        if (!loaded) {
            QTimer::singleShot(60000, &untilLoaded, &QEventLoop::quit);
            untilLoaded.exec();
        }
        if (!loaded) {
            std::fprintf(stderr, "the chart page did not load\n");
            return 1;
        }
        bool painted = false;
        while (!painted && clock.elapsed() < 60000) {
            painted = runScript(chart, QString::fromLatin1(kCanvasPainted)).toBool();
        }
        const double drawn = msSince(clock);
        // Where the page load goes, as the page itself saw it (epoch milliseconds).
        pageTiming = runScript(chart, QStringLiteral("(function(){var t=performance.timing;return [t.navigationStart,"
                                                     "t.responseStart,t.responseEnd,t.domInteractive,t.loadEventEnd]"
                                                     ".join(' ');})()"))
                         .toString() +
                     QStringLiteral(" ") + QString::number(clickedAt);
        QObject::disconnect(rows);
        QObject::disconnect(finished);
        // The handler hands the page over synchronously; the engine's loadStarted
        // comes later and belongs to the page load.
        const double handOver = handlerDone;
        const WindowRun times{firstRow.value_or(0), handOver, *loaded - handOver, drawn - *loaded, drawn};
        runEventLoop(pauseMs);
        if (run == 0) {
            firstAnalysis = times;
            afterFirst = memoryOfAllProcesses();
            runEventLoop(kRestMs);
            afterFirstRest = memoryOfAllProcesses();
        } else {
            later.push_back(times);
        }
    }
    const Memory afterLast = memoryOfAllProcesses();
    runEventLoop(kRestMs);
    const Memory afterLastRest = memoryOfAllProcesses();

    // The pieces of the handler, alone, with the same answers.
    const auto timed = [](const std::function<void()>& work) { return timeMedian(/*runs=*/21, work); };
    const double requests = timed([&] {
        http::httpObjectRequest(analysis::infoEndpoint("7301", context.settings));
        http::httpObjectRequest(analysis::trendEndpoint("7301", 7, context.settings));
    });
    analysis::test::MemoryView view;
    analysis::VideoFigures figures;
    const double grid = timed([&] {
        figures = {};
        view.resetGrid();
        analysis::readVideoInfoAnswer(figures, info);
        view.showVideoInfo(figures);
        analysis::readTrendAnswer(figures, trend);
        view.fillTrendGrid(figures);
    });
    const double pageBuild = timed([&] {
        view.chartPages.clear();
        view.showTrendChart(figures);
    });

    const auto column = [&](double WindowRun::*field) {
        std::vector<double> values;
        for (const auto& r : later) {
            values.push_back(r.*field);
        }
        return median(values);
    };
    std::printf("load average: %s",
                [] {
                    std::ifstream loadavg("/proc/loadavg");
                    std::string line;
                    std::getline(loadavg, line);
                    return line + "\n";
                }()
                    .c_str());
    const double laterTotal = column(&WindowRun::total);
    std::printf("click to chart drawn (pages composed by %s):\n",
                QQuickWindow::sceneGraphBackend() == QLatin1String("software") ? "the CPU" : "OpenGL");
    std::printf("  the first analysis, clicked %d ms after the window showed: %.1f ms, %.2f x the later ones\n",
                firstClickMs, firstAnalysis.total, firstAnalysis.total / laterTotal);
    std::printf("  the later ones, median of %zu:                         %.1f ms\n", later.size(), laterTotal);
    // The second comes after the memory is read at rest, as a user's next
    // analysis after a look at the chart: the renderer has idled meanwhile.
    std::printf("  the second, after %d s at rest:                        %.1f ms, %.2f x the later ones\n",
                kRestMs / 1000, later.front().total, later.front().total / laterTotal);
    std::printf("  click to page handed to the engine (the handler): %.1f ms\n", column(&WindowRun::handler));
    std::printf("    click to first grid row (requests, the window repainting meanwhile): %.1f ms\n",
                column(&WindowRun::requests));
    std::printf("    requests (info + trend, alone):   %.1f ms\n", requests);
    std::printf("    grid and labels (alone):          %.1f ms\n", grid);
    std::printf("    page build (alone):               %.1f ms\n", pageBuild);
    std::printf("  page load:                          %.1f ms\n", column(&WindowRun::load));
    std::printf("  render to first painted frame:      %.1f ms\n", column(&WindowRun::render));
    const QStringList t = pageTiming.split(QLatin1Char(' '));
    if (t.size() == 6) {
        const auto at = [&t](int i) { return t[i].toLongLong(); };
        std::printf(
            "  the last page load as the page saw it: %lld ms click to navigation start, %lld ms to the first "
            "byte, %lld ms to the last byte, %lld ms parsing and running the scripts, %lld ms to the load "
            "event's end\n",
            at(0) - at(5), at(1) - at(0), at(2) - at(1), at(3) - at(2), at(4) - at(3));
    }
    const auto print = [](const char* what, const WindowRun& r) {
        std::printf("  %s%.1f / %.1f / %.1f / %.1f / %.1f\n", what, r.requests, r.handler, r.load, r.render, r.total);
    };
    std::printf("each analysis (first row / handler / load / render / total):\n");
    print("first: ", firstAnalysis);
    for (const auto& r : later) {
        print("", r);
    }
    const auto printMemory = [](const char* when, const Memory& memory) {
        std::printf("  %-34s %6.1f / %6.1f MB in %zu processes\n", when, memory.pss, memory.unique, memory.processes);
    };
    std::printf("memory of this process and the engine's (PSS / private):\n");
    printMemory("before the first analysis:", idle);
    const std::string pause = std::to_string(pauseMs) + " ms after";
    printMemory((pause + " the first:").c_str(), afterFirst);
    printMemory((pause + " the last:").c_str(), afterLast);
    printMemory("20 s at rest after the first:", afterFirstRest);
    printMemory("20 s at rest after the last:", afterLastRest);
    std::printf("  after %d analyses against after 1: %+.1f / %+.1f MB right after, %+.1f / %+.1f MB at rest\n",
                analyses, afterLast.pss - afterFirst.pss, afterLast.unique - afterFirst.unique,
                afterLastRest.pss - afterFirstRest.pss, afterLastRest.unique - afterFirstRest.unique);
    return 0;
}
