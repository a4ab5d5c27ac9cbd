#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "analysis/analysis_context.h"
#include "analysis/analysis_outcome.h"

namespace trevolan::analysis {

// The short link in `reference`, as libcurl writes it back (and is asked
// for): the reference itself when it is one, else the first short link in it,
// as in the share message the phone app copies ("8.76 复制打开抖音，看看【…】
// https://v.douyin.com/AbCd123/ 02/18 eBt:/"), an address ending at white
// space or at the first character that cannot stand in one (full-width
// punctuation included). None when it holds no short link.
//
// A short link is an http or https URL whose host, as libcurl's URL parser
// reads it, is `shortLinkHost`'s host (letter case aside), on the port
// `shortLinkHost` names, or on the scheme's own port when it names none. An
// address that holds the host's name anywhere else (its path, its query, a
// user name before "@") is none, and is never asked: a reference may come
// from anyone (a share message, a team's history).
std::optional<Text> shortLinkIn(std::string_view reference, std::string_view shortLinkHost);

// Turns what the user typed (already trimmed) into a video id: a short link
// (or the share message around one, shortLinkIn) is fetched once with
// redirects off and the id read from the share-page address its redirect
// page points to; a share-page address gives the text between "video/" and
// "/?"; anything else is taken as the id itself, and nothing is fetched. The
// id is never validated; `outcome`, when given, tells whether it can name a
// video and why not.
Text resolveVideoId(const Text& videoRef, const AnalysisContext& context, ReferenceOutcome* outcome = nullptr);

// The digits a video id of the service has: its ids are 64-bit numbers, of
// 19 digits since its first videos. A shorter or longer number is a typing
// slip; only what is kept to be asked again later (the monitoring list) and
// what is looked up among the stored videos is checked against it, an
// analysis asks the API whatever it is given.
inline constexpr std::size_t kLeastIdDigits = 15;
inline constexpr std::size_t kMostIdDigits = 20;

// Whether `id` has the form of a stored video's id: kLeastIdDigits to
// kMostIdDigits decimal digits and nothing else. A history may hold other
// texts as ids (anyone with access to a team's database can write one, an
// address say), which are not to be analysed or looked up: the refresh and
// the commands that take stored ids use none but these.
bool isStoredVideoId(std::string_view id);

// The share-page address of a video: sharePageOrigin "/share/video/" id, the id
// percent-encoded.
Text sharePageUrl(const Text& id, const AnalysisSettings& settings);

}  // namespace trevolan::analysis
