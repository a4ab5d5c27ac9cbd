#include "analysis/video_reference.h"

#include <algorithm>

#include "http/object/http_object_request.h"
#include "text/letter_case.h"
#include "text/markers.h"
#include "text/number_text.h"
#include "text/url_encoding.h"

namespace trevolan::analysis {
namespace {

// An empty host setting marks nothing (an empty text is in every text).
bool holdsHost(std::string_view text, std::string_view host) {
    return !host.empty() && text::findMarker(text, host) != Text::npos;
}

// The characters an address may hold (RFC 3986: unreserved, reserved and
// "%"). Everything else, white space, quotes and every byte of a non-ASCII
// character such as "，" or "】", ends an address.
bool standsInAddress(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool startsWithScheme(std::string_view text) {
    return text::startsWithIgnoringCase(text, "http://") || text::startsWithIgnoringCase(text, "https://");
}

}  // namespace

Text shareMessageAddress(std::string_view reference, std::string_view shortLinkHost) {
    if (startsWithScheme(reference) && std::all_of(reference.begin(), reference.end(), standsInAddress)) {
        return Text(reference);
    }
    for (std::size_t at = 0; at < reference.size(); ++at) {
        const std::string_view rest = reference.substr(at);
        if (!startsWithScheme(rest)) {
            continue;
        }
        const auto end = std::find_if_not(rest.begin(), rest.end(), standsInAddress);
        const std::string_view address = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
        if (holdsHost(address, shortLinkHost)) {
            return Text(address);
        }
        at += address.size() - 1;
    }
    return Text(reference);
}

Text resolveVideoId(const Text& videoRef, const AnalysisContext& context, ReferenceOutcome* outcome) {
    ReferenceOutcome local;
    ReferenceOutcome& result = outcome != nullptr ? *outcome : local;
    result = {};
    Text ref = videoRef;
    if (holdsHost(ref, context.settings.shortLinkHost)) {
        const Text address = shareMessageAddress(ref, context.settings.shortLinkHost);
        http::CallResult exchange;
        const auto body = http::httpObjectRequest(address, {.noRedirect = true,
                                                            .timeoutSeconds = context.hooks.timeoutSeconds,
                                                            .completeHeaders = true,
                                                            .whileWaiting = context.hooks.whileWaiting,
                                                            .cancelRequested = context.hooks.cancelRequested,
                                                            .exchangeResult = &exchange});
        ref = text::textBetween(text::bytesAsText(body), "<a href=\"", "\"");
        // An address libcurl cannot read never went out: it is not a link.
        if (!exchange.ok() && exchange.code != http::ErrorCode::InvalidArgument) {
            result = {.result = ReferenceResult::ShortLinkFailed, .shortLink = std::move(exchange)};
        }
    }
    Text id = holdsHost(ref, context.settings.sharePageHost) ? text::textBetween(ref, "video/", "/?") : ref;
    if (result.result == ReferenceResult::Id && !text::isAllDigits(id)) {
        result.result = ReferenceResult::NoId;
    }
    return id;
}

bool hasVideoIdLength(std::string_view id) {
    return id.size() >= kLeastIdDigits && id.size() <= kMostIdDigits;
}

Text sharePageUrl(const Text& id, const AnalysisSettings& settings) {
    return settings.sharePageOrigin + "/share/video/" + text::encodeUrlComponent(id);
}

}  // namespace trevolan::analysis
