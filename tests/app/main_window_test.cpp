#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "app/plain_tooltip.h"
#include "tests/analysis/fake_radar_api.h"
#include "tests/app/dialog_driver.h"
#include "tests/app/gui_test.h"
#include "tests/history/dated_radar.h"
#include "tests/history/history_test_support.h"
#include "tests/history/silent_server.h"
#include "tests/http/loopback_server.h"
#include "tests/support/chromium.h"
#include "tests/support/csv_reader.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_reader.h"

namespace trevolan::app {
namespace {

using analysis::Text;
using http::test::ClosedPort;
using http::test::RawServer;
using test::component;
using test::kPageTimeoutMs;
using test::webViewOf;
using trevolan::test::TempDir;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

template <typename Widget = QWidget>
Widget* control(QWidget& window, const char* name) {
    return window.findChild<Widget*>(q(name));
}

// The browsers' folders in `directory`, named as the program names them beside itself.
BrowserFolders foldersIn(const std::filesystem::path& directory) {
    return {.cookies = directory / "cookie", .storage = directory / "缓存"};
}

// --- The window as it opens -------------------------------------------------

class MainWindowTest : public ::testing::Test {
protected:
    TempDir m_runDirectory;
    MainWindow m_window{{.browserFolders = foldersIn(m_runDirectory.path())}};
};

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem) {
    struct Place {
        const char* name;
        QRect geometry;  // within the window, or within the group box
        const char* text;
    };
    const Place places[] = {
        {"透明标签1", {10, 10, 56, 24}, "视频地址:"},
        {"编辑框1", {66, 10, 358, 24}, ""},
        {"透明标签2", {432, 8, 32, 24}, "时间："},
        {"组合框1", {465, 11, 63, 30}, "7天"},
        {"按钮1", {534, 8, 74, 24}, "分析"},
        {"按钮2", {613, 8, 74, 24}, "打开"},
        {"分组框1", {8, 36, 1008, 132}, ""},
        {"透明标签3", {8, 12, 984, 24}, "标题："},
        {"透明标签4", {8, 50, 176, 24}, "作者："},
        {"透明标签5", {195, 50, 176, 24}, "发布时间："},
        {"透明标签6", {382, 50, 176, 24}, "视频分类："},
        {"透明标签7", {569, 50, 415, 24}, "音乐作者："},
        {"透明标签8", {8, 88, 368, 24}, "音乐名称："},
        {"透明标签9", {382, 88, 608, 24}, ""},
        {"高级表格1", {5, 176, 1008, 383}, nullptr},
        {"精易Web浏览器1", {1021, 40, 296, 520}, nullptr},
        {"精易Web浏览器2", {6, 568, 1311, 304}, nullptr},
    };
    const QStringList inGroupBox = {q("透明标签3"), q("透明标签4"), q("透明标签5"), q("透明标签6"),
                                    q("透明标签7"), q("透明标签8"), q("透明标签9")};
    // On any screen the controls stand on the window's content as they always have.
    const auto* group = control(m_window, "分组框1");
    const auto* content = control(m_window, "windowContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const QWidget* widget = control(m_window, place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), place.geometry);
        const bool inGroup = inGroupBox.contains(QString::fromUtf8(place.name));
        EXPECT_EQ(widget->parentWidget(), inGroup ? group : content);
        if (place.text == nullptr) {
            continue;
        }
        QString shown;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            shown = label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            shown = edit->text();
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            shown = button->text();
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            shown = box->currentText();
        } else if (const auto* frame = qobject_cast<const QGroupBox*>(widget)) {
            shown = frame->title();
        }
        EXPECT_EQ(shown, q(place.text));
    }
}

TEST_F(MainWindowTest, WindowIsFixedWhiteCaptionedAndHasNoMaximiseBox) {
    EXPECT_EQ(m_window.windowTitle(), q("Trevolan（只能分析热度比较高的视频 最近1天发布的热门视频正常也无法查询数据  "
                                        "视频地址从手机端抖音分享链接 复制即可 或者直接输入视频id查询）"));
    // 1330 x 907 with its frame where the screen holds that; on a smaller
    // one (the tests run on a 1600 x 1000 and on a 1366 x 768 one) as large
    // as the screen's available area allows. Fixed either way.
    const QSize client(MainWindow::kClientWidth, MainWindow::kClientHeight);
    const QSize outer(MainWindow::kOuterWidth, MainWindow::kOuterHeight);
    const QRect screen = m_window.screen()->availableGeometry();
    const bool fits = screen.width() >= outer.width() && screen.height() >= outer.height();
    if (fits) {
        EXPECT_EQ(m_window.size(), client);
        EXPECT_EQ(m_window.pos(), windowPlace(screen, outer));
    } else {
        EXPECT_TRUE(screen.contains(QRect(m_window.pos(), m_window.size() + (outer - client))));
    }
    EXPECT_EQ(m_window.minimumSize(), m_window.size());
    EXPECT_EQ(m_window.maximumSize(), m_window.size());
    const Qt::WindowFlags flags = m_window.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(m_window.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(m_window.autoFillBackground());
    EXPECT_TRUE(screen.contains(m_window.pos())) << m_window.pos().x() << "," << m_window.pos().y();
    EXPECT_TRUE(screen.contains(m_window.mapToGlobal(control<QPushButton>(m_window, "按钮1")->geometry().bottomRight())));
}

TEST(WindowPlaceTest, CentredWhenItFitsTopLeftVisibleWhenNot) {
    const QSize outer(1330, 907);
    const struct {
        QRect area;
        QPoint place;
    } cases[] = {
        {{0, 0, 1600, 1000}, {134, 46}},
        {{0, 0, 1366, 768}, {17, 0}},
        {{0, 32, 1366, 736}, {17, 32}},      // a panel across the top
        {{0, 0, 1280, 1024}, {0, 58}},       // too narrow only
        {{1920, 0, 1366, 768}, {1937, 0}},   // the second of two screens
        {{0, 0, 1330, 907}, {0, 0}},         // just the size
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windowPlace(c.area, outer), c.place) << c.area.width() << "x" << c.area.height();
    }
}

// The window's content in the room a screen leaves the window (its available
// area less the frame), with a 16-pixel scroll bar.
TEST(WindowFitTest, WholeWhereItFitsElseScrolledWithBarsOnlyWhereNeeded) {
    const QSize content(1324, 878);
    const struct {
        QSize room;
        QSize size;
        bool scrolls;
    } cases[] = {
        {{1594, 971}, {1324, 878}, false},  // 1600 x 1000
        {{1324, 878}, {1324, 878}, false},  // just the size
        {{1360, 739}, {1340, 739}, true},   // 1366 x 768: only down, the bar beside the content
        {{1274, 995}, {1274, 894}, true},   // 1280 x 1024: only across, the bar under it
        {{1330, 800}, {1330, 800}, true},   // the bar down leaves too little across
        {{1324, 880}, {1324, 878}, false},  // room for the content, not for a bar: none needed
        {{1000, 600}, {1000, 600}, true},   // both ways
    };
    for (const auto& c : cases) {
        const WindowFit fit = fitWindow(content, c.room, 16);
        EXPECT_EQ(fit.size, c.size) << c.room.width() << "x" << c.room.height();
        EXPECT_EQ(fit.scrolls, c.scrolls) << c.room.width() << "x" << c.room.height();
    }
}

