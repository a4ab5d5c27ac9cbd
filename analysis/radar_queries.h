#pragma once

#include <optional>

#include "analysis/analysis_context.h"
#include "analysis/analysis_outcome.h"
#include "analysis/periods.h"
#include "analysis/video_figures.h"

namespace trevolan::analysis {

// The info endpoint of a video; the id percent-encoded.
Text infoEndpoint(const Text& id, const AnalysisSettings& settings);

// The trend endpoint of a video over a period ("period_type", see periodType).
Text trendEndpoint(const Text& id, int period, const AnalysisSettings& settings);

// Asks for the description of figures.id and reads the six label values into
// figures.labels; a failed query gives empty values, a cancelled one leaves
// them alone. Returns what the query came to.
QueryOutcome readVideoInfo(VideoFigures& figures, const AnalysisContext& context);

// The label values from an info answer already received; Answered, NotJson,
// or NoFigures when the answer has no "data" object.
QueryResult readVideoInfoAnswer(VideoFigures& figures, const Text& answer);

// Asks for the trend of figures.id over the period and appends each day (date
// and six counts as received) to figures.days, adding it to figures.totals; a cancelled query adds nothing. Returns what the query
// came to.
QueryOutcome readTrend(VideoFigures& figures, std::optional<Period> period, const AnalysisContext& context);

// The days and totals from a trend answer already received; Answered, NotJson,
// or NoFigures when the answer has no day.
QueryResult readTrendAnswer(VideoFigures& figures, const Text& answer);

}  // namespace trevolan::analysis
