// The history window on a store of 10,000 videos (30 days each, one analysis
// apiece, in memory): opened to its filled, painted table, and the steps a
// person takes in it, typing into the filter and sorting by a column. The
// list of videos read from the store alone is timed beside it. The window
// reads through a store thread of its own connection, as the program's does.
//
// A program of its own on a display (Google Benchmark inside an application
// object), run by hand, not by ctest:
//   tests/app/with_xvfb.sh build/bench/app/history_window_bench
// With TREVOLAN_BENCH_STORE=postgresql the store is a database on a
// PostgreSQL server of the bench's own (the tests' server, over its Unix
// socket) instead of a SQLite file in memory.
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/history_table_model.h"
#include "app/history_window.h"
#include "history/history_store.h"
#include "history/store_address.h"
#include "history/store_thread.h"
#include "tests/history/postgres_server.h"

namespace {

namespace fs = std::filesystem;
using namespace trevolan;
using history::AnalysisRecord;
using history::HistoryStore;

constexpr int kVideos = 10'000;
constexpr int kDaysPerVideo = 30;

// Notes that a widget has painted.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The store, built once in a folder in memory and removed at the end.
class LargeStore {
public:
    static LargeStore& instance() {
        static LargeStore store;
        return store;
    }
    HistoryStore& store() { return m_store; }
    history::StoreThread* thread() { return &*m_thread; }
    const std::string& failure() const { return m_failure; }

    ~LargeStore() {
        m_thread.reset();
        m_store = HistoryStore(std::nullopt);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

private:
    LargeStore() : m_store(std::nullopt) {
        const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (parent / "trevolan-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            m_failure = "no folder for the store";
            return;
        }
        m_folder = pattern;
        const char* kind = std::getenv("TREVOLAN_BENCH_STORE");
        if (kind != nullptr && std::string_view(kind) == "postgresql") {
            bool missing = false;
            history::test::PostgresServer* server = history::test::PostgresServer::shared(m_failure, missing);
            if (server == nullptr) {
                return;
            }
            m_address = history::PostgresAddress{server->socketAddress(server->newDatabase())};
        } else {
            m_address = m_folder / "history.sqlite3";
        }
        m_store = HistoryStore(m_address);
        std::uint32_t seed = 12345;
        const auto draw = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const auto start = std::chrono::system_clock::now();
        for (int video = 0; video < kVideos && m_failure.empty(); ++video) {
            AnalysisRecord analysis{.videoId = std::to_string(7'300'000'000'000'000'000LL + video),
                                    .labels = {.title = "春节 vlog 第" + std::to_string(video) + "天 #家乡的年味",
                                               .author = "作者" + std::to_string(video % 300)},
                                    .days = {},
                                    .analysedAt = start - std::chrono::minutes(video)};
            for (int day = 0; day < kDaysPerVideo; ++day) {
                const std::string date = "2024-01-" + std::string(day < 9 ? "0" : "") + std::to_string(day + 1);
                const std::uint32_t plays = draw() % 3'000'000;
                analysis.days.push_back(analysis::makeDay(
                    date, {std::to_string(plays), std::to_string(plays / 40), std::to_string(draw() % 900),
                           std::to_string(draw() % 300), std::to_string(draw() % 50), std::to_string(draw() % 400)}));
            }
            const auto recorded = m_store.record(analysis);
            if (!recorded.ok()) {
                m_failure = recorded.failure->reason;
            }
        }
        m_thread.emplace(history::AnalysisHistory(m_address));
    }

    fs::path m_folder;
    history::StoreAddress m_address;
    HistoryStore m_store;
    std::optional<history::StoreThread> m_thread;
    std::string m_failure;
};

bool storeReady(benchmark::State& state) {
    if (!LargeStore::instance().failure().empty()) {
        state.SkipWithError(LargeStore::instance().failure().c_str());
        return false;
    }
    return true;
}

// Runs the event loop until the window has its list from the store.
void waitForList(const app::HistoryWindow& window) {
    while (window.waitingForStore()) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// From nothing to the window on the screen with its table filled and painted.
void BM_OpenHistoryWindow(benchmark::State& state) {
    if (!storeReady(state)) {
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto window =
            std::make_unique<app::HistoryWindow>(app::HistoryWindowSetup{.store = LargeStore::instance().thread()});
        auto* table = window->findChild<QTableView*>(QStringLiteral("historyTable"));
        PaintSeen painted(table->viewport());
        // The paint that counts is the one of the filled table.
        QObject::connect(table->model(), &QAbstractItemModel::modelReset, &painted, [&] { painted.seen = false; });
        window->show();
        while (window->waitingForStore() || !painted.seen) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (table->model()->rowCount() != kVideos) {
            state.SkipWithError("the table is not filled");
            break;
        }
        window.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_OpenHistoryWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The store's part of it: the list of videos with their latest plays.
void BM_ReadVideoList(benchmark::State& state) {
    if (!storeReady(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(LargeStore::instance().store().videos());
    }
}
BENCHMARK(BM_ReadVideoList)->Unit(benchmark::kMillisecond);

// One key in the filter box: the table narrowed to the titles holding the text.
void BM_FilterKeystroke(benchmark::State& state) {
    if (!storeReady(state)) {
        return;
    }
    app::HistoryWindow window({.store = LargeStore::instance().thread()});
    waitForList(window);
    auto* filter = window.findChild<QLineEdit*>(QStringLiteral("historyFilter"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("historyTable"));
    bool narrow = false;
    for (auto _ : state) {
        filter->setText(QString::fromUtf8(narrow ? "第99" : "第9"));
        narrow = !narrow;
        benchmark::DoNotOptimize(table->model()->rowCount());
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// A click on the plays header: the 10,000 rows sorted by their latest plays.
void BM_SortByLatestPlays(benchmark::State& state) {
    if (!storeReady(state)) {
        return;
    }
    app::HistoryWindow window({.store = LargeStore::instance().thread()});
    waitForList(window);
    auto* table = window.findChild<QTableView*>(QStringLiteral("historyTable"));
    bool up = false;
    for (auto _ : state) {
        table->sortByColumn(app::HistoryTableModel::kLatestPlays, up ? Qt::AscendingOrder : Qt::DescendingOrder);
        up = !up;
    }
}
BENCHMARK(BM_SortByLatestPlays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
