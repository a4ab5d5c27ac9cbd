#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// A text as a JSON string literal: quotes, backslashes and control characters
// escaped, everything else (UTF-8 included) as it is.
Text jsonString(std::string_view value);

// Whether a text is a JSON number as RFC 8259 writes one
// (-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?), and so may stand in JSON unquoted.
bool isJsonNumber(std::string_view s);

}  // namespace trevolan::analysis
