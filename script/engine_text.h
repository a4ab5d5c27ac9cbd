#pragma once

#include <string>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::script {

using text::Text;

// Duktape keeps strings as CESU-8: every UTF-16 code unit of the script's view of
// the string is one UTF-8-style sequence, so a character beyond U+FFFF is a
// surrogate pair of two 3-byte sequences and has length 2 in script code. The
// program's texts are UTF-8. These convert between the two.

// UTF-8 -> CESU-8. The text ends at its first zero byte; each invalid UTF-8
// sequence becomes U+FFFD.
std::string toEngineText(std::string_view utf8);

// CESU-8 (or Duktape's extended UTF-8) -> UTF-8. Surrogate pairs join into one
// character; unpaired surrogates and malformed bytes become U+FFFD. The text
// ends at the first U+0000.
Text fromEngineText(std::string_view engineText);

}  // namespace trevolan::script
