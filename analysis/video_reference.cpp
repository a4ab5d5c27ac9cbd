#include "analysis/video_reference.h"

#include "http/object_request.h"
#include "text/markers.h"

namespace trevolan::analysis {
namespace {

// An empty host setting marks nothing (an empty text is in every text).
bool holdsHost(const Text& text, const Text& host) {
    return !host.empty() && text::findMarker(text, host) != Text::npos;
}

}  // namespace

Text resolveVideoId(const Text& videoRef, const AnalysisContext& context) {
    Text ref = videoRef;
    if (holdsHost(ref, context.settings.shortLinkHost)) {
        const auto body = http::httpObjectRequest(ref, {.noRedirect = true,
                                                        .timeoutSeconds = context.hooks.timeoutSeconds,
                                                        .completeHeaders = true,
                                                        .whileWaiting = context.hooks.whileWaiting,
                                                        .cancelRequested = context.hooks.cancelRequested});
        ref = text::textBetween(text::bytesAsText(body), "<a href=\"", "\"");
    }
    if (holdsHost(ref, context.settings.sharePageHost)) {
        return text::textBetween(ref, "video/", "/?");
    }
    return ref;
}

Text sharePageUrl(const Text& id, const AnalysisSettings& settings) {
    return settings.sharePageOrigin + "/share/video/" + encodeUrlComponent(id);
}

}  // namespace trevolan::analysis
