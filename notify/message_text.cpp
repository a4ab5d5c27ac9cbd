#include "notify/message_text.h"

#include "text/utf8.h"

namespace trevolan::notify {
namespace {

// The characters of `text` in turn, each as U+FFFD where it cannot be read.
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    while (!text.empty()) {
        std::size_t length = 0;
        char32_t character = text::decodeUtf8(text, length);
        if (character >= 0xD800 && character <= 0xDFFF) {
            character = text::kReplacementCharacter;
        }
        visit(character);
        text.remove_prefix(length);
    }
}

}  // namespace

text::Text validUtf8(std::string_view text) {
    text::Text out;
    out.reserve(text.size());
    forEachCharacter(text, [&](char32_t character) { text::appendUtf8(out, character); });
    return out;
}

text::Text jsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    text::Text out;
    out.reserve(text.size() + 2);
    out += '"';
    forEachCharacter(text, [&](char32_t character) {
        switch (character) {
        case U'"':
            out += "\\\"";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\n':
            out += "\\n";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\t':
            out += "\\t";
            return;
        default:
            break;
        }
        if (character < 0x20) {
            out += "\\u00";
            out += kHex[character >> 4];
            out += kHex[character & 0xF];
            return;
        }
        text::appendUtf8(out, character);
    });
    out += '"';
    return out;
}

text::Text markupEscaped(std::string_view text) {
    text::Text out;
    out.reserve(text.size());
    for (const char c : validUtf8(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacter(text, [&](char32_t) { ++count; });
    return count;
}

text::Text cutToCharacters(std::string_view text, std::size_t maxCharacters) {
    if (characterCount(text) <= maxCharacters) {
        return validUtf8(text);
    }
    text::Text out;
    std::size_t kept = 0;
    // Room for the "…" that says the text goes on.
    forEachCharacter(text, [&](char32_t character) {
        if (kept + 1 < maxCharacters) {
            text::appendUtf8(out, character);
            ++kept;
        }
    });
    if (maxCharacters > 0) {
        out += "…";
    }
    return out;
}

text::Text cutToBytes(std::string_view text, std::size_t maxBytes) {
    text::Text out = validUtf8(text);
    if (out.size() <= maxBytes) {
        return out;
    }
    constexpr std::string_view kEllipsis = "…";
    if (maxBytes < kEllipsis.size()) {
        return {};
    }
    std::size_t end = maxBytes - kEllipsis.size();
    while (end > 0 && text::isContinuationByte(out[end])) {
        --end;
    }
    out.resize(end);
    out += kEllipsis;
    return out;
}

text::Text oneLine(std::string_view text, std::size_t maxCharacters) {
    text::Text line;
    line.reserve(text.size());
    forEachCharacter(text, [&](char32_t character) {
        const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
        text::appendUtf8(line, control || character == 0x2028 || character == 0x2029 ? U' ' : character);
    });
    return cutToCharacters(line, maxCharacters);
}

std::size_t entriesThatFit(std::span<const text::Text> entries, const MessageLimits& limits,
                           std::string_view overflow) {
    // The size of the first `count` entries joined by line breaks.
    std::size_t size = 0;
    std::size_t count = 0;
    const auto joined = [&](const text::Text& entry) { return size + (count > 0 ? 1 : 0) + limits.measure(entry); };
    std::size_t all = 0;
    for (const text::Text& entry : entries) {
        all = joined(entry);
        size = all;
        ++count;
    }
    if (entries.size() <= limits.entries && all <= limits.size) {
        return entries.size();
    }
    // Room kept for the overflow line; the entries before it as they fit.
    const std::size_t room = 1 + limits.measure(overflow);
    size = 0;
    count = 0;
    for (const text::Text& entry : entries) {
        if (count == limits.entries || joined(entry) + room > limits.size) {
            break;
        }
        size = joined(entry);
        ++count;
    }
    return count;
}

}  // namespace trevolan::notify
