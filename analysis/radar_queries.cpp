#include "analysis/radar_queries.h"

#include <string>

#include "analysis/info_labels.h"
#include "analysis/metrics.h"
#include "http/object/http_object_request.h"
#include "script/json_document.h"
#include "text/code_page.h"
#include "text/url_encoding.h"

namespace trevolan::analysis {
namespace {

struct Fetched {
    Text body;
    QueryOutcome outcome;
};

// The body of a GET, and whether it came at all and with what status. The
// body is read whatever the status, as the queries always have.
Fetched fetch(const Text& url, const AnalysisContext& context) {
    Fetched fetched;
    QueryOutcome& outcome = fetched.outcome;
    fetched.body = text::bytesAsText(http::httpObjectRequest(url, {.statusCode = &outcome.status,
                                                                   .timeoutSeconds = context.hooks.timeoutSeconds,
                                                                   .whileWaiting = context.hooks.whileWaiting,
                                                                   .cancelRequested = context.hooks.cancelRequested,
                                                                   .exchangeResult = &outcome.exchange}));
    if (!outcome.exchange.ok()) {
        outcome.result = QueryResult::Unreachable;
    } else if (outcome.status >= 400) {
        outcome.result = QueryResult::HttpError;
    }
    return fetched;
}

bool cancelled(const AnalysisContext& context) {
    return context.hooks.cancelRequested && context.hooks.cancelRequested();
}

// A failed exchange or an error status says more than the body that came with it.
QueryOutcome combine(QueryOutcome fetched, QueryResult fromAnswer) {
    if (fetched.result == QueryResult::Answered) {
        fetched.result = fromAnswer;
    }
    return fetched;
}

Text fetchText(const Text& url, const AnalysisContext& context) {
    return fetch(url, context).body;
}

// The date and the counts of one day of the answer, as the answer gives them.
void appendAnswerDay(VideoFigures& figures, const script::JsonDocument& document, int index) {
    const Text element = "data[" + std::to_string(index) + "].";
    CountTexts counts;
    for (std::size_t i = 0; i < kMetrics.size(); ++i) {
        counts[i] = document.readText(element + Text(kMetrics[i].key));
    }
    appendDay(figures, document.readText(element + Text(kDateKey)), counts);
}

}  // namespace

Text infoEndpoint(const Text& id, const AnalysisSettings& settings) {
    return settings.radarApiOrigin + "/creative_radar_api/v1/douyin/info?item_id=" + text::encodeUrlComponent(id);
}

Text trendEndpoint(const Text& id, int period, const AnalysisSettings& settings) {
    return settings.radarApiOrigin + "/creative_radar_api/v1/douyin/trend?item_id=" + text::encodeUrlComponent(id) +
           "&period_type=" + std::to_string(period);
}

Text fetchVideoInfo(const Text& id, const AnalysisContext& context) {
    return text::utf8ToLocal(fetchText(infoEndpoint(id, context.settings), context));
}

QueryOutcome readVideoInfo(VideoFigures& figures, const AnalysisContext& context) {
    Fetched fetched = fetch(infoEndpoint(figures.id, context.settings), context);
    if (cancelled(context)) {
        return fetched.outcome;  // nothing of a cancelled analysis is read
    }
    const QueryResult fromAnswer = readVideoInfoAnswer(figures, text::utf8ToLocal(fetched.body));
    return combine(std::move(fetched.outcome), fromAnswer);
}

QueryResult readVideoInfoAnswer(VideoFigures& figures, const Text& answer) {
    script::JsonDocument document;
    document.clear();
    const bool parsed = document.parse(answer);
    for (std::size_t i = 0; i < kInfoFields.size(); ++i) {
        figures.labels[i] = document.readText(Text(kInfoFields[i].path));
    }
    if (!parsed) {
        return QueryResult::NotJson;
    }
    return document.typeOf("data") == script::kJsonObject ? QueryResult::Answered : QueryResult::NoFigures;
}

Text fetchTrend(const Text& id, int period, const AnalysisContext& context) {
    return fetchText(trendEndpoint(id, period, context.settings), context);
}

QueryOutcome readTrend(VideoFigures& figures, std::optional<Period> period, const AnalysisContext& context) {
    Fetched fetched = fetch(trendEndpoint(figures.id, periodType(period), context.settings), context);
    if (cancelled(context)) {
        return fetched.outcome;  // nothing of a cancelled analysis is read
    }
    const QueryResult fromAnswer = readTrendAnswer(figures, fetched.body);
    return combine(std::move(fetched.outcome), fromAnswer);
}

QueryResult readTrendAnswer(VideoFigures& figures, const Text& answer) {
    script::JsonDocument document;
    document.clear();
    const bool parsed = document.parse(answer);
    const int days = document.count("data");
    for (int k = 0; k < days; ++k) {
        appendAnswerDay(figures, document, k);
    }
    return !parsed ? QueryResult::NotJson : days == 0 ? QueryResult::NoFigures : QueryResult::Answered;
}

}  // namespace trevolan::analysis