// On a screen lower than the window (1366 x 768) the content scrolls in a
// window that fits the screen, and every control can be scrolled into sight,
// the chart's bottom too; where the window fits (1600 x 1000) there is no
// scroll area and the content is the whole window, as it always was.
TEST_F(MainWindowTest, EveryControlCanBeReachedOnTheScreen) {
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    const QRect screen = m_window.screen()->availableGeometry();
    const QSize client(MainWindow::kClientWidth, MainWindow::kClientHeight);
    const QSize frame = QSize(MainWindow::kOuterWidth, MainWindow::kOuterHeight) - client;
    auto* content = control(m_window, "windowContent");
    auto* scroll = control<QScrollArea>(m_window, "windowScroll");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), client);
    if (screen.width() >= client.width() + frame.width() && screen.height() >= client.height() + frame.height()) {
        EXPECT_EQ(scroll, nullptr);
        EXPECT_EQ(content->parentWidget(), &m_window);
        EXPECT_EQ(content->geometry(), QRect(QPoint(0, 0), client));
        EXPECT_EQ(m_window.size(), client);
        return;
    }
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isVisible());
    EXPECT_TRUE(screen.contains(QRect(m_window.pos(), m_window.size() + frame)));
    EXPECT_EQ(scroll->geometry(), m_window.rect());
    // At 1366 wide only the height is short: the whole width shows beside the bar.
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    const QRect viewport(scroll->viewport()->mapTo(&m_window, QPoint(0, 0)), scroll->viewport()->size());
    for (QWidget* widget : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (widget->objectName().isEmpty() || !widget->isVisibleTo(content)) {
            continue;
        }
        SCOPED_TRACE(widget->objectName().toStdString());
        scroll->ensureWidgetVisible(widget, 0, 0);
        const QRect shown(widget->mapTo(&m_window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(viewport.contains(shown)) << shown.y() << "+" << shown.height() << " in " << viewport.height();
    }
    // Scrolled to the end, the chart's bottom edge is in sight.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QWidget* chart = control(m_window, "精易Web浏览器2");
    EXPECT_TRUE(viewport.contains(chart->mapTo(&m_window, chart->rect().bottomRight())));
}

// A screen reader names the address box and the period box by their labels,
// and every button and the grid.
TEST_F(MainWindowTest, EveryInputHasAnAccessibleName) {
    EXPECT_EQ(test::unnamedInputs(m_window), QStringList());
    EXPECT_EQ(control<QLabel>(m_window, "透明标签1")->buddy(), control<QLineEdit>(m_window, "编辑框1"));
    EXPECT_EQ(control<QLabel>(m_window, "透明标签2")->buddy(), control<QComboBox>(m_window, "组合框1"));
}

TEST_F(MainWindowTest, PeriodBoxStartsOnSevenDaysAndCannotBeEdited) {
    const auto* box = control<QComboBox>(m_window, "组合框1");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    EXPECT_EQ(items, (QStringList{q("昨天"), q("3天"), q("7天"), q("30天"), q("全部")}));
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(m_window.selectedPeriod(), analysis::Period::SevenDays);
}

TEST_F(MainWindowTest, TotalsLabelIsOrangeAtFourteenPixels) {
    const auto* totals = control<QLabel>(m_window, "透明标签9");
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->palette().color(QPalette::WindowText), QColor(255, 128, 0));
    EXPECT_EQ(totals->font().pixelSize(), 14);
    EXPECT_EQ(totals->font().family(), q("微软雅黑"));
    EXPECT_EQ(totals->font().weight(), QFont::Normal);
    // The other labels keep the default font and black text.
    const auto* title = control<QLabel>(m_window, "透明标签3");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(MainWindowTest, GridStartsWithTheHeaderRowOnly) {
    const auto* table = control<QTableView>(m_window, "高级表格1");
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* model = table->model();
    EXPECT_EQ(model->rowCount(), 0);
    ASSERT_EQ(model->columnCount(), 12);
    QStringList headers;
    for (int column = 0; column < 12; ++column) {
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    EXPECT_EQ(headers, (QStringList{q("时间"), q("播放"), q("点赞"), q("评论"), q("关注"), q("下载"), q("分享"),
                                    q("点赞率"), q("评论率"), q("关注率"), q("下载率"), q("分享率")}));
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_FALSE(table->horizontalHeader()->isHidden());
    EXPECT_EQ(table->horizontalHeader()->height(), 24);
    EXPECT_EQ(table->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_EQ(table->columnWidth(0), 120);
    for (int column = 1; column < 12; ++column) {
        EXPECT_EQ(table->columnWidth(column), 80) << column;
    }
    EXPECT_EQ(m_window.shownFigures().days.size(), 0U);
}

// --- Creation: the browsers' directories ------------------------------------

TEST(MainWindowCreationTest, MakesCookieAndStorageDirectoriesBesideTheProgramOnce) {
    TempDir runDirectory;
    const auto cookies = runDirectory / "cookie";
    const auto storage = runDirectory / "缓存";
    {
        MainWindow first({.browserFolders = foldersIn(runDirectory.path())});
        EXPECT_TRUE(std::filesystem::is_directory(cookies));
        EXPECT_TRUE(std::filesystem::is_directory(storage));
    }
    trevolan::test::writeFile(cookies / "kept", "x");
    MainWindow second({.browserFolders = foldersIn(runDirectory.path())});
    EXPECT_EQ(trevolan::test::readFile(cookies / "kept"), "x");
}

TEST(MainWindowCreationTest, MakesOnlyTheLastLevelAndStillOpens) {
    TempDir parent;
    const auto runDirectory = parent / "missing";
    MainWindow window({.browserFolders = foldersIn(runDirectory)});
    EXPECT_FALSE(std::filesystem::exists(runDirectory));
    EXPECT_EQ(window.shownFigures().days.size(), 0U);
}

TEST(MainWindowCreationTest, WithoutTheComponentTheBrowserAreasAreBlank) {
    TempDir runDirectory;
    int asked = 0;
    MainWindow window({.browserFolders = foldersIn(runDirectory.path()), .browserComponent = [&asked] {
                           ++asked;
                           return nullptr;
                       }});
    EXPECT_EQ(asked, 0) << "the component is asked for only once the window is on the screen";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked > 0; }, kPageTimeoutMs));
    for (const char* name : {"精易Web浏览器1", "精易Web浏览器2"}) {
        QWidget* area = control(window, name);
        ASSERT_NE(area, nullptr) << name;
        EXPECT_EQ(webViewOf(area), nullptr) << name;
    }
    EXPECT_EQ(window.chartBrowserSize().width, 1311);
    EXPECT_EQ(window.chartBrowserSize().height, 304);
}

// --- Analyses through the window --------------------------------------------

using analysis::test::FakeRadarApi;

const FakeRadarApi::Labels kLabels{.title = "<b>春节</b> vlog",
                                   .author = "小明",
                                   .publishTime = "1700000000",
                                   .category = "生活",
                                   .musicAuthor = "某人",
                                   .musicTitle = "原声"};
const std::vector<analysis::Day> kTwoDays{analysis::makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
                                          analysis::makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"})};
// Plays that add up past 2^31: 10000 + 7 + 0 + 2147483647.
const std::vector<analysis::Day> kHugeDays{
    analysis::makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}),
    analysis::makeDay("2024-02-11", {"7", "1", "3", "0", "1", "7"}),
    analysis::makeDay("2024-02-12", {"0", "5", "0", "0", "0", "0"}),
    analysis::makeDay("2024-02-13", {"2147483647", "2147483647", "1", "1", "1", "1"})};

// The radar API on loopback with the videos the window analyses: 7301, 42
// and 43 have two days, 2147 those of kHugeDays, 404 labels but no figures,
// and 999's trend query never gets an answer. The answers can be held back,
// to keep an analysis waiting while the test acts on the window.
class FakeRadar : public FakeRadarApi {
public:
    explicit FakeRadar(std::chrono::milliseconds delay = {})
        : FakeRadarApi({{"7301", {.labels = kLabels, .days = kTwoDays}},
                        {"42", {.labels = kLabels, .days = kTwoDays}},
                        {"43", {.labels = kLabels, .days = kTwoDays}},
                        {"2147", {.labels = kLabels, .days = kHugeDays}},
                        {"404", {.labels = kLabels}},
                        {"999", {.labels = kLabels, .days = kTwoDays}}}) {
        setDelay(delay);
        addFault({.stall = true}, {.id = "999", .endpoint = Endpoint::Trend});
    }

