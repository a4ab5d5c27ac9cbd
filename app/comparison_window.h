#pragma once

#include <QWidget>

#include "analysis/comparison_chart.h"
#include "analysis/comparison_input.h"
#include "app/browser/browser_control.h"

class QComboBox;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace trevolan::app {

struct ComparisonWindowSetup {
    analysis::ComparisonInput videos;
    // The browser component's factory; nullptr leaves the chart area blank.
    browser::CreateBrowserFunction createBrowser = nullptr;
};

// Several videos side by side: a line chart of one count per video (chosen in
// "指标"), by calendar day or by days since each video's first day ("横轴"),
// on a logarithmic axis ("对数坐标") and as percentages of each video's own
// peak ("占峰值 %") when those are pressed, and under it each video's totals
// and latest day, all rows in sight at first. "导出 CSV…" and "导出 Excel…"
// write every day of every video, the counts as they are; "保存图片…" (also
// on the chart's right-click) the chart as shown, drawn anew, once it has
// finished drawing, at least twice as fine as a screen of ratio 1, under a
// name made of the titles and the day.
class ComparisonWindow : public QWidget {
public:
    explicit ComparisonWindow(ComparisonWindowSetup setup, QWidget* parent = nullptr);

    const analysis::ComparisonInput& videos() const { return m_videos; }
    analysis::ComparisonChoice choice() const;

    // Chooses in the boxes or presses the buttons, and the chart follows.
    void setMetric(std::size_t metric);  // the count's place in kMetrics
    void setAxis(analysis::ComparisonAxis axis);
    void setLogarithmic(bool logarithmic);
    void setPercentOfPeak(bool percentOfPeak);

    // Ask for a file, then write it; a box says why a file could not be written.
    void exportCsv();
    void exportXlsx();
    void saveChartImage();

private:
    void buildControls(browser::CreateBrowserFunction createBrowser);
    void fillTable();
    void showChart();

    analysis::ComparisonInput m_videos;
    QComboBox* m_metric = nullptr;
    QComboBox* m_axis = nullptr;
    QPushButton* m_logarithmic = nullptr;
    QPushButton* m_percentOfPeak = nullptr;
    browser::BrowserControl* m_chart = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_tableModel = nullptr;
};

}  // namespace trevolan::app
