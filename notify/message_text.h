#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::notify {

// The text as valid UTF-8: every sequence that is no character (a stray byte,
// a cut-off sequence, an encoded surrogate) becomes U+FFFD. D-Bus refuses a
// message whose strings are not valid UTF-8, and so does a JSON reader.
text::Text validUtf8(std::string_view text);

// The text as a JSON string literal, quotes included: quote, backslash and
// every control character below U+0020 escaped, the rest as valid UTF-8.
text::Text jsonString(std::string_view text);

}  // namespace trevolan::notify