    std::size_t requestCount() const { return requests().size(); }
};

class MainWindowAnalysisTest : public ::testing::Test {
protected:
    // A window with the real browsers, shown, once they are made and the chart
    // browser is done with its hidden chart, so that the next chart page a
    // test waits for is an analysis's. Its history is a file in the run
    // directory unless a test names another.
    std::unique_ptr<MainWindow> makeWindow(const FakeRadar& radar) { return makeWindow(radar.origin()); }
    std::unique_ptr<MainWindow> makeWindow(const Text& radarOrigin,
                                           std::optional<std::filesystem::path> historyFile = std::nullopt) {
        return makeWindow(radarOrigin, inFile(historyFile.value_or(m_runDirectory / "history.sqlite3")));
    }
    static history::ChosenHistory inFile(const std::filesystem::path& file) {
        return {.address = history::StoreAddress(file), .defaultFile = true, .problem = std::nullopt};
    }
    std::unique_ptr<MainWindow> makeWindow(const Text& radarOrigin, history::ChosenHistory chosen) {
        auto window = makeUnshownWindow(radarOrigin, std::move(chosen));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(test::waitInEventLoop([&] {
            QWebEngineView* chart = webViewOf(control(*window, "精易Web浏览器2"));
            return chart != nullptr && chart->url().scheme() == "trevolan-page" && !chart->page()->isLoading();
        }));
        // The engine reports the end of a load on a later turn of the event loop.
        QTest::qWait(50);
        return window;
    }

    // The share pages point at a closed loopback port, so the share browser's
    // navigation fails at once.
    std::unique_ptr<MainWindow> makeUnshownWindow(const FakeRadar& radar) { return makeUnshownWindow(radar.origin()); }
    std::unique_ptr<MainWindow> makeUnshownWindow(const Text& radarOrigin,
                                                  std::optional<std::filesystem::path> historyFile = std::nullopt) {
        return makeUnshownWindow(radarOrigin, inFile(historyFile.value_or(m_runDirectory / "history.sqlite3")));
    }
    std::unique_ptr<MainWindow> makeUnshownWindow(const Text& radarOrigin, history::ChosenHistory chosen) {
        analysis::AnalysisContext context;
        context.settings = {.radarApiOrigin = radarOrigin,
                            .shortLinkHost = "short.invalid",
                            .sharePageHost = "share.invalid",
                            .sharePageOrigin = shareOrigin()};
        context.hooks.timeoutSeconds = 10;
        auto window = std::make_unique<MainWindow>(
            MainWindowSetup{.browserFolders = foldersIn(m_runDirectory.path()),
                            .context = std::move(context),
                            .browserComponent = component,
                            .openAddress = [this](const Text& address) { m_opened.push_back(address); },
                            .history = std::move(chosen)});
        return window;
    }

    Text shareOrigin() const { return "http://127.0.0.1:" + std::to_string(m_closed.port()); }

    static QStringList rowOf(const QAbstractItemModel* model, int row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            cells << model->data(model->index(row, column)).toString();
        }
        return cells;
    }

    TempDir m_runDirectory;
    ClosedPort m_closed;
    std::vector<Text> m_opened;
};

TEST_F(MainWindowAnalysisTest, AnalysisFillsLabelsGridTotalsAndBothBrowsers) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    FakeRadar radar;
    const auto window = makeWindow(radar);
    QWebEngineView* share = webViewOf(control(*window, "精易Web浏览器1"));
    QWebEngineView* chart = webViewOf(control(*window, "精易Web浏览器2"));
    ASSERT_NE(share, nullptr);
    ASSERT_NE(chart, nullptr);
    bool chartLoaded = false;
    QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool ok) { chartLoaded = ok; });

    control<QLineEdit>(*window, "编辑框1")->setText(q("　7301 "));
    control<QPushButton>(*window, "按钮1")->click();

    const struct {
        const char* name;
        const char* text;
    } labels[] = {
        {"透明标签3", "标题：<b>春节</b> vlog"},
        {"透明标签4", "作者：小明"},
        {"透明标签5", "发布时间：1700000000"},
        {"透明标签6", "视频分类：生活"},
        {"透明标签7", "音乐作者：某人"},
        {"透明标签8", "音乐名称：原声"},
        {"透明标签9", "总播放:10007  总点赞:251  总评论:10  总关注:3  总下载:1  总分享:19"},
    };
    for (const auto& label : labels) {
        EXPECT_EQ(control<QLabel>(*window, label.name)->text(), q(label.text)) << label.name;
    }
    const QAbstractItemModel* grid = control<QTableView>(*window, "高级表格1")->model();
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(rowOf(grid, 0),
              (QStringList{"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5", "0.07", "0.03", "0", "0.12"}));
    EXPECT_EQ(rowOf(grid, 1).first(), "2024-02-11");
    EXPECT_EQ(control<QTableView>(*window, "高级表格1")->columnWidth(0), 120);

    // The share browser went to the video's share page with the phone's agent,
    // keeping its storage below the run directory.
    EXPECT_EQ(share->page()->requestedUrl().toString().toStdString(), shareOrigin() + "/share/video/7301");
    EXPECT_EQ(share->page()->profile()->httpUserAgent(), q(MainWindow::kMobileUserAgent));
    EXPECT_TRUE(share->page()->profile()->persistentStoragePath().startsWith(
        QString::fromStdString((m_runDirectory / "缓存").string())));
    EXPECT_NE(chart->page()->profile()->httpUserAgent(), q(MainWindow::kMobileUserAgent));

    // The chart page loads and draws: ECharts made its canvas at the browser's size.
    // It comes from memory through the component's own scheme, not as a data address.
    ASSERT_TRUE(test::waitInEventLoop([&] { return chartLoaded; }));
    EXPECT_EQ(chart->url().scheme(), "trevolan-page");
    EXPECT_EQ(test::runScript(chart, "document.getElementsByTagName('canvas').length > 0").toBool(), true);
    EXPECT_EQ(test::runScript(chart, "document.getElementsByTagName('canvas')[0].style.width").toString(), "1311px");

    EXPECT_EQ(test::runScript(chart, "option.xAxis.data.length").toInt(), 2);

    // A second analysis starts again from the header row, and its chart page
    // replaces the first one although every chart page has the same address.
    chartLoaded = false;
    control<QLineEdit>(*window, "编辑框1")->setText(q("404"));
    control<QPushButton>(*window, "按钮1")->click();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(radar.requestCount(), 4U);
    ASSERT_TRUE(test::waitInEventLoop([&] { return chartLoaded; }));
    EXPECT_EQ(test::runScript(chart, "option.xAxis.data.length").toInt(), 0);
}

// What an analysis put in the window: the labels, the grid, and the chart as
// its page drew it (its option and its canvas, once a shown canvas has
// painted; the hidden chart that readies the browser is not one).
QStringList analysisShown(MainWindow& window) {
    QStringList shown;
    for (const char* name :
         {"透明标签3", "透明标签4", "透明标签5", "透明标签6", "透明标签7", "透明标签8", "透明标签9"}) {
        shown << control<QLabel>(window, name)->text();
    }
    const QAbstractItemModel* grid = control<QTableView>(window, "高级表格1")->model();
    for (int row = 0; row < grid->rowCount(); ++row) {
        for (int column = 0; column < grid->columnCount(); ++column) {
            shown << grid->data(grid->index(row, column)).toString();
        }
    }
    QWebEngineView* chart = webViewOf(control(window, "精易Web浏览器2"));
    if (chart == nullptr) {
        return shown << "no chart browser";
    }
    const QString drawn = QStringLiteral(
        "(function(){var c=document.getElementsByTagName('canvas')[0];"
        "if(typeof option!=='object'||!c||getComputedStyle(c).visibility!=='visible')return '';"
        "var d=c.getContext('2d').getImageData(0,0,c.width,c.height).data,painted=false;"
        "for(var i=3;i<d.length;i+=64){if(d[i]){painted=true;break;}}"
        "return painted?JSON.stringify(option)+' '+c.style.width+'x'+c.style.height+' '+"
        "getComputedStyle(c).visibility:'';})()");
    QString chartText;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            chartText = test::runScript(chart, drawn).toString();
            return !chartText.isEmpty();
        },
        kPageTimeoutMs));
    return shown << chartText;
}

