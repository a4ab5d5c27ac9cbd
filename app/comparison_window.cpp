#include "app/comparison_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/comparison_table.h"
#include "analysis/figures_xlsx.h"
#include "app/browser/utf8_qstring.h"
#include "app/browser_component.h"
#include "app/file_saving.h"
#include "app/plain_tooltip.h"

namespace trevolan::app {
namespace {

using analysis::ComparisonAxis;
using browser::fromUtf8;

// A button that stays pressed until pressed again.
QPushButton* checkButton(QWidget* owner, const char* name, const char* text, const char* explanation) {
    auto* button = new QPushButton(QString::fromUtf8(text), owner);
    button->setObjectName(QString::fromUtf8(name));
    button->setCheckable(true);
    button->setToolTip(plainToolTip(QString::fromUtf8(explanation)));
    return button;
}

QAction* namedAction(QWidget* owner, const char* name, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), owner);
    action->setObjectName(QString::fromUtf8(name));
    owner->addAction(action);
    return action;
}

}  // namespace

ComparisonWindow::ComparisonWindow(ComparisonWindowSetup setup, QWidget* parent)
    : QWidget(parent, Qt::Window), m_videos(std::move(setup.videos)) {
    setObjectName(QStringLiteral("ComparisonWindow"));
    setWindowTitle(QString::fromUtf8("对比（%1 个视频）").arg(m_videos.size()));
    buildControls(setup.createBrowser);
    fillTable();
    showChart();
}

