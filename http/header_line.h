#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::http {

// The part of a header line before its first ":", trimmed of spaces at both
// ends; empty when the line has no ":".
text::Text headerLineName(std::string_view line);

// The part after the first ":", trimmed at both ends; further colons stay
// ("Referer: http://a/b" gives "http://a/b"). Empty when there is no ":".
text::Text headerLineValue(std::string_view line);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
text::Text base64Encode(const text::ByteBlock& bytes);
text::Text base64Encode(std::string_view bytes);

}  // namespace trevolan::http
