#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// A text as a JSON string literal: quotes, backslashes and control characters
// escaped, everything else (UTF-8 included) as it is.
Text jsonString(std::string_view value);

}  // namespace trevolan::analysis
