#pragma once

#include <cstddef>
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

// Decodes one UTF-8 character at the start of `bytes` (not empty). Sets `length`
// to the bytes it takes; an invalid sequence gives U+FFFD and the length of its
// maximal invalid prefix (at least 1).
char32_t decodeUtf8(std::string_view bytes, std::size_t& length);

// Walks a UTF-8 text forward in UTF-16 code units, giving the byte offset at
// which a unit index starts. Indexes must not decrease between calls (matches
// come in order); an index inside a surrogate pair gives the pair's start.
class Utf16Cursor {
public:
    explicit Utf16Cursor(std::string_view utf8) : m_text(utf8) {}
    std::size_t byteOffset(std::size_t unitIndex);

private:
    std::string_view m_text;
    std::size_t m_unit = 0;
    std::size_t m_byte = 0;
};

}  // namespace trevolan::script