void ComparisonWindow::buildControls(browser::CreateBrowserFunction createBrowser) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    auto* metricLabel = new QLabel(QString::fromUtf8("指标："), this);
    row->addWidget(metricLabel);
    m_metric = new QComboBox(this);
    m_metric->setObjectName(QStringLiteral("metric"));
    metricLabel->setBuddy(m_metric);
    m_metric->setAccessibleName(QString::fromUtf8("指标"));
    for (const analysis::Metric& metric : analysis::kMetrics) {
        m_metric->addItem(fromUtf8(metric.name));
    }
    row->addWidget(m_metric);
    row->addSpacing(16);
    auto* axisLabel = new QLabel(QString::fromUtf8("横轴："), this);
    row->addWidget(axisLabel);
    m_axis = new QComboBox(this);
    m_axis->setObjectName(QStringLiteral("axis"));
    axisLabel->setBuddy(m_axis);
    m_axis->setAccessibleName(QString::fromUtf8("横轴"));
    m_axis->addItem(QString::fromUtf8("日期"));
    m_axis->addItem(QString::fromUtf8("距首日天数"));
    row->addWidget(m_axis);
    row->addSpacing(16);
    m_logarithmic = checkButton(this, "logarithmic", "对数坐标",
                                "纵轴按 10 倍一格：大小相差很远的视频都看得清。"
                                "数值为 0 的日子在对数轴上没有位置，线在那里断开。");
    m_percentOfPeak = checkButton(this, "percentOfPeak", "占峰值 %",
                                  "每个视频的每日数值除以它自己在这段时间里的最高一天，以百分比画出。"
                                  "各日都为 0 的视频没有线。");
    row->addWidget(m_logarithmic);
    row->addWidget(m_percentOfPeak);
    row->addStretch();
    auto* exportButton = new QPushButton(QString::fromUtf8("导出 CSV…"), this);
    exportButton->setObjectName(QStringLiteral("exportCsvButton"));
    auto* excelButton = new QPushButton(QString::fromUtf8("导出 Excel…"), this);
    excelButton->setObjectName(QStringLiteral("exportXlsxButton"));
    auto* imageButton = new QPushButton(QString::fromUtf8("保存图片…"), this);
    imageButton->setObjectName(QStringLiteral("saveChartImageButton"));
    row->addWidget(exportButton);
    row->addWidget(excelButton);
    row->addWidget(imageButton);

    m_chart = makeBrowser(createBrowser, this);
    m_chart->widget()->setObjectName(QStringLiteral("comparisonChart"));
    m_chart->widget()->setFixedSize(analysis::kComparisonChartSize.width, analysis::kComparisonChartSize.height);
    layout->addWidget(m_chart->widget());
    m_chart->widget()->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* saveImage = namedAction(m_chart->widget(), "saveChartImage", "保存图片…");

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("comparisonTable"));
    m_table->setAccessibleName(QString::fromUtf8("对比表格"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    QAction* exportCsvAction = namedAction(m_table, "exportCsv", "导出 CSV…");
    QAction* exportXlsxAction = namedAction(m_table, "exportXlsx", "导出 Excel…");
    m_tableModel = new QStandardItemModel(m_table);
    m_table->setModel(m_tableModel);
    layout->addWidget(m_table);

    connect(m_metric, &QComboBox::currentIndexChanged, this, [this] { showChart(); });
    connect(m_axis, &QComboBox::currentIndexChanged, this, [this] { showChart(); });
    connect(m_logarithmic, &QPushButton::toggled, this, [this] { showChart(); });
    connect(m_percentOfPeak, &QPushButton::toggled, this, [this] { showChart(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(exportCsvAction, &QAction::triggered, this, [this] { exportCsv(); });
    connect(excelButton, &QPushButton::clicked, this, [this] { exportXlsx(); });
    connect(exportXlsxAction, &QAction::triggered, this, [this] { exportXlsx(); });
    connect(imageButton, &QPushButton::clicked, this, [this] { saveChartImage(); });
    connect(saveImage, &QAction::triggered, this, [this] { saveChartImage(); });
}

void ComparisonWindow::fillTable() {
    const auto rows = analysis::comparisonTableRows(m_videos);
    QStringList headers;
    for (const auto& header : rows.front()) {
        headers << fromUtf8(header);
    }
    m_tableModel->setHorizontalHeaderLabels(headers);
    std::vector<text::Text> wholeTitles;
    for (const analysis::ComparedVideo& video : m_videos) {
        wholeTitles.push_back(video.title);
    }
    wholeTitles = analysis::withIdEnds(std::move(wholeTitles), m_videos);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        QList<QStandardItem*> items;
        for (const auto& cell : rows[r]) {
            auto* item = new QStandardItem(fromUtf8(cell));
            item->setEditable(false);
            items << item;
        }
        // The whole title where the table shows it cut.
        items.front()->setToolTip(plainToolTip(fromUtf8(wholeTitles[r - 1])));
        m_tableModel->appendRow(items);
    }
    m_table->resizeColumnsToContents();
    // Every video's row shows at the window's first size, under the header
    // and above a horizontal scroll bar.
    const int rowsHeight = m_table->verticalHeader()->length();
    const int frame = 2 * m_table->frameWidth();
    m_table->setMinimumHeight(std::max(160, m_table->horizontalHeader()->sizeHint().height() + rowsHeight + frame +
                                                m_table->horizontalScrollBar()->sizeHint().height()));
}

analysis::ComparisonChoice ComparisonWindow::choice() const {
    return {.metric = static_cast<std::size_t>(m_metric->currentIndex()),
            .axis = m_axis->currentIndex() == 1 ? ComparisonAxis::DaysSinceFirst : ComparisonAxis::CalendarDay,
            .logarithmic = m_logarithmic->isChecked(),
            .percentOfPeak = m_percentOfPeak->isChecked()};
}

void ComparisonWindow::setMetric(std::size_t metric) {
    m_metric->setCurrentIndex(static_cast<int>(metric));
}

void ComparisonWindow::setAxis(ComparisonAxis axis) {
    m_axis->setCurrentIndex(axis == ComparisonAxis::DaysSinceFirst ? 1 : 0);
}

void ComparisonWindow::setLogarithmic(bool logarithmic) {
    m_logarithmic->setChecked(logarithmic);
}

void ComparisonWindow::setPercentOfPeak(bool percentOfPeak) {
    m_percentOfPeak->setChecked(percentOfPeak);
}

void ComparisonWindow::showChart() {
    m_chart->loadHtml(analysis::buildComparisonPage(m_videos, choice(), analysis::kComparisonChartSize));
}

void ComparisonWindow::exportCsv() {
    exportCsvFile(this, analysis::comparisonCsv(m_videos),
                  {.folder = std::nullopt, .fileName = fromUtf8(analysis::comparisonFileName(m_videos, localToday(), "csv"))});
}

void ComparisonWindow::exportXlsx() {
    exportXlsxFile(
        this, analysis::comparisonXlsx(m_videos),
        {.folder = std::nullopt, .fileName = fromUtf8(analysis::comparisonFileName(m_videos, localToday(), "xlsx"))});
}

void ComparisonWindow::saveChartImage() {
    const analysis::CalendarDate day = localToday();
    const QString path = askSavePath(
        this, QString::fromUtf8("保存图片"), QString::fromUtf8("PNG 图片 (*.png)"), "png",
        {.folder = picturesFolder(), .fileName = fromUtf8(analysis::comparisonFileName(m_videos, day, "png"))});
    if (path.isEmpty()) {
        return;
    }
    // As sharp as the screen, and twice the chart's size in pixels on a screen
    // of ratio 1, where a grab of the widget would be as coarse as the screen.
    // The page is drawn anew without animation, and the picture taken once it
    // says it is drawn: lines and all, however busy the machine.
    const double ratio = std::max(m_chart->widget()->devicePixelRatioF(), 2.0);
    const QPointer<QWidget> shown = m_chart->widget();
    const browser::PageCapture capture{
        .html = analysis::buildComparisonPage(m_videos, choice(), analysis::kComparisonChartSize,
                                              analysis::ChartDrawing::ForPicture),
        .pixelRatio = ratio,
        .drawnTitle = text::Text(analysis::kChartDrawnTitle)};
    m_chart->capturePage(capture, [path, shown](const QImage& picture, browser::CaptureOutcome outcome) {
        switch (outcome) {
        case browser::CaptureOutcome::Drawn:
            writePngOrSay(path, picture);
            break;
        case browser::CaptureOutcome::NoEngine:
            // Without the browser component the area is blank, as shown.
            if (shown) {
                writePngOrSay(path, shown->grab().toImage());
            }
            break;
        case browser::CaptureOutcome::NotDrawnInTime:
            sayNotSaved(path, "图表在 " + std::to_string(browser::kCaptureWaitMs / 1000) +
                                  " 秒内没有画完，图片没有保存。请稍后再试。");
            break;
        }
    });
}

}  // namespace trevolan::app
