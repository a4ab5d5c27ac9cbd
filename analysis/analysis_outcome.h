#pragma once

#include "http/transfer/call_result.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// How the typed reference became a video id.
enum class ReferenceResult {
    Id,               // an id that can name a video (decimal digits)
    NoId,             // nothing that names a video: empty, not decimal, or no usable address
    ShortLinkFailed,  // the short link's request did not get an answer
};

struct ReferenceOutcome {
    ReferenceResult result = ReferenceResult::Id;
    http::CallResult shortLink;  // why the short link failed, for ShortLinkFailed
};

// What one query of the radar API brought back.
enum class QueryResult {
    Answered,     // JSON with the figures asked for
    Unreachable,  // no response: connection, name, time-out or TLS failure
    HttpError,    // a response with an HTTP error status
    NotJson,      // a response whose body is not JSON
    NoFigures,    // JSON, but without figures for the video
};

struct QueryOutcome {
    QueryResult result = QueryResult::Answered;
    int status = 0;             // the response's HTTP status, 0 without a response
    http::CallResult exchange;  // why there was no response, for Unreachable
};

// What each stage of one analysis came to, for telling the user why an
// analysis came back empty (failureReason in video_figures.h).
struct AnalysisOutcome {
    ReferenceOutcome reference;
    QueryOutcome info;
    QueryOutcome trend;
    bool cancelled = false;  // stopped by the user: there is nothing to explain
};

// Why a query gave no figures, in words (without libcurl's own message).
Text queryFailureText(const QueryOutcome& query);

// What kind of network failure it was, in words.
Text networkCauseText(http::NetworkCause cause);

}  // namespace trevolan::analysis
