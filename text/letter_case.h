#pragma once

#include <cstddef>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::text {

// Comparison and search that ignore the case of ASCII letters; every other
// byte must match exactly.

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
// The position of the first `probe` at or after `from`; npos when there is none.
std::size_t findIgnoringCase(std::string_view text, std::string_view probe, std::size_t from = 0);
bool containsIgnoringCase(std::string_view text, std::string_view probe);
// Every occurrence of `probe` removed, letter case ignored.
Text removeIgnoringCase(std::string_view text, std::string_view probe);

}  // namespace trevolan::text