// An analysis asked for before the browsers exist (here before the window's
// first paint) has them made, waits for them and runs as any other: the same
// labels, grid and chart as one asked for once they are there.
TEST_F(MainWindowAnalysisTest, AnAnalysisBeforeTheBrowsersExistWaitsForThem) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    FakeRadar radar;
    QStringList early;
    {
        const auto window = makeUnshownWindow(radar);
        window->show();
        EXPECT_EQ(webViewOf(control(*window, "精易Web浏览器2")), nullptr) << "the browsers were made at once";
        EXPECT_EQ(control(*window, "精易Web浏览器2")->geometry(), QRect(6, 568, 1311, 304));
        control<QLineEdit>(*window, "编辑框1")->setText("7301");
        control<QPushButton>(*window, "按钮1")->click();
        ASSERT_NE(webViewOf(control(*window, "精易Web浏览器1")), nullptr);
        early = analysisShown(*window);
    }
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("7301");
    control<QPushButton>(*window, "按钮1")->click();
    const QStringList late = analysisShown(*window);

    EXPECT_EQ(early, late);
    ASSERT_FALSE(late.isEmpty());
    EXPECT_TRUE(late.back().contains(QStringLiteral("\"2024-02-10\",\"2024-02-11\""))) << late.back().toStdString();
    EXPECT_TRUE(late.back().endsWith(QStringLiteral(" 1311pxx304px visible"))) << late.back().toStdString();
    EXPECT_EQ(radar.requestCount(), 4U);
}

// Once made, the chart browser has run the chart library on a chart of its
// own, drawn out of sight, and the share browser has an empty page: both areas
// still look blank, and nothing was asked of any server.
TEST_F(MainWindowAnalysisTest, TheChartBrowserIsReadiedWithAChartOutOfSight) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    FakeRadar radar;
    const auto window = makeWindow(radar);
    QWidget* area = control(*window, "精易Web浏览器2");
    EXPECT_EQ(test::runScript(webViewOf(area),
                              "(function(){var c=document.getElementsByTagName('canvas')[0];if(!c)return 'no canvas';"
                              "var d=c.getContext('2d').getImageData(0,0,c.width,c.height).data,p=false;"
                              "for(var i=3;i<d.length;i+=4){if(d[i]){p=true;break;}}"
                              "return typeof echarts+' '+getComputedStyle(c).visibility+' '+(p?'drawn':'empty');})()")
                  .toString(),
              "object hidden drawn");
    const QImage look = area->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) {
            colours.insert(look.pixel(x, y));
        }
    }
    EXPECT_EQ(colours, std::set<QRgb>{QColor(Qt::white).rgb()});
    QWebEngineView* share = webViewOf(control(*window, "精易Web浏览器1"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(radar.requestCount(), 0U);
}

TEST_F(MainWindowAnalysisTest, OpenShowsTheLastAnalysedSharePage) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    auto* open = control<QPushButton>(*window, "按钮2");
    open->click();
    EXPECT_EQ(m_opened, std::vector<Text>{""});  // nothing analysed yet: an empty name opens nothing

    control<QLineEdit>(*window, "编辑框1")->setText("42");
    control<QPushButton>(*window, "按钮1")->click();
    control<QLineEdit>(*window, "编辑框1")->setText("43");
    open->click();
    EXPECT_EQ(m_opened, (std::vector<Text>{"", shareOrigin() + "/share/video/42"}));
}

// A real click of the pointer on "打开" made while the analysis waits for the
// radar is handled after the analysis, so it opens the new share page; the
// window kept painting meanwhile.
TEST_F(MainWindowAnalysisTest, ClicksDuringAnAnalysisWaitUntilItEnds) {
    FakeRadar radar(std::chrono::milliseconds(1500));
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    auto* open = control<QPushButton>(*window, "按钮2");
    const QPoint target = open->mapToGlobal(open->rect().center());

    bool analysing = false;
    std::vector<Text> openedDuringAnalysis;
    QObject::connect(open, &QPushButton::clicked, window.get(), [&] {
        if (analysing) {
            openedDuringAnalysis.push_back("clicked");
        }
    });
    int clicksSent = -1;
    QTimer::singleShot(100, window.get(), [&] {
        clicksSent = trevolan::test::runProcess(
            {"xdotool", "mousemove", std::to_string(target.x()), std::to_string(target.y()), "click", "1"});
    });
    analysing = true;
    control<QPushButton>(*window, "按钮1")->click();
    analysing = false;

    EXPECT_EQ(clicksSent, 0) << "the timer did not run during the analysis, or xdotool failed";
    EXPECT_TRUE(openedDuringAnalysis.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_opened.empty(); }, 10000));
    EXPECT_EQ(m_opened, std::vector<Text>{shareOrigin() + "/share/video/42"});
}

// Esc during an analysis against a server that never answers: the analysis
// ends at once instead of after the time-out, and nothing of it is shown.
TEST_F(MainWindowAnalysisTest, EscapeCancelsTheAnalysisUnderWay) {
    RawServer silent([](RawServer& server, int, const std::string&) { server.waitForStop(); });
    analysis::AnalysisContext context;
    const Text origin = "http://127.0.0.1:" + std::to_string(silent.port());
    context.settings = {.radarApiOrigin = origin,
                        .shortLinkHost = "short.invalid",
                        .sharePageHost = "share.invalid",
                        .sharePageOrigin = shareOrigin()};
    context.hooks.timeoutSeconds = 15;
    MainWindow window({.browserFolders = foldersIn(m_runDirectory.path()), .context = std::move(context)});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    control<QLineEdit>(window, "编辑框1")->setText("42");
    auto* title = control<QLabel>(window, "透明标签3");
    const QPoint inside = title->mapToGlobal(title->rect().center());

    int keySent = -1;
    QTimer::singleShot(300, &window, [&] {
        keySent = trevolan::test::runProcess(
            {"xdotool", "mousemove", std::to_string(inside.x()), std::to_string(inside.y()), "key", "Escape"});
    });
    const auto start = std::chrono::steady_clock::now();
    control<QPushButton>(window, "按钮1")->click();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(keySent, 0) << "the timer did not run during the analysis, or xdotool failed";
    EXPECT_LT(elapsed, std::chrono::seconds(5));  // not the 15 s time-out
    EXPECT_EQ(title->text(), q("标题："));
    EXPECT_EQ(window.shownFigures().days.size(), 0U);
    EXPECT_EQ(silent.requests().size(), 1U);  // the info query only; no trend query
}

