#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <numeric>
#include <set>
#include <system_error>

#include "analysis/chart_page.h"
#include "analysis/figures_export.h"
#include "analysis/figures_xlsx.h"
#include "analysis/file_names.h"
#include "analysis/grid_cells.h"
#include "analysis/info_labels.h"
#include "analysis/periods.h"
#include "analysis/publish_time.h"
#include "app/blank_browser.h"
#include "app/browser/utf8_qstring.h"
#include "app/browser_component.h"
#include "app/figures_table_model.h"
#include "app/file_saving.h"
#include "app/grid_view.h"
#include "app/held_input.h"
#include "app/history_window.h"
#include "app/store_client.h"
#include "history/alert_delivery.h"
#include "history/history_messages.h"
#include "platform/file_placement.h"

namespace trevolan::app {
namespace {

using analysis::InfoLabel;
using analysis::Text;
using browser::fromUtf8;

// The grid's rows and columns, in pixels; the date column is wider.
constexpr int kGridRowHeight = 24;
constexpr int kGridColumnWidth = 80;
constexpr int kGridDateColumnWidth = 120;

// While a request waits, the window keeps painting and serving its timers,
// and sees Esc and a close; other clicks and keys are held (HeldInput) and
// handled once the analysis is over.
analysis::AnalysisContext withWindowHooks(analysis::AnalysisContext context) {
    if (!context.hooks.whileWaiting) {
        context.hooks.whileWaiting = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    }
    return context;
}

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A transparent label: plain text only, so that text from the web cannot
// turn into markup.
QLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height) {
    auto* made = place(new QLabel(QString::fromUtf8(text), parent), name, left, top, width, height);
    made->setTextFormat(Qt::PlainText);
    return made;
}

}  // namespace

