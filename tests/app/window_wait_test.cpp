// The window never waits for the store or the alerts: a 50 ms timer in it
// keeps its time while the window starts, analyses, records and reloads the
// history window, with the team's server accepting connections and never
// answering (each operation held for its 10 s connect time-out), and with a
// webhook that holds its post for the post's whole 10 s.
//
// Each tick's lateness is how long after it was due (one interval after the
// tick before) it comes. What the test holds to a second is the part of it the
// window is answerable for: the time, within the tick's interval, that the
// GUI thread spent out of its event loop's wait for events (the event
// dispatcher's aboutToBlock and awake) and not waiting for a core (its
// run-queue wait, /proc/thread-self/schedstat). A call that waits on the
// store or a webhook is such time, ten whole seconds of it here. A wake-up that
// comes late because others' work holds the cores is not: on a shared 2-core
// machine that alone makes ticks 100 to 500 ms late now and then while the
// window idles; the whole lateness is printed beside. The second is a tenth
// of the shortest wait a call on the GUI thread would cost, and far above
// what the window does at once on it (an analysis between two turns of the
// event loop, some 20 ms; the history window made and laid out, some 30 ms,
// a few times that on a loaded machine): how fast those are is for the
// benchmarks, not for this test. The steps
// come a person's pause apart. The window is the program's without its
// browser component (blank browsers, as when node.so is missing), so that
// Chromium's start, a cost of its own, is not what is measured; a window
// shown and closed first has Qt load its fonts and styles once, for the same
// reason.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "app/history_window.h"
#include "app/main_window.h"
#include "history/history_choice.h"
#include "history/history_store.h"
#include "history/webhook_address.h"
#include "tests/app/gui_test.h"
#include "tests/history/dated_radar.h"
#include "tests/history/silent_server.h"
#include "tests/http/loopback_server.h"
#include "tests/notify/private_bus.h"
#include "tests/support/temp_dir.h"

namespace trevolan::app {
namespace {

using namespace std::chrono_literals;
using text::Text;
using trevolan::test::TempDir;

constexpr auto kInterval = 50ms;
constexpr auto kAllowedLateness = 1000ms;
constexpr auto kPause = 300ms;
// Long enough for every answer of a store held for its connect time-outs.
constexpr int kAnswersTimeoutMs = 120'000;

// How long the calling thread has waited for a core, runnable, since it
// began; zero where the kernel keeps no such count.
std::chrono::nanoseconds runQueueWait() {
    std::ifstream stat("/proc/thread-self/schedstat");
    long long onCore = 0;
    long long waited = 0;
    stat >> onCore >> waited;
    return std::chrono::nanoseconds(waited);
}

using Clock = std::chrono::steady_clock;

// A timer of the window's, ticking every 50 ms from its making, that keeps
// the worst lateness of its ticks, and the worst of the part of it that the
// GUI thread spent busy: out of its event loop's wait for events (as the
// event dispatcher tells, aboutToBlock and awake) and not waiting for a core.
class LatenessTimer {
public:
    explicit LatenessTimer(QWidget* window) : m_timer(new QTimer(window)) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(window->thread());
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, window, [this] { endBusy(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, window, [this] { beginBusy(); });
        beginBusy();
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(kInterval);
        QObject::connect(m_timer, &QTimer::timeout, window, [this] { tick(); });
        m_last = Clock::now();
        m_timer->start();
    }

    // The worst lateness, and the worst of its busy part.
    std::chrono::milliseconds worst() const { return m_worst; }
    std::chrono::milliseconds worstBusy() const { return m_worstBusy; }
    int ticks() const { return m_ticks; }

private:
    void beginBusy() {
        if (!m_busySince) {
            m_busySince = Clock::now();
            m_waitedBefore = runQueueWait();
        }
    }
    void endBusy() {
        if (m_busySince) {
            m_busy += busyNow();
            m_busySince.reset();
        }
    }
    // The current busy stretch so far, less its waits for a core.
    std::chrono::nanoseconds busyNow() const {
        if (!m_busySince) {
            return {};
        }
        return std::max(std::chrono::nanoseconds(0), Clock::now() - *m_busySince - (runQueueWait() - m_waitedBefore));
    }

    void tick() {
        const auto now = Clock::now();
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last - kInterval);
        const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(m_busy + busyNow() - m_busyAtLast);
        m_worst = std::max(m_worst, late);
        // Busy time anywhere in the interval, so at most the lateness.
        m_worstBusy = std::max(m_worstBusy, std::min(late, busy));
        m_last = now;
        m_busyAtLast = m_busy + busyNow();
        ++m_ticks;
    }

