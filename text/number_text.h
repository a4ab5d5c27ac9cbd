#pragma once

#include <string>
#include <string_view>

namespace trevolan::text {

// Reads a number the way the program reads every number from a text: leading
// spaces skipped, full-width forms of ASCII characters taken as those characters,
// then the longest decimal prefix (sign, digits, point, exponent); 0 when none.
double textToNumber(std::string_view text);

// Writes a number with up to 13 significant digits and no trailing zeros, as
// printf "%.13g" does in the C locale, whatever the process locale is.
std::string numberToText(double value);

}  // namespace trevolan::text
