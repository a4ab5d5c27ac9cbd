#pragma once

#include <string_view>

namespace trevolan::text {

// The full-width (ideographic) space U+3000.
inline constexpr std::string_view kFullWidthSpace = "\xE3\x80\x80";

// Removes ASCII spaces and full-width spaces at both ends; tabs and line breaks stay.
std::string_view trimSpaces(std::string_view text);

}  // namespace trevolan::text
