#include "analysis/analysis.h"

#include <string>

#include "analysis/chart_option.h"
#include "analysis/chart_page.h"
#include "analysis/radar_queries.h"
#include "analysis/video_reference.h"
#include "text/trim.h"

namespace trevolan::analysis {

Analysis::Analysis(AnalysisContext context) : m_context(std::move(context)) {}

void Analysis::onAnalyseClicked(AnalysisView& view) {
    resetGrid(view.grid());
    const Text videoRef(text::trimSpaces(view.addressText()));
    const Text id = resolveVideoId(videoRef, m_context);
    showVideoInfo(view, id, m_context);
    fillTrendGrid(view, id, m_context);
    m_sharePageAddress = sharePageUrl(id, m_context.settings);
    view.loadShareUrl(m_sharePageAddress);
    showTrendChart(view);
}

void showTrendChart(AnalysisView& view) {
    const Text option = optionForScript(buildChartOption(view.grid()));
    const BrowserSize size = view.chartBrowserSize();
    const Text snippet =
        buildChartSnippet(std::to_string(size.width) + "px", std::to_string(size.height) + "px", option);
    view.loadChartHtml(buildChartPage(snippet));
}

}  // namespace trevolan::analysis