// Esc during the second analysis: the window shows what an analysis that
// found nothing shows, and says it was cancelled; nothing of the first video
// stays beside the empty grid, and "打开" does not open it.
TEST_F(MainWindowAnalysisTest, ACancelledAnalysisLeavesNothingOfTheVideoBefore) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    QWebEngineView* share = webViewOf(control(*window, "精易Web浏览器1"));
    QWebEngineView* chart = webViewOf(control(*window, "精易Web浏览器2"));
    ASSERT_NE(chart, nullptr);
    bool chartLoaded = false;
    QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool ok) { chartLoaded = ok; });
    control<QLineEdit>(*window, "编辑框1")->setText("7301");
    control<QPushButton>(*window, "按钮1")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartLoaded; }, kPageTimeoutMs));
    ASSERT_EQ(test::runScript(chart, "option.xAxis.data.length").toInt(), 2);

    chartLoaded = false;
    control<QLineEdit>(*window, "编辑框1")->setText("999");
    auto* title = control<QLabel>(*window, "透明标签3");
    const QPoint inside = title->mapToGlobal(title->rect().center());
    int keySent = -1;
    QTimer::singleShot(500, window.get(), [&] {
        keySent = trevolan::test::runProcess(
            {"xdotool", "mousemove", std::to_string(inside.x()), std::to_string(inside.y()), "key", "Escape"});
    });
    control<QPushButton>(*window, "按钮1")->click();
    ASSERT_EQ(keySent, 0) << "the timer did not run during the analysis, or xdotool failed";

    for (const char* name : {"透明标签3", "透明标签4", "透明标签5", "透明标签6", "透明标签7", "透明标签8"}) {
        const QString text = control<QLabel>(*window, name)->text();
        EXPECT_TRUE(text.endsWith(q("："))) << name << ": " << text.toStdString();
    }
    EXPECT_EQ(control<QLabel>(*window, "透明标签9")->text(),
              q("总播放:0  总点赞:0  总评论:0  总关注:0  总下载:0  总分享:0"));
    EXPECT_EQ(window->shownFigures().days.size(), 0U);
    auto* reason = control<QTableView>(*window, "高级表格1")->findChild<QLabel*>(QStringLiteral("failureReason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), q("分析已取消"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartLoaded; }, kPageTimeoutMs));
    EXPECT_EQ(test::runScript(chart, "option.xAxis.data.length").toInt(), 0);
    EXPECT_EQ(share->page()->requestedUrl().toString(), "about:blank");
    control<QPushButton>(*window, "按钮2")->click();
    EXPECT_EQ(m_opened, std::vector<Text>{""});
}

// A drop on the address box while an analysis runs is refused: it cannot
// wait like a click, since its data goes with the drag. The same drop after
// the analysis is taken, so the test's drop is a real one.
TEST_F(MainWindowAnalysisTest, ADropDuringAnAnalysisIsRefused) {
    FakeRadar radar(std::chrono::milliseconds(800));
    const auto window = makeWindow(radar);
    auto* address = control<QLineEdit>(*window, "编辑框1");
    address->setText("42");
    const QPoint at = address->mapTo(window.get(), address->rect().center());
    const auto drop = [&] {
        QMimeData data;
        data.setText(QStringLiteral("7301"));
        QWindow* handle = window->windowHandle();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &dropped);
        return dropped.isAccepted();
    };
    std::optional<bool> acceptedDuring;
    QTimer::singleShot(200, window.get(), [&] { acceptedDuring = drop(); });
    control<QPushButton>(*window, "按钮1")->click();
    ASSERT_TRUE(acceptedDuring.has_value()) << "the timer did not run during the analysis";
    EXPECT_FALSE(*acceptedDuring);
    QCoreApplication::processEvents();
    EXPECT_EQ(address->text(), "42");

    EXPECT_TRUE(drop());
    EXPECT_TRUE(address->text().contains("7301")) << address->text().toStdString();
}