MainWindow::MainWindow(MainWindowSetup setup)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_browserFolders(std::move(setup.browserFolders)),
      m_openAddress(std::move(setup.openAddress)),
      m_browserComponent(std::move(setup.browserComponent)),
      m_alertDelivery(std::move(setup.alertDelivery)),
      m_windowLayoutFile(std::move(setup.windowLayoutFile)),
      m_analysis(withWindowHooks(std::move(setup.context))),
      // The window's history is the default file, the program's own: a
      // damaged one is set aside. The alerts' thread has a connection of its
      // own, so that a webhook that holds its post holds nothing else.
      m_store(history::openChosenHistory(setup.history)),
      m_alerts(history::openChosenHistory(setup.history)),
      m_storeClient(new StoreClient(m_store, this)),
      m_alertClient(new StoreClient(m_alerts, this)) {
    if (!m_openAddress) {
        m_openAddress = [](const Text& address) { QDesktopServices::openUrl(QUrl(fromUtf8(address))); };
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromUtf8(
        "Trevolan（只能分析热度比较高的视频 最近1天发布的热门视频正常也无法查询数据  视频地址从手机端抖音分享链接 "
        "复制即可 或者直接输入视频id查询）"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Every control stands on the content, which a screen too small for it
    // puts in a scroll area (fitToScreen).
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("windowContent"));
    m_content->setFixedSize(kClientWidth, kClientHeight);
    m_content->setAutoFillBackground(true);
    m_content->installEventFilter(this);

    buildControls();
    onCreated();
    fitToScreen(/*place=*/true);
}

MainWindow::~MainWindow() {
    // The history window asks the store thread, a member, which goes before
    // the base class deletes the child windows.
    delete m_historyWindow.data();
    // The table reads the grid until it goes, and the grid, a member, goes
    // before the base class deletes the child widgets.
    delete m_table;
}

void MainWindow::buildControls() {
    QLabel* addressLabel = label(m_content, "透明标签1", "视频地址:", 10, 10, 56, 24);
    m_address = place(new QLineEdit(m_content), "编辑框1", 66, 10, 358, 24);
    QLabel* periodLabel = label(m_content, "透明标签2", "时间：", 432, 8, 32, 24);

    m_period = place(new QComboBox(m_content), "组合框1", 465, 11, 63, 30);
    m_period->setEditable(false);
    for (const analysis::PeriodEntry& period : analysis::kPeriods) {
        m_period->addItem(fromUtf8(period.boxText));
    }
    m_period->setCurrentIndex(analysis::periodIndex(analysis::kDefaultPeriod));
    // A screen reader names each input by its label.
    addressLabel->setBuddy(m_address);
    m_address->setAccessibleName(QString::fromUtf8("视频地址"));
    periodLabel->setBuddy(m_period);
    m_period->setAccessibleName(QString::fromUtf8("时间"));

    m_analyse = place(new QPushButton(QString::fromUtf8("分析"), m_content), "按钮1", 534, 8, 74, 24);
    m_open = place(new QPushButton(QString::fromUtf8("打开"), m_content), "按钮2", 613, 8, 74, 24);
    connect(m_analyse, &QPushButton::clicked, this, [this] { onAnalyseClicked(); });
    connect(m_address, &QLineEdit::returnPressed, this, [this] { onAnalyseClicked(); });
    connect(m_open, &QPushButton::clicked, this, [this] { onOpenClicked(); });
    // In the top row's free space, beside the buttons it joins.
    m_historyButton = place(new QPushButton(QString::fromUtf8("历史"), m_content), "按钮3", 692, 8, 74, 24);
    connect(m_historyButton, &QPushButton::clicked, this, [this] { openHistory(); });
    auto* historyKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(historyKey, &QShortcut::activated, this, [this] { openHistory(); });

    auto* group = place(new QGroupBox(m_content), "分组框1", 8, 36, 1008, 132);
    // The description labels in InfoLabel order, each showing its name until
    // an analysis gives it a value.
    const struct {
        const char* name;
        QRect geometry;
    } infoPlaces[] = {
        {"透明标签3", {8, 12, 984, 24}},   {"透明标签4", {8, 50, 176, 24}},   {"透明标签5", {195, 50, 176, 24}},
        {"透明标签6", {382, 50, 176, 24}}, {"透明标签7", {569, 50, 415, 24}}, {"透明标签8", {8, 88, 368, 24}},
    };
    static_assert(std::size(infoPlaces) == analysis::kInfoFields.size());
    for (std::size_t i = 0; i < m_infoLabels.size(); ++i) {
        const QRect& at = infoPlaces[i].geometry;
        const Text shown = analysis::infoLabelText(static_cast<InfoLabel>(i), "");
        m_infoLabels[i] = label(group, infoPlaces[i].name, shown.c_str(), at.x(), at.y(), at.width(), at.height());
    }
    m_totals = label(group, "透明标签9", "", 382, 88, 608, 24);
    QPalette orange = m_totals->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 128, 0));
    m_totals->setPalette(orange);
    QFont totalsFont(QString::fromUtf8("微软雅黑"));
    totalsFont.setPixelSize(14);
    totalsFont.setWeight(QFont::Normal);
    m_totals->setFont(totalsFont);

    m_table = place(new GridView(m_content), "高级表格1", 5, 176, 1008, 383);
    m_table->setAccessibleName(QString::fromUtf8("每日数据"));
    m_tableModel = new FiguresTableModel(m_table);
    m_table->setModel(m_tableModel);
    m_table->verticalHeader()->hide();  // no fixed column
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->setDefaultSectionSize(kGridColumnWidth);
    m_table->horizontalHeader()->setFixedHeight(kGridRowHeight);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    buildGridActions();

    // Blank until the browsers are made (makeBrowsers).
    m_shareBrowser = new BlankBrowser(m_content);
    place(m_shareBrowser->widget(), "精易Web浏览器1", 1021, 40, 296, 520);
    m_chartBrowser = new BlankBrowser(m_content);
    place(m_chartBrowser->widget(), "精易Web浏览器2", 6, 568, analysis::kChartSize.width, analysis::kChartSize.height);
    addChartActions();
}

