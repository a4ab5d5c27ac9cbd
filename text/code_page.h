#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::text {

// Code page numbers the program uses: Windows CP936 (GBK), UTF-8, and the local
// code page, which is UTF-8 on this platform.
inline constexpr std::int32_t kCodePageLocal = 0;
inline constexpr std::int32_t kCodePageGbk = 936;
inline constexpr std::int32_t kCodePageUtf8 = 65001;

// Converts the text (up to its first zero byte) from the code page into UTF-16LE
// bytes followed by one zero unit. With useCodePage false the text is read as
// UTF-8. Invalid input sequences become U+FFFD; nothing is reported.
ByteBlock codePageToUtf16(const Text& text, std::int32_t codePage, bool useCodePage);

// Converts UTF-16LE units up to the first zero unit into the code page. With
// useCodePage false the local code page is used. A character the code page lacks
// becomes '?', its default character (U+FFFD for an unpaired surrogate in UTF-8).
Text utf16ToCodePage(const ByteBlock& utf16, std::int32_t codePage, bool useCodePage);

Text utf8ToGbk(const Text& utf8);
Text gbkToUtf8(const Text& gbk);

// Reads the bytes as UTF-16LE code units (an odd last byte is ignored); the text
// ends at the first zero unit.
Text unicodeBytesToText(const ByteBlock& bytes);

// The pipeline's step between UTF-8 and the local code page: identity for valid
// UTF-8, U+FFFD for each invalid sequence; the text ends at its first zero byte.
Text utf8ToLocal(const Text& utf8);
Text localToUtf8(const Text& local);

// UTF-8 <-> UTF-16 code units, the form a script engine's strings take. Invalid
// UTF-8 and unpaired surrogates become U+FFFD. Zero units pass through.
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace trevolan::text