// The window closed while work is under way: the program ends without
// waiting for it. An analysis against a server that never answers is
// cancelled, and the program ends within 5 s, well before the request's own
// 30 s time-out would have ended it (the second the program takes on a quiet
// machine is for the benchmarks to keep). The store's thread inside
// a connect to a team's server that never answers (for up to an hour) is left
// to it after the second a job under way is given (endAfterWindow): the
// program ends within 10 s, room enough for that second and the window's
// going (a second here) on a loaded machine, and nothing near the hour.
TEST(ProgramExitTest, ClosingTheWindowDuringWorkEndsTheProgramWithoutWaitingForIt) {
    const struct {
        const char* mode;
        std::chrono::seconds within;
    } cases[] = {
        {"analysis", std::chrono::seconds(5)},
        {"store", std::chrono::seconds(10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir work;
        const auto output = work / "closed-at";
        const auto start = std::chrono::steady_clock::now();
        const int status =
            trevolan::test::runProcess({CLOSE_DURING_WORK, c.mode}, {.stdoutTo = output, .stderrTo = work / "log"});
        const auto ended = std::chrono::steady_clock::now();
        ASSERT_EQ(status, 0) << trevolan::test::readFile(work / "log");
        const std::string closedAt = trevolan::test::readFile(output);
        ASSERT_FALSE(closedAt.empty()) << "the window was not closed during the work";
        const std::chrono::steady_clock::time_point closed{std::chrono::nanoseconds(std::stoll(closedAt))};
        EXPECT_GT(closed, start);
        EXPECT_LT(ended - closed, c.within);
    }
}

// --- Feedback while and after an analysis -----------------------------------

TEST_F(MainWindowAnalysisTest, AnEmptyAnalysisSaysWhyInTheGridAndTheNextOneClearsIt) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    auto* address = control<QLineEdit>(*window, "编辑框1");
    auto* table = control<QTableView>(*window, "高级表格1");
    auto* reason = table->findChild<QLabel*>(QStringLiteral("failureReason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isVisible());

    address->setText("404");
    control<QPushButton>(*window, "按钮1")->click();
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_TRUE(reason->isVisible());
    EXPECT_TRUE(reason->text().startsWith(q("数据接口没有这个视频的数据"))) << reason->text().toStdString();
    EXPECT_EQ(reason->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    // One line, in the middle of the grid.
    const QRect shown(reason->mapTo(table, QPoint(0, 0)), reason->size());
    EXPECT_TRUE(shown.contains(table->rect().center()));
    // The totals text stays as it always is.
    EXPECT_EQ(control<QLabel>(*window, "透明标签9")->text(),
              q("总播放:0  总点赞:0  总评论:0  总关注:0  总下载:0  总分享:0"));

    // Enter in the address box analyses as "分析" does; figures clear the line.
    address->setText("42");
    address->setFocus();
    QTest::keyClick(address, Qt::Key_Return);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_FALSE(reason->isVisible());
    EXPECT_EQ(radar.requestCount(), 4U);
}

TEST_F(MainWindowAnalysisTest, TheWindowLooksBusyWhileAnAnalysisRuns) {
    FakeRadar radar(std::chrono::milliseconds(600));
    const auto window = makeWindow(radar);
    auto* analyse = control<QPushButton>(*window, "按钮1");
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    std::optional<Qt::CursorShape> cursorDuring;
    bool pressedDuring = false;
    QTimer::singleShot(300, window.get(), [&] {
        if (const QCursor* cursor = QApplication::overrideCursor()) {
            cursorDuring = cursor->shape();
        }
        pressedDuring = analyse->isDown();
    });
    analyse->click();
    EXPECT_EQ(cursorDuring, Qt::WaitCursor);
    EXPECT_TRUE(pressedDuring);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(analyse->isDown());
}

// --- Taking the numbers away -------------------------------------------------

using test::chooseInFileDialog;
using test::whenModal;

QAction* actionNamed(QWidget* widget, const char* name) {
    for (QAction* action : widget->actions()) {
        if (action->objectName() == QLatin1String(name)) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(MainWindowAnalysisTest, CopyPutsCellsWithTheirHeadersOnTheClipboardAsColumns) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    control<QPushButton>(*window, "按钮1")->click();
    auto* table = control<QTableView>(*window, "高级表格1");
    EXPECT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList menu;
    for (const QAction* action : table->actions()) {
        menu << action->text();
    }
    EXPECT_EQ(menu, (QStringList{q("复制"), q("复制全部"), q("导出 CSV…"), q("导出 Excel…")}));

    const auto readClipboard = [this] {
        trevolan::test::writeFile(m_runDirectory / "clipboard.txt", QGuiApplication::clipboard()->text().toStdString());
        return trevolan::test::readCsvWithPython(m_runDirectory / "clipboard.txt", '\t');
    };
    using Records = std::vector<std::vector<std::string>>;

    // Ctrl+C copies the selected block, the header cells of its columns first.
    const QAbstractItemModel* model = table->model();
    table->selectionModel()->select(QItemSelection(model->index(0, 1), model->index(1, 2)),
                                    QItemSelectionModel::ClearAndSelect);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    auto copied = readClipboard();
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->records, (Records{{"播放", "点赞"}, {"10000", "250"}, {"7", "1"}}));

    actionNamed(table, "copyAll")->trigger();
    copied = readClipboard();
    ASSERT_TRUE(copied.has_value());
    ASSERT_EQ(copied->records.size(), 3U);
    EXPECT_EQ(copied->records[0].size(), 12U);
    EXPECT_EQ(copied->records[0][11], "分享率");
    EXPECT_EQ(copied->records[2][0], "2024-02-11");
}

TEST_F(MainWindowAnalysisTest, ExportExcelWritesTheGridAsAWorkbook) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    control<QPushButton>(*window, "按钮1")->click();
    QAction* exportXlsx = actionNamed(control(*window, "高级表格1"), "exportXlsx");
    ASSERT_NE(exportXlsx, nullptr);
    EXPECT_EQ(exportXlsx->text(), QString::fromUtf8("导出 Excel…"));

    const auto target = m_runDirectory / "导出.xlsx";
    chooseInFileDialog(window.get(), QString::fromStdString(target.string()));
    exportXlsx->trigger();
    const auto sheets = trevolan::test::readXlsxWithPython(target);
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->size(), 1U);
    const auto& cells = sheets->front().cells;
    EXPECT_EQ(sheets->front().frozenRows, 1);
    for (const char* reference : {"A2", "B2", "C2", "D2", "J2", "C4", "D4"}) {
        ASSERT_TRUE(cells.contains(reference)) << reference;
    }
    // The video's id and title, as text whatever markup the title holds.
    EXPECT_EQ(cells.at("A2"), (trevolan::test::XlsxCell{"string", "42", ""}));
    EXPECT_EQ(cells.at("B2"), (trevolan::test::XlsxCell{"string", kLabels.title, ""}));
    EXPECT_EQ(cells.at("C2"), (trevolan::test::XlsxCell{"string", "2024-02-10", ""}));
    EXPECT_EQ(cells.at("D2"), (trevolan::test::XlsxCell{"number", "10000", "0"}));
    EXPECT_EQ(cells.at("J2").format, "0.000%");
    EXPECT_EQ(cells.at("C4").value, "合计");
    EXPECT_EQ(cells.at("D4"), (trevolan::test::XlsxCell{"number", "10007", "0"}));
}

TEST_F(MainWindowAnalysisTest, ExportCsvWritesTheGridAndTotalsOrSaysWhyItCannot) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    control<QPushButton>(*window, "按钮1")->click();
    QAction* exportCsv = actionNamed(control(*window, "高级表格1"), "exportCsv");
    ASSERT_NE(exportCsv, nullptr);

    const auto target = m_runDirectory / "导出.csv";
    chooseInFileDialog(window.get(), QString::fromStdString(target.string()));
    exportCsv->trigger();
    const auto csv = trevolan::test::readCsvWithPython(target);
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    ASSERT_EQ(csv->records.size(), 4U);
    EXPECT_EQ(csv->records[0][0], "时间");
    EXPECT_EQ(csv->records[1], (std::vector<std::string>{"2024-02-10", "10000", "250", "7", "3", "0", "12", "2.5",
                                                         "0.07", "0.03", "0", "0.12"}));
    EXPECT_EQ(csv->records[3],
              (std::vector<std::string>{"合计", "10007", "251", "10", "3", "1", "19", "", "", "", "", ""}));

    // A folder that does not exist: a message box, no file.
    const auto unwritable = m_runDirectory / "missing" / "导出.csv";
    QString message;
    QString title;
    chooseInFileDialog(window.get(), QString::fromStdString(unwritable.string()));
    whenModal<QMessageBox>(window.get(), [&](QMessageBox* box) {
        title = box->windowTitle();
        message = box->text();
        box->accept();
    });
    exportCsv->trigger();
    EXPECT_EQ(title, q("信息："));
    EXPECT_TRUE(message.contains(QString::fromStdString(unwritable.string()))) << message.toStdString();
    EXPECT_FALSE(std::filesystem::exists(unwritable));
}

// The export dialogs suggest the video's title, made safe as a file name,
// and today's date, in the documents folder, or in the home folder where
// there is none (the dialog would show the missing folder's name in its
// name box).
TEST_F(MainWindowAnalysisTest, ExportsSuggestTheTitleAndTheDayInTheDocumentsOrHomeFolder) {
    FakeRadarApi radar({{"51", {.labels = {.title = "../春节/回家"}, .days = kTwoDays}},
                        {"52", {.labels = {.title = ".隐藏的 <b>视频</b>"}, .days = kTwoDays}},
                        {"53", {.labels = {}, .days = kTwoDays}}});
    const auto window = makeWindow(radar.origin());
    const QByteArray oldHome = qgetenv("HOME");
    TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    const struct {
        const char* id;
        bool documentsFolder;
        const char* action;
        const char* name;  // before the date
        const char* suffix;
    } cases[] = {
        {"51", true, "exportCsv", "_春节_回家-", ".csv"},
        {"52", false, "exportXlsx", "隐藏的 _b_视频__b_-", ".xlsx"},
        {"53", true, "exportXlsx", "53-", ".xlsx"},
        {"53", false, "exportCsv", "53-", ".csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.action);
        const std::filesystem::path documents = home / "Documents";
        if (c.documentsFolder) {
            std::filesystem::create_directory(documents);
        } else {
            std::filesystem::remove(documents);
        }
        control<QLineEdit>(*window, "编辑框1")->setText(c.id);
        control<QPushButton>(*window, "按钮1")->click();
        const auto today = [] { return QDate::currentDate().toString(q("yyyy-MM-dd")); };
        const QString before = today();
        QString suggested;
        QString folder;
        test::whenModal<QFileDialog>(window.get(), [&](QFileDialog* dialog) {
            suggested = dialog->findChild<QLineEdit*>(q("fileNameEdit"))->text();
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        actionNamed(control(*window, "高级表格1"), c.action)->trigger();
        const QString after = today();
        EXPECT_TRUE(suggested == q(c.name) + before + q(c.suffix) || suggested == q(c.name) + after + q(c.suffix))
            << suggested.toStdString();
        EXPECT_EQ(folder, QString::fromStdString((c.documentsFolder ? documents : home.path()).string()));
    }
    qputenv("HOME", oldHome);
}

// Totals past 2^31 show their true sum, in the totals text and in the CSV
// totals row.
// The publish time stays as the API gives it; a Unix time reads as a local
// date and time in the label's tooltip, and another value has none.
TEST_F(MainWindowAnalysisTest, APublishTimeInSecondsHasItsLocalTimeAsTooltip) {
    const QByteArray oldZone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ::tzset();
    FakeRadar radar;
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("7301");
    control<QPushButton>(*window, "按钮1")->click();
    auto* published = control<QLabel>(*window, "透明标签5");
    EXPECT_EQ(published->text(), q("发布时间：1700000000"));
    EXPECT_EQ(published->toolTip(), "2023-11-14 22:13:20");
    qputenv("TZ", oldZone);
    ::tzset();
}

TEST_F(MainWindowAnalysisTest, TotalsPast32BitsShowTheTrueSum) {
    FakeRadar radar;
    const auto window = makeWindow(radar);
    control<QLineEdit>(*window, "编辑框1")->setText("2147");
    control<QPushButton>(*window, "按钮1")->click();
    EXPECT_EQ(control<QLabel>(*window, "透明标签9")->text(),
              q("总播放:2147493654  总点赞:2147483903  总评论:11  总关注:4  总下载:2  总分享:20"));

    const auto target = m_runDirectory / "totals.csv";
    chooseInFileDialog(window.get(), QString::fromStdString(target.string()));
    actionNamed(control(*window, "高级表格1"), "exportCsv")->trigger();
    const auto csv = trevolan::test::readCsvWithPython(target);
    ASSERT_TRUE(csv.has_value());
    ASSERT_EQ(csv->records.size(), 6U);
    EXPECT_EQ(csv->records[5],
              (std::vector<std::string>{"合计", "2147493654", "2147483903", "11", "4", "2", "20", "", "", "", "", ""}));
}

TEST_F(MainWindowAnalysisTest, ChartRightClickOffersSaveImageWhichWritesAPng) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    FakeRadar radar;
    const auto window = makeWindow(radar);
    QWidget* chartArea = control(*window, "精易Web浏览器2");
    QWebEngineView* chart = webViewOf(chartArea);
    ASSERT_NE(chart, nullptr);
    bool chartLoaded = false;
    QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool ok) { chartLoaded = ok; });
    control<QLineEdit>(*window, "编辑框1")->setText("42");
    control<QPushButton>(*window, "按钮1")->click();
    ASSERT_TRUE(test::waitInEventLoop([&] { return chartLoaded; }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return test::runScript(chart, "document.getElementsByTagName('canvas').length > 0").toBool(); },
        kPageTimeoutMs));
    QTest::qWait(500);  // the bars grow in an animation

    const auto png = m_runDirectory / "chart.png";
    chooseInFileDialog(window.get(), QString::fromStdString(png.string()));
    actionNamed(chartArea, "saveChartImage")->trigger();
    ASSERT_TRUE(std::filesystem::exists(png));
    const QImage image(QString::fromStdString(png.string()));
    EXPECT_EQ(image.size(), QSize(1311, 304));
    EXPECT_GT(trevolan::test::distinctColours(png), 10) << "the saved chart is blank";

    // A real right-click on the page brings up the window's menu, not the
    // engine's. The menu runs an event loop of its own: a timer reads and closes it.
    QStringList items;
    bool menuSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions()) {
                items << action->text();
            }
            menuSeen = true;
            poll.stop();
            menu->close();
        }
    });
    poll.start(50);
    const QPoint target = chartArea->mapToGlobal(chartArea->rect().center());
    ASSERT_EQ(trevolan::test::runProcess(
                  {"xdotool", "mousemove", std::to_string(target.x()), std::to_string(target.y()), "click", "3"}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuSeen; }, 10000));
    EXPECT_EQ(items, QStringList{q("保存图片…")});
}