void MainWindow::addChartActions() {
    auto* saveImage = new QAction(QString::fromUtf8("保存图片…"), m_chartBrowser->widget());
    saveImage->setObjectName(QStringLiteral("saveChartImage"));
    connect(saveImage, &QAction::triggered, this, [this] { saveChartImage(); });
    m_chartBrowser->widget()->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_chartBrowser->widget()->addAction(saveImage);
}

void MainWindow::buildGridActions() {
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    const struct {
        const char* name;
        const char* text;
        void (MainWindow::*run)();
    } actions[] = {
        {"copySelection", "复制", &MainWindow::copySelection},
        {"copyAll", "复制全部", &MainWindow::copyAll},
        {"exportCsv", "导出 CSV…", &MainWindow::exportCsv},
        {"exportXlsx", "导出 Excel…", &MainWindow::exportXlsx},
    };
    for (const auto& entry : actions) {
        auto* action = new QAction(QString::fromUtf8(entry.text), m_table);
        action->setObjectName(QString::fromUtf8(entry.name));
        connect(action, &QAction::triggered, this, [this, run = entry.run] { (this->*run)(); });
        m_table->addAction(action);
    }
    // The menu shows Ctrl+C beside "复制"; the key itself is taken in
    // eventFilter, before the view would copy its current cell alone.
    QAction* copy = m_table->actions().front();
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    m_table->installEventFilter(this);
}

void MainWindow::onCreated() {
    resetGrid();
    // Only the last level is made; a directory that cannot be made is still
    // given to the browsers.
    for (const auto& directory : {m_browserFolders.cookies, m_browserFolders.storage}) {
        std::error_code ignored;
        std::filesystem::create_directory(directory, ignored);
    }
    configureBrowsers();
}

void MainWindow::configureBrowsers() {
    m_shareBrowser->setUserAgent(kMobileUserAgent);
    for (browser::BrowserControl* browser : {m_shareBrowser, m_chartBrowser}) {
        browser->setCookieDirectory(m_browserFolders.cookies.string());
        browser->setLocalStorageDirectory(m_browserFolders.storage.string());
    }
}

void MainWindow::contentPainted() {
    // The window with every control is on the screen by the next turn; the
    // browser component and its engine are loaded only then.
    if (!m_browsersDue) {
        m_browsersDue = true;
        QTimer::singleShot(0, this, [this] {
            makeBrowsers();
            QTimer::singleShot(0, this, [this] { openHistoryAhead(); });
        });
    }
}

void MainWindow::openHistoryAhead() {
    // Made on a first start and opened now, not by the first analysis, whose
    // chart would wait for it. A damaged file set aside is told in the grey
    // line; a store that cannot be opened says so when an analysis is recorded.
    m_storeClient->ask<history::Result<>>([](history::AnalysisHistory& history) { return history.store().open(); },
                                          [this](history::Result<> opened) {
                                              if (opened.notice) {
                                                  addToLine(m_analysisNumber, *opened.notice);
                                              }
                                          });
}

void MainWindow::makeBrowsers() {
    if (m_browsersMade) {
        return;
    }
    m_browsersMade = true;
    const browser::CreateBrowserFunction factory = m_browserComponent ? m_browserComponent() : nullptr;
    m_browserFactory = factory;
    if (factory == nullptr) {
        return;  // the blank areas stay
    }
    m_shareBrowser = replaceBrowser(m_shareBrowser, makeBrowser(factory, m_content));
    m_chartBrowser = replaceBrowser(m_chartBrowser, makeBrowser(factory, m_content));
    addChartActions();
    configureBrowsers();
    // Each gets its engine page and page process now, not at the first
    // analysis: the chart browser with a hidden chart at the address of every
    // chart page, the share browser with an empty page.
    m_chartBrowser->loadHtml(analysis::hiddenChartPage(chartBrowserSize()));
    m_shareBrowser->loadUrl("about:blank");
}

