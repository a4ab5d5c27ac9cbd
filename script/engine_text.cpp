#include "script/engine_text.h"

#include <algorithm>

#include "text/utf8.h"

namespace trevolan::script {
namespace {

using text::appendUtf8;
using text::decodeUtf8;
using text::kReplacementCharacter;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One sequence of Duktape's extended UTF-8 (which also holds CESU-8 surrogates);
// malformed input gives U+FFFD for one byte.
char32_t decodeExtended(std::string_view bytes, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t need = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        need = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        need = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        need = 3;
        cp = lead & 0x07;
    } else {
        length = 1;
        return kReplacementCharacter;
    }
    if (bytes.size() <= need) {
        length = 1;
        return kReplacementCharacter;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!text::isContinuationByte(bytes[i])) {
            length = 1;
            return kReplacementCharacter;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    length = need + 1;
    return cp;
}

}  // namespace

std::string toEngineText(std::string_view utf8) {
    utf8 = text::untilZeroByte(utf8);
    if (isAscii(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 2);
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t length = 0;
        char32_t cp = decodeUtf8(utf8.substr(i), length);
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            appendUtf8(out, 0xD800 + (cp >> 10));
            appendUtf8(out, 0xDC00 + (cp & 0x3FF));
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

Text fromEngineText(std::string_view engineText) {
    engineText = text::untilZeroByte(engineText);
    if (isAscii(engineText)) {
        return Text(engineText);
    }
    Text out;
    out.reserve(engineText.size());
    std::size_t i = 0;
    while (i < engineText.size()) {
        std::size_t length = 0;
        char32_t cp = decodeExtended(engineText.substr(i), length);
        i += length;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::size_t nextLength = 0;
            if (i < engineText.size()) {
                const char32_t next = decodeExtended(engineText.substr(i), nextLength);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    i += nextLength;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                } else {
                    cp = kReplacementCharacter;
                }
            } else {
                cp = kReplacementCharacter;
            }
        } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = kReplacementCharacter;
        }
        appendUtf8(out, cp);
    }
    return out;
}

}  // namespace trevolan::script
