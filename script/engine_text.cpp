#include "script/engine_text.h"

#include <algorithm>

namespace trevolan::script {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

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
        return kReplacement;
    }
    if (bytes.size() <= need) {
        length = 1;
        return kReplacement;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!isContinuation(b)) {
            length = 1;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    length = need + 1;
    return cp;
}

}  // namespace

char32_t decodeUtf8(std::string_view bytes, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Bounds of the second byte (RFC 3629: no overlongs, surrogates or > U+10FFFF).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return kReplacement;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        if (i >= bytes.size()) {
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) {
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
        length = i + 1;
    }
    return cp;
}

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
                    cp = kReplacement;
                }
            } else {
                cp = kReplacement;
            }
        } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::size_t Utf16Cursor::byteOffset(std::size_t unitIndex) {
    while (m_unit < unitIndex && m_byte < m_text.size()) {
        std::size_t length = 0;
        const char32_t cp = decodeUtf8(m_text.substr(m_byte), length);
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        if (m_unit + units > unitIndex) {
            break;  // inside a surrogate pair
        }
        m_unit += units;
        m_byte += length;
    }
    return m_byte;
}

}  // namespace trevolan::script
