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

}  // namespace trevolan::notify
