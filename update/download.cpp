#include "update/download.h"

#include <chrono>
#include <optional>

#include "http/download/streaming_download.h"

namespace trevolan::update {
namespace {

using namespace std::chrono_literals;

DownloadResult fetch(const text::Text& url, const BodySink& sink, DownloadProgress* progress,
                     const std::atomic<bool>* cancel, const DownloadBounds& bounds) {
    const http::DownloadHooks hooks{.sink = sink,
                                    .progress =
                                        [progress](std::uint64_t received, std::uint64_t total) {
                                            if (progress != nullptr) {
                                                progress->total = total;
                                                progress->received = received;
                                            }
                                        },
                                    .cancelRequested = [cancel] { return cancel != nullptr && cancel->load(); }};
    // Connecting may take 30 s; under a byte a second for a minute is a stall.
    const http::DownloadOutcome outcome = http::streamDownload(
        url, hooks,
        {.maxBodyBytes = bounds.maxBytes, .connectTimeout = 30s, .stallTimeout = 60s, .deadline = bounds.deadline});
    DownloadResult result{.end = outcome.end, .httpStatus = outcome.httpStatus};
    if (isNetworkFailure(result.end)) {
        result.detail = outcome.failure.message;
    }
    return result;
}

}  // namespace

bool isNetworkFailure(http::DownloadEnd end) {
    return end == http::DownloadEnd::Refused || end == http::DownloadEnd::Network || end == http::DownloadEnd::Internal;
}

DownloadResult download(const text::Text& url, const BodySink& sink, DownloadProgress* progress,
                        const DownloadBounds& bounds) {
    return fetch(url, sink, progress, progress != nullptr ? &progress->cancelRequested : nullptr, bounds);
}

DownloadResult downloadText(const text::Text& url, std::string& body, const DownloadBounds& bounds,
                            const std::atomic<bool>* cancel) {
    body.clear();
    return fetch(url,
                 [&](std::string_view piece) {
                     body.append(piece);
                     return true;
                 },
                 nullptr, cancel, bounds);
}

}  // namespace trevolan::update
