#pragma once

#include <map>
#include <vector>

#include "analysis/analysis_view.h"

namespace trevolan::analysis::test {

// The window's side of an analysis, kept in memory.
class MemoryView : public AnalysisView {
public:
    Text address;
    int periodIndex = 2;  // "7天", as the window starts
    GridModel gridModel;
    std::map<InfoLabel, Text> labels;
    Text totals;
    std::vector<Text> shareUrls;
    std::vector<Text> chartPages;
    BrowserSize chartSize{1311, 304};

    Text addressText() const override { return address; }
    int selectedPeriodIndex() const override { return periodIndex; }
    GridModel& grid() override { return gridModel; }
    void setInfoLabel(InfoLabel label, const Text& text) override { labels[label] = text; }
    void setTotalsText(const Text& text) override { totals = text; }
    void loadShareUrl(const Text& address_) override { shareUrls.push_back(address_); }
    void loadChartHtml(const Text& html) override { chartPages.push_back(html); }
    BrowserSize chartBrowserSize() const override { return chartSize; }

    // The grid's data rows, each as its twelve cells.
    std::vector<std::vector<Text>> rows() const {
        std::vector<std::vector<Text>> out;
        for (int row = 1; row < gridModel.gridRowCount(); ++row) {
            std::vector<Text> cells;
            for (int column = 0; column < gridModel.gridColumnCount(); ++column) {
                cells.push_back(gridModel.getCell(row, column));
            }
            out.push_back(cells);
        }
        return out;
    }
};

}  // namespace trevolan::analysis::test
