#pragma once

#include <cstddef>
#include <span>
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

// The text with "&", "<" and ">" written as the entities of the notification
// markup, so that a server that renders markup in bodies shows it as text:
// no link, no image, no formatting from outside.
text::Text markupEscaped(std::string_view text);

// The characters of a text (as validUtf8 reads it).
std::size_t characterCount(std::string_view text);

// The text as valid UTF-8 in at most `maxCharacters` characters, ending in
// "…" when it was longer.
text::Text cutToCharacters(std::string_view text, std::size_t maxCharacters);

// The text as valid UTF-8 in at most `maxBytes` bytes, cut between two
// characters and ending in "…" when it was longer.
text::Text cutToBytes(std::string_view text, std::size_t maxBytes);

// The text on one line in at most `maxCharacters` characters: every control
// character (line breaks and tabs too), and the line and paragraph
// separators, as a space; cut as cutToCharacters cuts.
text::Text oneLine(std::string_view text, std::size_t maxCharacters);

// How much a message of entries may carry: at most `entries` of them, and a
// body (the entries joined by line breaks) of at most `size` as `measure`
// counts it (characterCount, or bytes).
struct MessageLimits {
    std::size_t entries = 0;
    std::size_t size = 0;
    std::size_t (*measure)(std::string_view) = characterCount;
};

// How many entries, from the first, go into such a message: all of them when
// they fit; otherwise as many as fit with `overflow` (the line that says how
// many more there are) after them on a line of its own.
std::size_t entriesThatFit(std::span<const text::Text> entries, const MessageLimits& limits, std::string_view overflow);

}  // namespace trevolan::notify