// --- The history ------------------------------------------------------------

// The window's analyses against the dated fake API, which answers each "day"
// with that day's window of dates; the history is a file in the run directory.
class MainWindowHistoryTest : public MainWindowAnalysisTest {
protected:
    // Analyses the address with the period box's item at `periodIndex`, and
    // waits for the store's answers (the figures recorded), which the grey
    // line and the history window show.
    void analyse(MainWindow& window, int periodIndex, const char* address = "7301") {
        control<QComboBox>(window, "组合框1")->setCurrentIndex(periodIndex);
        control<QLineEdit>(window, "编辑框1")->setText(address);
        control<QPushButton>(window, "按钮1")->click();
        EXPECT_TRUE(answered(window));
    }

    static bool answered(const MainWindow& window) {
        return test::waitInEventLoop([&] { return !window.waitingForStore(); });
    }

    // The grid's dates, in row order.
    static QStringList datesOf(MainWindow& window) {
        const QAbstractItemModel* model = control<QTableView>(window, "高级表格1")->model();
        QStringList dates;
        for (int row = 0; row < model->rowCount(); ++row) {
            dates << model->data(model->index(row, 0)).toString();
        }
        return dates;
    }

    static QStringList datesOf(const std::vector<analysis::Day>& days) {
        QStringList dates;
        for (const analysis::Day& day : days) {
            dates << QString::fromStdString(day.date);
        }
        return dates;
    }

    static QLabel* greyLine(MainWindow& window) {
        return control<QTableView>(window, "高级表格1")->findChild<QLabel*>(QStringLiteral("failureReason"));
    }

    // Whether the grey line covers none of the grid's rows: with the grid
    // scrolled to its end, the last row shows whole and the line stands
    // below it, outside the rows' area (all in the grid's coordinates).
    static bool underTheRows(MainWindow& window) {
        auto* table = control<QTableView>(window, "高级表格1");
        table->scrollToBottom();
        return QTest::qWaitFor(
            [&] {
                const QRect rows = table->viewport()->geometry();
                const QRect last = table->visualRect(table->model()->index(table->model()->rowCount() - 1, 0))
                                       .translated(rows.topLeft());
                const QRect line(greyLine(window)->mapTo(table, QPoint(0, 0)), greyLine(window)->size());
                return rows.contains(last) && line.top() > last.bottom() && !line.intersects(rows);
            },
            2000);
    }

    std::optional<history::test::DatedRadar> m_radar{std::in_place};
};

// "历史" stands in the top row's free space; Ctrl+H opens the history window
// on the videos analysed so far, and a double-click there analyses the video
// over every stored day in the main window.
TEST_F(MainWindowHistoryTest, CtrlHOpensTheHistoryWhoseDoubleClickAnalysesAllRecords) {
    const auto window = makeWindow(m_radar->origin());
    auto* historyButton = control<QPushButton>(*window, "按钮3");
    EXPECT_EQ(historyButton->text(), q("历史"));
    EXPECT_EQ(historyButton->geometry(), QRect(692, 8, 74, 24));
    for (const char* other : {"编辑框1", "组合框1", "按钮1", "按钮2", "分组框1", "精易Web浏览器1"}) {
        EXPECT_FALSE(historyButton->geometry().intersects(control(*window, other)->geometry())) << other;
    }

    m_radar->setToday(30);
    analyse(*window, 3);  // 30天 of 7301
    control<QComboBox>(*window, "组合框1")->setCurrentIndex(2);
    control<QLineEdit>(*window, "编辑框1")->setText("8888");

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
    // HistoryWindow has no meta-object of its own: found by its name.
    auto* history = window->findChild<QWidget*>(QStringLiteral("HistoryWindow"));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    auto* table = history->findChild<QTableView*>(QStringLiteral("historyTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(answered(*window));
    ASSERT_EQ(table->model()->rowCount(), 1);

    m_radar->setToday(40);
    const QRect row = table->visualRect(table->model()->index(0, 0));
    // As the display delivers a double click: press, release, double-click, release.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(control<QLineEdit>(*window, "编辑框1")->text(), "7301");
    EXPECT_EQ(control<QComboBox>(*window, "组合框1")->currentText(), q("全部"));
    // The days of both answers: day 0 to 39.
    EXPECT_EQ(datesOf(*window).size(), 40);
    // Ctrl+H again raises the same window.
    QTest::keyClick(window.get(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("HistoryWindow")).size(), 1);
}

// "全部" after two analyses on different days shows their union: every
// stored day in date order, in the grid, the totals and the chart.
TEST_F(MainWindowHistoryTest, AllRecordsAfterTwoAnalysesShowsTheUnion) {
    ASSERT_NE(component(), nullptr) << "node.so was not loaded";
    const auto window = makeWindow(m_radar->origin());
    QWebEngineView* chart = webViewOf(control(*window, "精易Web浏览器2"));
    ASSERT_NE(chart, nullptr);
    bool chartLoaded = false;
    QObject::connect(chart, &QWebEngineView::loadFinished, chart, [&](bool ok) { chartLoaded = ok; });

    m_radar->setToday(30);
    analyse(*window, 3);  // 30天
    EXPECT_EQ(datesOf(*window), datesOf(history::test::DatedRadar::daysOf(30, 30)));

    m_radar->setToday(50);
    chartLoaded = false;
    analyse(*window, 4);  // 全部
    const QStringList dates = datesOf(*window);
    ASSERT_EQ(dates.size(), 50);
    EXPECT_EQ(dates.front(), "2024-01-01");
    EXPECT_EQ(dates.back(), "2024-02-19");
    QStringList sorted = dates;
    sorted.sort();
    EXPECT_EQ(dates, sorted);
    EXPECT_FALSE(greyLine(*window)->isVisible());
    // The totals of the union: the first 20 days as fetched on day 30, the
    // last 30 as fetched on day 50.
    analysis::VideoFigures sums;
    for (int day = 0; day < 50; ++day) {
        analysis::appendDay(sums, analysis::makeDay(history::test::dateAfterNewYear(day),
                                                    history::test::DatedRadar::countsOf(day, day < 20 ? 30 : 50)));
    }
    EXPECT_EQ(control<QLabel>(*window, "透明标签9")->text().toStdString(), analysis::totalsText(sums.totals));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chartLoaded; }, kPageTimeoutMs));
    EXPECT_EQ(test::runScript(chart, "option.xAxis.data.length").toInt(), 50);
}

