#pragma once

#include "analysis/analysis_context.h"

namespace trevolan::analysis {

// Turns what the user typed (already trimmed) into a video id: a short link is
// fetched once with redirects off and the id read from the share-page address
// its redirect page points to; a share-page address gives the text between
// "video/" and "/?"; anything else is taken as the id itself. Never validated.
Text resolveVideoId(const Text& videoRef, const AnalysisContext& context);

// The share-page address of a video: sharePageOrigin "/share/video/" id, the id
// percent-encoded.
Text sharePageUrl(const Text& id, const AnalysisSettings& settings);

}  // namespace trevolan::analysis
