#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QUrl>

#include <system_error>

#include "app/browser/utf8_qstring.h"
#include "app/browser_component.h"
#include "app/grid_table_model.h"
#include "app/held_input.h"
#include "trevolan/settings.h"

namespace trevolan::app {
namespace {

using analysis::InfoLabel;
using analysis::Text;
using browser::fromUtf8;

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
      m_runDirectory(std::move(setup.runDirectory)),
      m_openAddress(std::move(setup.openAddress)),
      m_analysis(withWindowHooks(std::move(setup.context))) {
    if (!m_openAddress) {
        m_openAddress = [](const Text& address) { QDesktopServices::openUrl(QUrl(fromUtf8(address))); };
    }
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString::fromUtf8(
        "Trevolan（只能分析热度比较高的视频 最近1天发布的热门视频正常也无法查询数据  视频地址从手机端抖音分享链接 "
        "复制即可 或者直接输入视频id查询）"));
    setFixedSize(kClientWidth, kClientHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    buildControls(setup.createBrowser);
    onCreated();
    centreOnScreen();
}

MainWindow::~MainWindow() {
    // The table reads the grid until it goes, and the grid, a member, goes
    // before the base class deletes the child widgets.
    delete m_table;
}

void MainWindow::buildControls(browser::CreateBrowserFunction createBrowser) {
    label(this, "透明标签1", "视频地址:", 10, 10, 56, 24);
    m_address = place(new QLineEdit(this), "编辑框1", 66, 10, 358, 24);
    label(this, "透明标签2", "时间：", 432, 8, 32, 24);

    m_period = place(new QComboBox(this), "组合框1", 465, 11, 63, 30);
    m_period->setEditable(false);
    for (const char* item : {"昨天", "3天", "7天", "30天"}) {
        m_period->addItem(QString::fromUtf8(item));
    }
    m_period->setCurrentIndex(2);

    m_analyse = place(new QPushButton(QString::fromUtf8("分析"), this), "按钮1", 534, 8, 74, 24);
    m_open = place(new QPushButton(QString::fromUtf8("打开"), this), "按钮2", 613, 8, 74, 24);
    connect(m_analyse, &QPushButton::clicked, this, [this] { onAnalyseClicked(); });
    connect(m_open, &QPushButton::clicked, this, [this] { onOpenClicked(); });

    auto* group = place(new QGroupBox(this), "分组框1", 8, 36, 1008, 132);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::Title)] = label(group, "透明标签3", "标题：", 8, 12, 984, 24);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::Author)] = label(group, "透明标签4", "作者：", 8, 50, 176, 24);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::PublishTime)] =
        label(group, "透明标签5", "发布时间：", 195, 50, 176, 24);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::Category)] =
        label(group, "透明标签6", "视频分类：", 382, 50, 176, 24);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::MusicAuthor)] =
        label(group, "透明标签7", "音乐作者：", 569, 50, 415, 24);
    m_infoLabels[static_cast<std::size_t>(InfoLabel::MusicTitle)] =
        label(group, "透明标签8", "音乐名称：", 8, 88, 368, 24);
    m_totals = label(group, "透明标签9", "", 382, 88, 608, 24);
    QPalette orange = m_totals->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 128, 0));
    m_totals->setPalette(orange);
    QFont totalsFont(QString::fromUtf8("微软雅黑"));
    totalsFont.setPixelSize(14);
    totalsFont.setWeight(QFont::Normal);
    m_totals->setFont(totalsFont);

    m_table = place(new QTableView(this), "高级表格1", 5, 176, 1008, 383);
    m_tableModel = new GridTableModel(m_grid, m_table);
    m_tableModel->onColumnWidth([this](int column, int width) { m_table->setColumnWidth(column, width); });
    m_table->setModel(m_tableModel);
    m_table->verticalHeader()->hide();  // no fixed column
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(analysis::GridModel::kDefaultRowHeight);
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->setDefaultSectionSize(analysis::GridModel::kDefaultColumnWidth);
    m_table->horizontalHeader()->setFixedHeight(analysis::GridModel::kDefaultRowHeight);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_shareBrowser = makeBrowser(createBrowser, this);
    place(m_shareBrowser->widget(), "精易Web浏览器1", 1021, 40, 296, 520);
    m_shareBrowser->setUserAgent(kMobileUserAgent);
    m_chartBrowser = makeBrowser(createBrowser, this);
    place(m_chartBrowser->widget(), "精易Web浏览器2", 6, 568, 1311, 304);
}

void MainWindow::onCreated() {
    resetGrid();
    const std::filesystem::path cookies = m_runDirectory / settings::cookieDirectoryName;
    const std::filesystem::path storage = m_runDirectory / settings::storageDirectoryName;
    // Only the last level is made; a directory that cannot be made is still
    // given to the browsers.
    for (const auto& directory : {cookies, storage}) {
        std::error_code ignored;
        std::filesystem::create_directory(directory, ignored);
    }
    for (browser::BrowserControl* browser : {m_shareBrowser, m_chartBrowser}) {
        browser->setCookieDirectory(cookies.string());
        browser->setLocalStorageDirectory(storage.string());
    }
}

void MainWindow::centreOnScreen() {
    if (const QScreen* shown = screen()) {
        const QRect area = shown->availableGeometry();
        move(area.center() - QPoint(kOuterWidth / 2, kOuterHeight / 2));
    }
}

void MainWindow::resetGrid() {
    analysis::resetGrid(m_grid);
}

void MainWindow::onAnalyseClicked() {
    const HeldInput held([this] { m_analysis.cancel(); });
    m_analysis.onAnalyseClicked(*this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_analysis.cancel();
    QWidget::closeEvent(event);
}

void MainWindow::onOpenClicked() {
    m_openAddress(m_analysis.sharePageAddress());
}

Text MainWindow::addressText() const {
    return m_address->text().toStdString();
}

int MainWindow::selectedPeriodIndex() const {
    return m_period->currentIndex();
}

void MainWindow::setInfoLabel(InfoLabel which, const Text& text) {
    m_infoLabels[static_cast<std::size_t>(which)]->setText(fromUtf8(text));
}

void MainWindow::setTotalsText(const Text& text) {
    m_totals->setText(fromUtf8(text));
}

void MainWindow::loadShareUrl(const Text& address) {
    m_shareBrowser->loadUrl(address);
}

void MainWindow::loadChartHtml(const Text& html) {
    m_chartBrowser->loadHtml(html);
}

analysis::BrowserSize MainWindow::chartBrowserSize() const {
    const QWidget* chart = m_chartBrowser->widget();
    return {chart->width(), chart->height()};
}

}  // namespace trevolan::app