browser::BrowserControl* MainWindow::replaceBrowser(browser::BrowserControl* standing, browser::BrowserControl* made) {
    QWidget* old = standing->widget();
    QWidget* widget = made->widget();
    widget->setObjectName(old->objectName());
    widget->setGeometry(old->geometry());
    widget->show();  // with the window, or at once when it is already shown
    delete old;
    return made;
}

void MainWindow::fitToScreen(bool place) {
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return;
    }
    const QRect area = shown->availableGeometry();
    const QSize frame = kWindowFrame;
    static_assert(kWindowFrame == QSize(kOuterWidth - kClientWidth, kOuterHeight - kClientHeight));
    const WindowFit fit = fitWindow(m_content->size(), area.size() - frame,
                                    style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    if (fit.scrolls && m_scroll == nullptr) {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("windowScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_content);  // at its own size, scrolled
        m_scroll->show();
    } else if (!fit.scrolls && m_scroll != nullptr) {
        m_scroll->takeWidget();
        m_content->setParent(this);
        m_content->move(0, 0);
        m_content->show();
        delete std::exchange(m_scroll, nullptr);
    }
    if (m_scroll != nullptr) {
        m_scroll->setGeometry(QRect(QPoint(0, 0), fit.size));
    }
    setFixedSize(fit.size);
    if (place) {
        move(windowPlace(area, fit.size + frame));
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Moved to another screen, or the screen's room changed (a panel added):
    // the window fits it again where it stands.
    if (QWindow* window = windowHandle(); window != nullptr && !m_screenWatch) {
        m_screenWatch = connect(window, &QWindow::screenChanged, this, [this](QScreen* now) {
            watchScreen(now);
            fitToScreen(/*place=*/false);
        });
        watchScreen(window->screen());
    }
}

void MainWindow::watchScreen(QScreen* shown) {
    disconnect(m_roomWatch);
    if (shown != nullptr) {
        m_roomWatch = connect(shown, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(false); });
    }
}

void MainWindow::resetGrid() {
    m_tableModel->resetGrid();
    // The date column wider than the others; widths the user dragged go back.
    for (int column = 0; column < m_tableModel->columnCount(); ++column) {
        m_table->setColumnWidth(column, column == 0 ? kGridDateColumnWidth : kGridColumnWidth);
    }
}

const analysis::VideoFigures& MainWindow::shownFigures() const {
    return m_tableModel->figures();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    cancelAnalysis();
    QWidget::closeEvent(event);
}

void MainWindow::cancelAnalysis() {
    m_analysis.cancel();
    // A read of the store it waits for is left to its thread.
    m_storeClient->stopWaiting();
}

void MainWindow::onOpenClicked() {
    m_openAddress(m_analysis.sharePageAddress());
}

void MainWindow::onAnalyseClicked() {
    showFailureReason({});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_analyse->setDown(true);
    // An analysis asked for before the browsers exist waits for them.
    makeBrowsers();
    const int analysisNumber = ++m_analysisNumber;
    history::ShownFigures shown;
    {
        const HeldInput held([this] { cancelAnalysis(); });
        m_analysing = true;
        shown = history::runWithStoredReads(m_analysis,
                                            {.reference = m_address->text().toStdString(), .period = selectedPeriod()},
                                            *this, storedReads(), [] { return std::chrono::system_clock::now(); });
        m_analysing = false;
    }
    m_analyse->setDown(false);
    QApplication::restoreOverrideCursor();
    if (shown.shown.outcome.cancelled) {
        showCancelled();
    } else {
        showFailureReason(shown.reason, shown.detail);
        // Recorded after the figures show, so that a write that waits (for
        // another program, for a server) holds nothing back.
        recordFigures(analysisNumber, shown.fresh);
    }
    addToLine(analysisNumber, std::exchange(m_lineAfterAnalysis, {}));
}

history::StoredReads MainWindow::storedReads() {
    // Nothing came (Esc, or the window closed): the analysis goes on without
    // what the store holds.
    return {
        .dayCount =
            [this](const Text& videoId) {
                return m_storeClient
                    ->askAndWait<history::Result<int>>(
                        [videoId](history::AnalysisHistory& history) { return history.store().dayCount(videoId); })
                    .value_or(history::Result<int>{});
            },
        .video =
            [this](const Text& videoId) {
                return m_storeClient
                    ->askAndWait<history::Result<history::VideoWithDays>>([videoId](history::AnalysisHistory& history) {
                        return history::readVideoWithDays(history.store(), videoId);
                    })
                    .value_or(history::Result<history::VideoWithDays>{});
            }};
}

void MainWindow::recordFigures(int analysisNumber, const analysis::VideoFigures& fresh) {
    if (!fresh.hasFigures()) {
        return;
    }
    // As analysed now, however long the store takes to come to it.
    const history::AnalysisRecord record = history::recordOf(fresh, std::chrono::system_clock::now());
    m_storeClient->ask<history::Recorded>(
        [record](history::AnalysisHistory& history) {
            const history::Result<history::RecordSummary> result = history.store().record(record);
            return history::Recorded{.summary = result.value, .line = history::messages::lineOf(result)};
        },
        [this, analysisNumber](history::Recorded recorded) {
            // A failure joins the grey line.
            addToLine(analysisNumber, recorded.line);
            // A watched video's new figures may have raised alerts.
            if (!recorded.summary.alerts.empty()) {
                deliverAlerts(analysisNumber);
            }
            if (recorded.summary.recorded) {
                reloadHistoryWindow();
            }
        });
}

void MainWindow::deliverAlerts(int analysisNumber) {
    // Every alert not gone out yet goes: a newer delivery still queued makes
    // an older one needless. A way that failed is told in the grey line, and
    // its alerts wait for the next try.
    m_alertClient->ask<history::DeliveryReport>(
        [options = m_alertDelivery](history::AnalysisHistory& history) {
            return history::deliverAlerts(history.store(), options);
        },
        [this, analysisNumber](const history::DeliveryReport& report) {
            for (const Text& failed : report.lines) {
                addToLine(analysisNumber, failed);
            }
            // The alerts that went out are no longer marked new.
            if (report.shown + report.posted > 0) {
                reloadHistoryWindow();
            }
        },
        "deliver");
}

void MainWindow::reloadHistoryWindow() {
    if (m_historyWindow != nullptr) {
        m_historyWindow->reload();
    }
}

bool MainWindow::waitingForStore() const {
    return m_storeClient->pending() > 0 || m_alertClient->pending() > 0 ||
           (m_historyWindow != nullptr && m_historyWindow->waitingForStore());
}

void MainWindow::addToLine(int analysisNumber, const Text& more) {
    if (more.empty() || analysisNumber != m_analysisNumber) {
        return;
    }
    if (m_analysing) {
        m_lineAfterAnalysis = history::messages::joined(m_lineAfterAnalysis, more);
        return;
    }
    showFailureReason(history::messages::joined(m_line, more), m_lineDetail);
}

HistoryWindow* MainWindow::openHistory() {
    if (m_historyWindow == nullptr) {
        // Its comparison windows draw with the component the browsers use.
        makeBrowsers();
        m_historyWindow = new HistoryWindow({.store = &m_store,
                                             .createBrowser = m_browserFactory,
                                             .analyseRequested = [this](const Text& id) { analyseFromHistory(id); },
                                             .layoutFile = m_windowLayoutFile},
                                            this);
    }
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
    return m_historyWindow;
}

void MainWindow::analyseFromHistory(const Text& videoId) {
    m_address->setText(fromUtf8(videoId));
    m_period->setCurrentIndex(analysis::periodIndex(analysis::Period::AllRecords));
    activateWindow();
    onAnalyseClicked();
}

void MainWindow::showCancelled() {
    // As an analysis that found nothing: nothing of the stopped one, nor of
    // the one before it, stays beside the empty grid.
    const analysis::VideoFigures nothing;
    showVideoInfo(nothing);
    fillTrendGrid(nothing);
    loadShareUrl("about:blank");
    showTrendChart(nothing);
    showFailureReason(Text(analysis::kCancelledNotice));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::Paint) {
        contentPainted();
    }
    if (watched == m_table && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                copySelection();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showFailureReason(const Text& reason, const Text& detail) {
    m_line = reason;
    m_lineDetail = detail;
    m_table->showLine(fromUtf8(reason), fromUtf8(detail), m_tableModel->rowCount() > 0);
}

void MainWindow::copySelection() {
    std::set<std::size_t> rows;
    std::set<std::size_t> columns;
    for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes()) {
        rows.insert(static_cast<std::size_t>(index.row()));
        columns.insert(static_cast<std::size_t>(index.column()));
    }
    if (columns.empty()) {
        return;
    }
    const Text copied = analysis::tabSeparatedText(shownFigures().days, {rows.begin(), rows.end()},
                                                   {columns.begin(), columns.end()});
    QGuiApplication::clipboard()->setText(fromUtf8(copied));
}

void MainWindow::copyAll() {
    const std::vector<analysis::Day>& days = shownFigures().days;
    std::vector<std::size_t> rows(days.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::vector<std::size_t> columns(analysis::kGridColumns.size());
    std::iota(columns.begin(), columns.end(), 0);
    QGuiApplication::clipboard()->setText(fromUtf8(analysis::tabSeparatedText(days, rows, columns)));
}

void MainWindow::exportCsv() {
    exportCsvFile(this, analysis::gridCsvFile(shownFigures()), {.folder = std::nullopt, .fileName = exportName("csv")});
}

void MainWindow::exportXlsx() {
    exportXlsxFile(this, analysis::gridXlsxFile(shownFigures()),
                   {.folder = std::nullopt, .fileName = exportName("xlsx")});
}

QString MainWindow::exportName(std::string_view suffix) const {
    const analysis::VideoFigures& shown = shownFigures();
    return fromUtf8(analysis::exportFileName(shown.labels[static_cast<std::size_t>(InfoLabel::Title)], shown.id,
                                             localToday(), suffix));
}

void MainWindow::saveChartImage() {
    saveWidgetImage(this, m_chartBrowser->widget());
}

std::optional<analysis::Period> MainWindow::selectedPeriod() const {
    return analysis::periodAt(m_period->currentIndex());
}

void MainWindow::showVideoInfo(const analysis::VideoFigures& figures) {
    for (std::size_t i = 0; i < m_infoLabels.size(); ++i) {
        m_infoLabels[i]->setText(fromUtf8(analysis::infoLabelText(static_cast<InfoLabel>(i), figures.labels[i])));
    }
    // The publish time shows as the API gives it; a Unix time reads as a
    // local date and time in its tooltip.
    const auto publishIndex = static_cast<std::size_t>(InfoLabel::PublishTime);
    const std::optional<Text> local = analysis::publishTimeAsLocalTime(figures.labels[publishIndex]);
    m_infoLabels[publishIndex]->setToolTip(local ? fromUtf8(*local) : QString());
}

void MainWindow::fillTrendGrid(const analysis::VideoFigures& figures) {
    m_tableModel->appendFigures(figures);
    m_totals->setText(fromUtf8(analysis::totalsText(figures.totals)));
}

void MainWindow::loadShareUrl(const Text& address) {
    m_shareBrowser->loadUrl(address);
}

void MainWindow::showTrendChart(const analysis::VideoFigures& figures) {
    m_chartBrowser->loadHtml(analysis::trendChartPage(
        figures.days, chartBrowserSize(), {.calendarGaps = analysis::showsEveryStoredDay(selectedPeriod())}));
}

analysis::BrowserSize MainWindow::chartBrowserSize() const {
    const QWidget* chart = m_chartBrowser->widget();
    return {chart->width(), chart->height()};
}

}  // namespace trevolan::app