    QTimer* m_timer;
    Clock::time_point m_last;
    std::optional<Clock::time_point> m_busySince;
    std::chrono::nanoseconds m_waitedBefore{0};
    std::chrono::nanoseconds m_busy{0};  // the busy stretches ended so far
    std::chrono::nanoseconds m_busyAtLast{0};
    std::chrono::milliseconds m_worst{0};
    std::chrono::milliseconds m_worstBusy{0};
    int m_ticks = 0;
};

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

template <typename Widget = QWidget>
Widget* control(QWidget& window, const char* name) {
    return window.findChild<Widget*>(q(name));
}

class WindowWaitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt's fonts and styles, loaded once by a first window.
        MainWindow first({.browserFolders = {}, .context = {}});
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        QTest::qWait(100);
    }

    MainWindowSetup setup(history::ChosenHistory chosen, history::DeliveryOptions alertDelivery = {}) {
        analysis::AnalysisContext context;
        context.settings = {.radarApiOrigin = m_radar.origin(),
                            .shortLinkHost = "short.invalid",
                            .sharePageHost = "share.invalid",
                            .sharePageOrigin = "http://127.0.0.1:" + std::to_string(m_closed.port())};
        return {.browserFolders = {.cookies = m_dir / "cookie", .storage = m_dir / "storage"},
                .context = std::move(context),
                .history = std::move(chosen),
                .alertDelivery = std::move(alertDelivery)};
    }

    // What a user does: the window comes up, a video is analysed over 7 days
    // (and recorded), the history window is opened, with a person's pause
    // between the steps; then every answer of the store and of the alerts'
    // thread is waited for.
    void startAnalyseAndOpenTheHistory(MainWindow& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        pause();
        control<QComboBox>(window, "组合框1")->setCurrentIndex(2);  // 7天
        control<QLineEdit>(window, "编辑框1")->setText("7301");
        control<QPushButton>(window, "按钮1")->click();
        EXPECT_EQ(window.shownFigures().days.size(), 7U);
        pause();
        ASSERT_NE(window.openHistory(), nullptr);
        EXPECT_TRUE(test::waitInEventLoop([&] { return !window.waitingForStore(); }, kAnswersTimeoutMs));
    }

    // A person's pause between two steps, the event loop running meanwhile:
    // the steps' own work on the GUI thread is measured one at a time, not
    // all in one go as no one clicks.
    static void pause() {
        QEventLoop loop;
        QTimer::singleShot(kPause, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static QString greyLine(MainWindow& window) {
        return control<QTableView>(window, "高级表格1")->findChild<QLabel*>(q("failureReason"))->text();
    }

    void expectOnTime(const LatenessTimer& timer) {
        std::cout << "the window's 50 ms timer over " << timer.ticks() << " ticks: worst lateness "
                  << timer.worst().count() << " ms, of which the window was busy " << timer.worstBusy().count()
                  << " ms at most\n";
        EXPECT_GT(timer.ticks(), 100) << "the timer hardly ran";
        EXPECT_LT(timer.worstBusy(), kAllowedLateness);
    }

    TempDir m_dir;
    history::test::DatedRadar m_radar;
    http::test::ClosedPort m_closed;
};

// The settings file names a team's database on a server that accepts and
// never answers: opening the history, recording the analysis and reading the
// history window's list each wait out the connect time-out on the store's
// thread, and what they came to shows when it comes.
TEST_F(WindowWaitTest, ATeamServerThatNeverAnswersHoldsNothingUp) {
    history::test::SilentServer team;
    const std::filesystem::path settings = m_dir / "config" / "trevolan" / "settings.conf";
    std::filesystem::create_directories(settings.parent_path());
    trevolan::test::writeFile(settings, "history = " + team.address() + "\n");
    const history::ChosenHistory chosen = history::chooseHistory(settings, m_dir / "history.sqlite3");
    ASSERT_FALSE(chosen.problem) << chosen.problem->reason;

    MainWindow window(setup(chosen));
    const LatenessTimer timer(&window);
    startAnalyseAndOpenTheHistory(window);

    EXPECT_TRUE(greyLine(window).startsWith(q("历史记录未保存："))) << greyLine(window).toStdString();
    auto* historyLine = control<QLabel>(*window.openHistory(), "historyLine");
    EXPECT_TRUE(historyLine->isVisible());
    EXPECT_TRUE(historyLine->text().contains(q("PostgreSQL"))) << historyLine->text().toStdString();
    // One connect each, however many reads an operation makes.
    EXPECT_EQ(team.connections(), 3) << "the opening, the record and the list";
    expectOnTime(timer);
}

// A watched video's analysis raises an alert, which goes to the desktop (a
// notification service on a private session bus) and to a webhook that holds
// its post until the post's 10 s time-out: the window is told of the failed
// post in its grey line once the alerts' thread has it.
TEST_F(WindowWaitTest, AWebhookThatHoldsItsPostHoldsNothingUp) {
    notify::test::PrivateBus bus;
    notify::test::NotificationService desktop(bus.address());
    http::test::RawServer webhook([](http::test::RawServer& server, int, const std::string&) { server.waitForStop(); });
    const std::filesystem::path file = m_dir / "history.sqlite3";
    {
        history::HistoryStore store(file);
        const Text watched[] = {"7301"};
        ASSERT_TRUE(store.watch(watched).ok());
        ASSERT_TRUE(store.setSetting(history::kWebhookSetting, webhook.url("/hook")).ok());
    }

    MainWindow window(setup({.address = history::StoreAddress(file), .defaultFile = true, .problem = std::nullopt},
                            {.desktop = notify::NotifyOptions{.busAddress = bus.address(), .timeout = std::nullopt}}));
    const LatenessTimer timer(&window);
    startAnalyseAndOpenTheHistory(window);

    EXPECT_FALSE(desktop.received().empty()) << "the alert was not shown on the desktop";
    EXPECT_EQ(webhook.requests().size(), 1U);
    EXPECT_TRUE(greyLine(window).contains(q("127.0.0.1"))) << greyLine(window).toStdString();
    expectOnTime(timer);
}

}  // namespace
}  // namespace trevolan::app
