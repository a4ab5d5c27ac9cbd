#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trevolan::text {

// UTF-8 read and written one character at a time, and the UTF-16 view of a
// UTF-8 text that script engines take.

// U+FFFD, which stands for every sequence that cannot be read or written.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// A byte that continues a multi-byte character (10xxxxxx).
inline bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Decodes one UTF-8 character at the start of `bytes` (not empty). Sets `length`
// to the bytes it takes; an invalid sequence gives U+FFFD and the length of its
// maximal invalid prefix (at least 1).
char32_t decodeUtf8(std::string_view bytes, std::size_t& length);

// Appends the code point in the UTF-8 form, up to four bytes; surrogates are
// written like any other code point (as CESU-8 needs them).
void appendUtf8(std::string& out, char32_t codePoint);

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

}  // namespace trevolan::text
