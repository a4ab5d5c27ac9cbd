#pragma once

#include <map>
#include <vector>

#include "analysis/analysis_view.h"
#include "analysis/chart_page.h"
#include "analysis/grid_cells.h"
#include "analysis/info_labels.h"

namespace trevolan::analysis::test {

// The window's side of an analysis, kept in memory: what the window would
// show, shown as the window shows it.
class MemoryView : public AnalysisView {
public:
    std::vector<Day> days;  // the grid's day rows
    int resets = 0;
    std::map<InfoLabel, Text> labels;
    Text totals;
    std::vector<Text> shareUrls;
    std::vector<Text> chartPages;
    BrowserSize chartSize = kChartSize;

    void resetGrid() override {
        days.clear();
        ++resets;
    }
    void showVideoInfo(const VideoFigures& figures) override {
        for (std::size_t i = 0; i < figures.labels.size(); ++i) {
            const auto label = static_cast<InfoLabel>(i);
            labels[label] = infoLabelText(label, figures.labels[i]);
        }
    }
    void fillTrendGrid(const VideoFigures& figures) override {
        days.insert(days.end(), figures.days.begin(), figures.days.end());
        totals = totalsText(figures.totals);
    }
    void loadShareUrl(const Text& address) override { shareUrls.push_back(address); }
    void showTrendChart(const VideoFigures& figures) override {
        chartPages.push_back(trendChartPage(figures.days, chartSize));
    }

    // The grid's data rows, each as its twelve cells.
    std::vector<std::vector<Text>> rows() const {
        std::vector<std::vector<Text>> out;
        for (const Day& day : days) {
            out.push_back(gridCells(day));
        }
        return out;
    }
};

}  // namespace trevolan::analysis::test
