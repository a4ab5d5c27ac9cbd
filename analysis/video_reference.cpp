#include "analysis/video_reference.h"

#include <algorithm>

#include "http/object/http_object_request.h"
#include "http/transfer/url_parts.h"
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

// The port a request to an address of the scheme goes to when it names none.
std::string_view schemePort(std::string_view scheme) {
    return scheme == "https" ? "443" : "80";
}

// `address` as libcurl writes it back when it is a short link (shortLinkIn);
// none otherwise. The setting is read as libcurl reads a host and port.
std::optional<Text> asShortLink(std::string_view address, std::string_view shortLinkHost) {
    const std::optional<http::UrlParts> host =
        shortLinkHost.empty() ? std::nullopt : http::readUrl("http://" + Text(shortLinkHost) + "/");
    const std::optional<http::UrlParts> link = http::readUrl(address);
    if (!host || !link || (link->scheme != "http" && link->scheme != "https") ||
        !text::equalsIgnoringCase(link->host, host->host)) {
        return std::nullopt;
    }
    const std::string_view port = host->portNamed ? std::string_view(host->port) : schemePort(link->scheme);
    return link->port == port ? std::optional(link->url) : std::nullopt;
}

}  // namespace

std::optional<Text> shortLinkIn(std::string_view reference, std::string_view shortLinkHost) {
    // A reference that is one address as a whole is the first address read
    // here, and one link inside another's query is never taken.
    for (std::size_t at = 0; at < reference.size(); ++at) {
        const std::string_view rest = reference.substr(at);
        if (!startsWithScheme(rest)) {
            continue;
        }
        const auto end = std::find_if_not(rest.begin(), rest.end(), standsInAddress);
        const std::string_view address = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
        if (std::optional<Text> link = asShortLink(address, shortLinkHost)) {
            return link;
        }
        at += address.size() - 1;
    }
    return std::nullopt;
}

Text resolveVideoId(const Text& videoRef, const AnalysisContext& context, ReferenceOutcome* outcome) {
    ReferenceOutcome local;
    ReferenceOutcome& result = outcome != nullptr ? *outcome : local;
    result = {};
    Text ref = videoRef;
    if (const std::optional<Text> shortLink = shortLinkIn(ref, context.settings.shortLinkHost)) {
        http::CallResult exchange;
        const auto body = http::httpObjectRequest(*shortLink, {.noRedirect = true,
                                                               .timeoutSeconds = context.hooks.timeoutSeconds,
                                                               .completeHeaders = true,
                                                               .whileWaiting = context.hooks.whileWaiting,
                                                               .cancelRequested = context.hooks.cancelRequested,
                                                               .exchangeResult = &exchange});
        ref = text::textBetween(text::bytesAsText(body), "<a href=\"", "\"");
        if (!exchange.ok()) {
            result = {.result = ReferenceResult::ShortLinkFailed, .shortLink = std::move(exchange)};
        }
    }
    Text id = holdsHost(ref, context.settings.sharePageHost) ? text::textBetween(ref, "video/", "/?") : ref;
    if (result.result == ReferenceResult::Id && !text::isAllDigits(id)) {
        result.result = ReferenceResult::NoId;
    }
    return id;
}

bool isStoredVideoId(std::string_view id) {
    return text::isAllDigits(id) && id.size() >= kLeastIdDigits && id.size() <= kMostIdDigits;
}

Text sharePageUrl(const Text& id, const AnalysisSettings& settings) {
    return settings.sharePageOrigin + "/share/video/" + text::encodeUrlComponent(id);
}

}  // namespace trevolan::analysis