// With the API stopped, "全部" shows the stored days and the grey line
// under them says they are stored figures and when they were fetched; another
// period shows nothing and says how many days "全部" would show.
TEST_F(MainWindowHistoryTest, WithTheApiStoppedAllRecordsShowsTheStoredDays) {
    const auto window = makeWindow(m_radar->origin());
    m_radar->setToday(30);
    analyse(*window, 3);
    ASSERT_EQ(datesOf(*window).size(), 30);
    m_radar.reset();  // the API's port now refuses connections

    analyse(*window, 4);
    EXPECT_EQ(datesOf(*window), datesOf(history::test::DatedRadar::daysOf(30, 30)));
    EXPECT_EQ(control<QLabel>(*window, "透明标签3")->text(), q("标题：视频 7301"));
    QLabel* line = greyLine(*window);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(q("无法连接数据接口：连接被拒绝"))) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains(q("；显示的是历史记录里已存的 30 天数据，最后获取于 ")))
        << line->text().toStdString();
    EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    // More rows than the grid shows at once: the line hides none of them.
    EXPECT_TRUE(underTheRows(*window)) << "the line covers the figures";
    // libcurl's own words stay out of the line, which then fits the grid
    // whole; the tooltip has the line and those words after it.
    EXPECT_FALSE(line->text().contains(q("（"))) << line->text().toStdString();
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << line->text().toStdString();
    const QString tip = line->toolTip();
    const QString wholeLine = plainToolTip(line->text());
    EXPECT_TRUE(tip.startsWith(wholeLine.left(wholeLine.size() - 4))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(q("connect"), Qt::CaseInsensitive)) << tip.toStdString();

    analyse(*window, 2);  // 7天
    EXPECT_TRUE(datesOf(*window).isEmpty());
    EXPECT_TRUE(line->text().endsWith(q("；“全部”可显示历史记录里已存的 30 天数据"))) << line->text().toStdString();
    auto* table = control<QTableView>(*window, "高级表格1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QRect(line->mapTo(table, QPoint(0, 0)), line->size()).contains(table->rect().center()); }, 2000))
        << "the line of an empty grid stands in its middle";
}

// The history is opened once the window is on the screen, before any
// analysis (whose chart would otherwise wait for the file to be made): a
// damaged one is set aside and told then, in the grey line, and not again.
TEST_F(MainWindowHistoryTest, TheHistoryIsOpenedWhenTheWindowShowsAndADamagedOneToldThen) {
    const std::filesystem::path file = m_runDirectory / "history.sqlite3";
    trevolan::test::writeFile(file, std::string(4096, 'x'));
    const auto window = makeWindow(m_radar->origin());
    QLabel* line = greyLine(*window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->isVisible(); }, 5000));
    EXPECT_TRUE(line->text().contains(q("已改名为 history.sqlite3.broken-"))) << line->text().toStdString();
    EXPECT_EQ(history::test::sqliteShell(file, "PRAGMA integrity_check"), "ok") << "a new store stands in its place";

    m_radar->setToday(30);
    analyse(*window, 2);
    EXPECT_EQ(datesOf(*window).size(), 7);
    EXPECT_FALSE(line->isVisible()) << line->text().toStdString();
}

// "全部" with the history on a team's server that accepts and never
// answers: the analysis waits for the stored days in its event loop, as for
// the network, and Esc ends that wait as it ends a request: the window says
// the analysis was cancelled, and the store's thread is left to its connect.
TEST_F(MainWindowHistoryTest, EscapeStopsAnAnalysisWaitingForTheStore) {
    history::test::SilentServer team;
    const auto window =
        makeWindow(m_radar->origin(),
                   history::ChosenHistory{.address = history::PostgresAddress{team.address("connect_timeout=3600")},
                                          .defaultFile = false,
                                          .problem = std::nullopt});
    ASSERT_TRUE(team.waitForConnections(1, std::chrono::seconds(30))) << "the history is opened once the window shows";
    auto* title = control<QLabel>(*window, "透明标签3");
    const QPoint inside = title->mapToGlobal(title->rect().center());
    int keySent = -1;
    QTimer::singleShot(500, window.get(), [&] {
        keySent = trevolan::test::runProcess(
            {"xdotool", "mousemove", std::to_string(inside.x()), std::to_string(inside.y()), "key", "Escape"});
    });
    control<QComboBox>(*window, "组合框1")->setCurrentIndex(4);  // 全部
    control<QLineEdit>(*window, "编辑框1")->setText("7301");
    control<QPushButton>(*window, "按钮1")->click();

    EXPECT_EQ(keySent, 0) << "the timer did not run during the wait, or xdotool failed";
    EXPECT_EQ(greyLine(*window)->text(), q("分析已取消"));
    EXPECT_TRUE(datesOf(*window).isEmpty());
    EXPECT_EQ(team.openConnections(), 1) << "the store's connect goes on";
}

// A history that cannot be written: the figures show as usual, and the grey
// line under them says the history was not saved.
TEST_F(MainWindowHistoryTest, AWriteFailureShowsUnderTheFigures) {
    trevolan::test::writeFile(m_runDirectory / "a-file", "x");
    const auto window = makeWindow(m_radar->origin(), m_runDirectory / "a-file" / "history.sqlite3");
    m_radar->setToday(30);
    analyse(*window, 2);
    EXPECT_EQ(datesOf(*window), datesOf(history::test::DatedRadar::daysOf(7, 30)));
    QLabel* line = greyLine(*window);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(q("历史记录未保存：无法建立文件 "))) << line->text().toStdString();
    EXPECT_TRUE(underTheRows(*window)) << "the line covers the figures";
}

// A settings file that names no usable history (here a connection string with
// a password in it): the figures show as usual, the grey line says the
// history was not saved and why, without the password, and nothing falls
// back to the default file.
TEST_F(MainWindowHistoryTest, ARefusedSettingShowsUnderTheFiguresAndWritesNoFile) {
    const std::filesystem::path settings = m_runDirectory / "config" / "settings.conf";
    const std::filesystem::path fallback = m_runDirectory / "history.sqlite3";
    std::filesystem::create_directories(settings.parent_path());
    trevolan::test::writeFile(settings, "history = postgresql://ann:secret@team.example/trevolan\n");
    const auto window = makeWindow(m_radar->origin(), history::chooseHistory(settings, fallback));
    m_radar->setToday(30);
    analyse(*window, 2);
    EXPECT_EQ(datesOf(*window), datesOf(history::test::DatedRadar::daysOf(7, 30)));
    QLabel* line = greyLine(*window);
    EXPECT_TRUE(line->isVisible());
    const std::string text = line->text().toStdString();
    EXPECT_TRUE(line->text().startsWith(q(("历史记录未保存：设置文件 " + settings.string()).c_str()))) << text;
    EXPECT_NE(text.find("含有密码"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(fallback));
}

}  // namespace
}  // namespace trevolan::app
