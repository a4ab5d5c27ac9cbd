#pragma once

#include <cstddef>
#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/analysis_outcome.h"

namespace trevolan::analysis {

// The short link inside a share message as the phone app copies it ("8.76
// 复制打开抖音，看看【…】 https://v.douyin.com/AbCd123/ 02/18 eBt:/"): the first
// http or https address in `reference` that holds `shortLinkHost`, ending at
// white space or at the first character that cannot stand in an address
// (full-width punctuation included). A reference that is one address as a
// whole, or that holds no such address, comes back unchanged.
Text shareMessageAddress(std::string_view reference, std::string_view shortLinkHost);

// Turns what the user typed (already trimmed) into a video id: a short link
// (or the share message around one) is fetched once with redirects off and the
// id read from the share-page address its redirect page points to; a
// share-page address gives the text between "video/" and "/?"; anything else
// is taken as the id itself. The id is never validated; `outcome`, when given,
// tells whether it can name a video and why not.
Text resolveVideoId(const Text& videoRef, const AnalysisContext& context, ReferenceOutcome* outcome = nullptr);

// The digits a video id of the service has: its ids are 64-bit numbers, of
// 19 digits since its first videos. A shorter or longer number is a typing
// slip; only what is kept to be asked again later (the monitoring list) is
// checked against it, an analysis asks the API whatever it is given.
inline constexpr std::size_t kLeastIdDigits = 15;
inline constexpr std::size_t kMostIdDigits = 20;
bool hasVideoIdLength(std::string_view id);

// The share-page address of a video: sharePageOrigin "/share/video/" id, the id
// percent-encoded.
Text sharePageUrl(const Text& id, const AnalysisSettings& settings);

}  // namespace trevolan::analysis
