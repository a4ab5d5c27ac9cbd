#pragma once

#include <string>
#include <string_view>

namespace trevolan::text {

// The columns of a terminal a UTF-8 text takes: 2 for East Asian wide and
// full-width characters, 0 for combining marks and zero-width characters,
// 1 for the rest.
int displayWidth(std::string_view utf8);

// Where a text cut to a width ends.
inline constexpr std::string_view kEllipsis = "…";

// The text when it takes at most `maxWidth` columns; otherwise as many of its
// first characters as fit with "…" after them, spaces before the "…" dropped.
std::string cutToWidth(std::string_view utf8, int maxWidth);

}  // namespace trevolan::text
