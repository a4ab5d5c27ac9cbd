#include "http/download/streaming_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

#include "http/transfer/curl_transfer.h"

namespace trevolan::http {
namespace {

constexpr std::chrono::milliseconds kDefaultConnectTimeout{30000};
constexpr std::chrono::milliseconds kDefaultStallTimeout{60000};

long clampedMs(std::chrono::milliseconds ms) {
    return static_cast<long>(
        std::clamp<std::chrono::milliseconds::rep>(ms.count(), 0, std::numeric_limits<long>::max()));
}

TransferLimits transferLimits(const DownloadLimits& limits) {
    const long stallMs = clampedMs(limits.stallTimeout.value_or(kDefaultStallTimeout));
    return {.connectMs = clampedMs(limits.connectTimeout.value_or(kDefaultConnectTimeout)),
            .sendMs = stallMs,
            .receiveMs = stallMs,
            .totalMs = limits.deadline ? std::max(clampedMs(*limits.deadline), 1L) : 0,
            .maxBodyBytes = static_cast<std::size_t>(
                std::min<std::uint64_t>(limits.maxBodyBytes.value_or(std::numeric_limits<std::uint64_t>::max()),
                                        std::numeric_limits<std::size_t>::max()))};
}

// How the transfer's failure ends the download.
DownloadEnd endOf(const CallResult& failure, const CurlTransfer& transfer) {
    switch (failure.code) {
    case ErrorCode::BodyTooLarge:
        return DownloadEnd::TooLarge;
    case ErrorCode::Cancelled:
        return DownloadEnd::Cancelled;
    case ErrorCode::InvalidArgument:
        return DownloadEnd::Refused;
    case ErrorCode::Internal:
    case ErrorCode::InvalidState:
    case ErrorCode::NotSupported:
        return DownloadEnd::Internal;
    default:
        break;
    }
    if (transfer.totalLimitRanOut()) {
        return DownloadEnd::DeadlinePassed;
    }
    // A time-out once the request is out is a stall; before, connecting took too long.
    if (failure.cause == NetworkCause::TimedOut && failure.code != failureCodeAt(TransferStage::Connecting)) {
        return DownloadEnd::Stalled;
    }
    return DownloadEnd::Network;
}

// The size the final response announced, 0 when it announced none.
std::uint64_t announcedSize(const CurlTransfer& transfer) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(length);
}

// The status of the last response received, a redirect's too; 0 before any.
int lastStatus(const CurlTransfer& transfer) {
    long status = 0;
    if (!transfer.valid() || curl_easy_getinfo(transfer.easy(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        return 0;
    }
    return static_cast<int>(status);
}

class Download {
public:
    Download(const DownloadHooks& hooks, const DownloadLimits& limits) : m_hooks(hooks), m_limits(limits) {}

    DownloadOutcome run(const std::string& url);

private:
    DownloadOutcome download(const std::string& url);
    CallResult start(const std::string& url);
    CallResult streamBody();
    DownloadOutcome ended(DownloadEnd end, CallResult failure = {}) const {
        return {.end = end, .httpStatus = lastStatus(m_transfer), .bodyBytes = m_received, .failure = failure};
    }
    DownloadOutcome endedBy(const CallResult& failure) const { return ended(endOf(failure, m_transfer), failure); }
    void reportProgress() const {
        if (m_hooks.progress) {
            m_hooks.progress(m_received, m_total);
        }
    }

    const DownloadHooks& m_hooks;
    const DownloadLimits& m_limits;
    // A multi handle of its own: the download may run on any thread.
    CurlTransfer m_transfer;
    std::uint64_t m_received = 0;
    std::uint64_t m_total = 0;
    bool m_sinkRefused = false;
};

CallResult Download::start(const std::string& url) {
    if (!m_transfer.valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    m_transfer.setCancelHook(m_hooks.cancelRequested);
    // libcurl's own Accept line, as a plain download sends it.
    if (auto r = m_transfer.setRequest({.url = url, .serverHeaders = {"Accept: */*"}}); !r) {
        return r;
    }
    m_transfer.setMethod("GET", false);
    // Fewer than a byte a second over the stall time is a stall as well, so
    // that a trickle of a byte now and then cannot keep an idle limit away.
    const long stallSeconds =
        std::max(1L, (clampedMs(m_limits.stallTimeout.value_or(kDefaultStallTimeout)) + 999) / 1000);
    if (curl_easy_setopt(m_transfer.easy(), CURLOPT_LOW_SPEED_LIMIT, 1L) != CURLE_OK ||
        curl_easy_setopt(m_transfer.easy(), CURLOPT_LOW_SPEED_TIME, stallSeconds) != CURLE_OK) {
        return CallResult::failure(ErrorCode::Internal, "libcurl refused a request option");
    }
    return m_transfer.begin({}, /*sendsBody=*/false, /*followsRedirects=*/true, transferLimits(m_limits));
}

// Hands each piece to the sink as the transfer buffers it, so that no more
// than one turn of the transfer is held at a time.
CallResult Download::streamBody() {
    for (;;) {
        m_transfer.waitBodyData();
        if (m_transfer.bufferedBytes() == 0) {
            return m_transfer.outcome();  // over: the whole body, or the failure that ended it
        }
        const text::ByteBlock piece = m_transfer.takeWholeBody();
        m_received += piece.size();
        if (!m_hooks.sink(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()))) {
            m_sinkRefused = true;
            m_transfer.abort(CallResult::failure(ErrorCode::Cancelled, "the sink refused the body"));
            return CallResult::success();
        }
        reportProgress();
    }
}

DownloadOutcome Download::run(const std::string& url) {
    try {
        return download(url);
    } catch (...) {
        // A hook threw, or memory ran out: the transfer ends with this object.
        return ended(DownloadEnd::Internal, CallResult::failure(ErrorCode::Internal, "a hook of the download failed"));
    }
}

DownloadOutcome Download::download(const std::string& url) {
    if (auto r = start(url); !r) {
        return endedBy(r);
    }
    if (auto r = m_transfer.waitHeaders(); !r) {
        return endedBy(r);
    }
    // As libcurl's "fail on error": an error answer's body is not the file.
    if (m_transfer.statusCode() >= 400) {
        m_transfer.abort(CallResult::failure(ErrorCode::Cancelled, "the server answered with an error"));
        return ended(DownloadEnd::HttpStatus);
    }
    m_total = announcedSize(m_transfer);
    reportProgress();
    const CallResult streamed = streamBody();
    if (m_sinkRefused) {
        return ended(DownloadEnd::SinkRefused);
    }
    return streamed ? ended(DownloadEnd::Complete) : endedBy(streamed);
}

}  // namespace

DownloadOutcome streamDownload(const std::string& url, const DownloadHooks& hooks, const DownloadLimits& limits) {
    try {
        return Download(hooks, limits).run(url);
    } catch (...) {
        // Only running out of memory before the transfer stood can get here.
        return {.end = DownloadEnd::Internal, .failure = CallResult::failure(ErrorCode::Internal, "out of memory")};
    }
}

}  // namespace trevolan::http
