#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/download/streaming_download.h"
#include "text/text_types.h"

namespace trevolan::update {

// Shared between a download and a window that shows it: written by the
// download, read (and cancelRequested written) by the window's thread.
struct DownloadProgress {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> total{0};  // 0 while unknown
    std::atomic<bool> cancelRequested{false};
};

struct DownloadResult {
    http::DownloadEnd end = http::DownloadEnd::Complete;
    long httpStatus = 0;
    std::string detail;  // libcurl's message for a network failure (isNetworkFailure)

    bool complete() const { return end == http::DownloadEnd::Complete; }
};

// A download that did not get through on the network's account: no
// connection, a cut transfer, a refused address or redirect, or libcurl
// itself failing.
bool isNetworkFailure(http::DownloadEnd end);

// Receives the body piece by piece; false stops the download (SinkRefused).
using BodySink = std::function<bool(std::string_view piece)>;

// What a download may cost beyond the stall check (under a byte a second for a
// minute) that every download has.
struct DownloadBounds {
    std::optional<std::uint64_t> maxBytes;              // none: any size
    std::optional<std::chrono::milliseconds> deadline;  // the whole download; none: no bound
};

// One GET of an http or https address (redirects followed, to http and https
// only; certificates verified), its body handed to `sink`.
DownloadResult download(const text::Text& url, const BodySink& sink, DownloadProgress* progress = nullptr,
                        const DownloadBounds& bounds = {});

// A small body in memory, under the same bounds as a download (maxBytes is
// the most it keeps); `cancel`, when given, stops it as a download's cancel
// request does.
DownloadResult downloadText(const text::Text& url, std::string& body, const DownloadBounds& bounds,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace trevolan::update
