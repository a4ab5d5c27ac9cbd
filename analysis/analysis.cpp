#include "analysis/analysis.h"

#include <string>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/radar_queries.h"
#include "analysis/trend_figures.h"
#include "analysis/video_reference.h"
#include "text/trim.h"

namespace trevolan::analysis {

Analysis::Analysis(AnalysisContext context) : m_context(std::move(context)) {
    // The requests ask this analysis, and whoever else the caller named.
    auto callers = std::move(m_context.hooks.cancelRequested);
    m_context.hooks.cancelRequested = [this, callers = std::move(callers)] {
        return m_cancelled || (callers && callers());
    };
}

void Analysis::cancel() {
    m_cancelled = m_running;
}

AnalysisOutcome Analysis::onAnalyseClicked(AnalysisView& view) {
    struct Running {
        Analysis& analysis;
        explicit Running(Analysis& a) : analysis(a) {
            analysis.m_running = true;
            analysis.m_cancelled = false;
        }
        ~Running() { analysis.m_running = false; }
    } running(*this);
    const auto stopped = [this] { return m_context.hooks.cancelRequested(); };

    AnalysisOutcome outcome;
    resetGrid(view.grid());
    const Text videoRef(text::trimSpaces(view.addressText()));
    outcome.id = resolveVideoId(videoRef, m_context, &outcome.reference);
    if (stopped()) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.info = showVideoInfo(view, outcome.id, m_context);
    if (stopped()) {
        outcome.cancelled = true;
        return outcome;
    }
    TrendOutcome trend = fillTrendGrid(view, outcome.id, m_context);
    if (stopped()) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.trend = std::move(trend.query);
    outcome.days = trend.days;
    outcome.totals = trend.totals;
    m_sharePageAddress = sharePageUrl(outcome.id, m_context.settings);
    view.loadShareUrl(m_sharePageAddress);
    showTrendChart(view);
    return outcome;
}

void showTrendChart(AnalysisView& view) {
    const Text option = optionForScript(buildChartOption(view.grid()));
    const BrowserSize size = view.chartBrowserSize();
    const Text snippet =
        buildChartSnippet(std::to_string(size.width) + "px", std::to_string(size.height) + "px", option);
    view.loadChartHtml(buildChartPage(snippet));
}

}  // namespace trevolan::analysis
