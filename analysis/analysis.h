#pragma once

#include "analysis/analysis_context.h"
#include "analysis/analysis_outcome.h"
#include "analysis/analysis_view.h"

namespace trevolan::analysis {

// One press of "分析": the stages of an analysis in their fixed order, each run
// with whatever the one before produced. A failed query shows as empty labels,
// no grid rows and an empty chart; what each stage came to is returned, so
// that a front end can say why.
class Analysis {
public:
    explicit Analysis(AnalysisContext context = {});
    // The requests' cancel hook points back at this object.
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    AnalysisOutcome onAnalyseClicked(AnalysisView& view);

    // Stops the running analysis, for a window's Esc or close that its waiting
    // hook sees: the request under way ends at once and the stages after it
    // do not run, so the grid keeps what it had (its header row). Nothing
    // happens when no analysis runs.
    void cancel();
    bool running() const { return m_running; }

    // The share page of the last analysed video, for "打开"; empty before the first.
    const Text& sharePageAddress() const { return m_sharePageAddress; }

private:
    AnalysisContext m_context;
    Text m_sharePageAddress;
    bool m_running = false;
    bool m_cancelled = false;
};

// The last stage: the chart page built from the grid, shown in the chart browser.
void showTrendChart(AnalysisView& view);

}  // namespace trevolan::analysis
