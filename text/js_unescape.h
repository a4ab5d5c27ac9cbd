#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::text {

// Turns "\u" and "%u" escapes of a text into characters, the way a script's
// unescape() of a single-quoted string literal holding the text would, without
// any script engine: the text is decoded natively and never becomes code.
//
// Steps: CR LF becomes "{$}"; a leading CR is dropped; "\u" becomes "%u"; "'"
// becomes U+2019. The result is then read as the body of a single-quoted string
// literal (ECMAScript escapes, line continuations, legacy octal, unknown escapes
// lose their backslash) and passed through decodePercentU. Where such a literal
// would not compile (a CR, LF, U+2028 or U+2029 left standing, or a trailing lone
// backslash) or the decoded value is empty, the prepared text with only its
// percent escapes decoded is taken instead. Finally U+2019 becomes "'" and
// "{$}" becomes CR LF.
Text jsUnescape(const Text& text);

// The first half of jsUnescape: the four preparing steps listed above that make
// the text fit into a single-quoted literal.
Text prepareForLiteral(const Text& text);

// Decodes the body of a single-quoted ECMAScript string literal; nothing when
// the literal would not compile.
std::optional<std::u16string> decodeStringLiteral(std::u16string_view body);

// ECMAScript unescape(): "%uXXXX" and "%XX" (hexadecimal digits) become the
// UTF-16 unit of that code; every other character stays. The text ends at the
// first zero character, as every text does.
Text decodePercentU(const Text& text);
std::u16string decodePercentUnits(std::u16string_view text);

// The final step of jsUnescape: U+2019 back to "'", "{$}" back to CR LF.
Text restoreFromLiteral(Text text);

}  // namespace trevolan::text
