#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text_types.h"

namespace trevolan::http {

using text::Text;

// Header text: lines separated by "\r\n", each a name, a colon and a value.
// Cookie text: name=value items separated by "; ".
//
// Searches step over whole UTF-8 characters: a marker only matches where a
// character starts and ends, never inside a multi-byte character.

// Splits at `separator`; an empty text gives no items, and a separator at the
// very end opens no further item. Empty items between separators are kept.
std::vector<Text> splitText(std::string_view text, std::string_view separator);
Text joinText(const std::vector<Text>& items, std::string_view separator);

// Finds `marker` in `text` at or after `from` (first) or at the last place,
// counting whole characters only; npos when it does not occur.
std::size_t findMarker(std::string_view text, std::string_view marker, std::size_t from = 0);
std::size_t findLastMarker(std::string_view text, std::string_view marker);

// The first character upper-cased when it is a-z; the rest unchanged.
Text capitalizeFirst(std::string_view text);

// Drops lines without a colon and capitalises each part of every header name
// ("user-agent: x" -> "User-Agent: x"); values stay. No trailing "\r\n".
Text capitalizeHeaderNames(std::string_view headers);

// The text before the first occurrence of the marker; empty when it does not occur.
Text textBefore(std::string_view text, std::string_view marker);

// The text after the last occurrence of the marker; empty when it does not occur.
Text textAfter(std::string_view text, std::string_view marker);

// The text between the first start marker and the next end marker; empty when
// either is missing. "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

// The cookie text of the "Set-Cookie" lines of a response's headers: each
// cookie's first name=value pair, joined by "; ".
Text collectSetCookies(std::string_view headers);

// Merges received cookies into the sent ones: received first, then the sent
// cookies whose names were not received, "=deleted" cookies dropped, repeats
// removed. `sent` and `received` come back trimmed; `sent` also holds the result.
Text mergeCookieText(Text& sent, Text& received);

// An item's name: the part before its first "=", trimmed.
Text cookieName(std::string_view item);

bool hasCookieNamed(const std::vector<Text>& items, std::string_view name);

// The text without repeated items, in order of first appearance.
Text uniqueItems(std::string_view text, std::string_view separator);

// 1-based position of the first item equal to `item`, or -1.
int indexOfItem(const std::vector<Text>& items, std::string_view item);

// Case-insensitive ASCII comparison and search (npos when not found).
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::size_t findIgnoringCase(std::string_view text, std::string_view probe, std::size_t from = 0);
bool containsIgnoringCase(std::string_view text, std::string_view probe);
// Every occurrence of `probe` removed, letter case ignored.
Text removeIgnoringCase(std::string_view text, std::string_view probe);

}  // namespace trevolan::http
