#include "text/js_unescape.h"

#include "text/code_page.h"
#include "text/markers.h"

namespace trevolan::text {
namespace {

constexpr std::string_view kCrLfMarker = "{$}";
constexpr std::string_view kRightQuote = "\xE2\x80\x99";  // U+2019, stands in for "'"

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c - u'A' + 10;
    }
    return -1;
}

// The value of `count` hexadecimal digits at `pos`, or -1 when they are not all there.
long hexAt(std::u16string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = hexValue(s[pos + i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

bool isOctal(char16_t c) {
    return c >= u'0' && c <= u'7';
}

}  // namespace

Text prepareForLiteral(const Text& text) {
    Text prepared = replaceAll(text, "\r\n", kCrLfMarker);
    if (prepared.starts_with('\r')) {
        prepared.erase(0, 1);
    }
    if (prepared.find("\\u") != Text::npos) {
        prepared = replaceAll(prepared, "\\u", "%u");
    }
    return replaceAll(prepared, "'", kRightQuote);
}

std::optional<std::u16string> decodeStringLiteral(std::u16string_view body) {
    std::u16string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char16_t c = body[i];
        if (isLineTerminator(c) || c == u'\'') {
            return std::nullopt;  // a line break or the quote would end the literal
        }
        if (c != u'\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 == body.size()) {
            return std::nullopt;  // the backslash would escape the closing quote
        }
        const char16_t e = body[++i];
        switch (e) {
        case u'n':
            out.push_back(u'\n');
            break;
        case u't':
            out.push_back(u'\t');
            break;
        case u'r':
            out.push_back(u'\r');
            break;
        case u'b':
            out.push_back(u'\b');
            break;
        case u'f':
            out.push_back(u'\f');
            break;
        case u'v':
            out.push_back(u'\v');
            break;
        case u'\r':
            // A line continuation; CR LF counts as one line terminator.
            if (i + 1 < body.size() && body[i + 1] == u'\n') {
                ++i;
            }
            break;
        case u'\n':
        case u'\u2028':
        case u'\u2029':
            break;
        case u'x':
        case u'u': {
            const std::size_t digits = e == u'x' ? 2 : 4;
            const long value = hexAt(body, i + 1, digits);
            if (value < 0) {
                out.push_back(e);  // a broken escape keeps its letter, as JScript does
            } else {
                out.push_back(static_cast<char16_t>(value));
                i += digits;
            }
            break;
        }
        default:
            if (isOctal(e)) {
                // Legacy octal escape: up to three digits, at most \377.
                unsigned value = static_cast<unsigned>(e - u'0');
                const std::size_t maxDigits = e <= u'3' ? 3 : 2;
                std::size_t n = 1;
                while (n < maxDigits && i + 1 < body.size() && isOctal(body[i + 1])) {
                    value = value * 8 + static_cast<unsigned>(body[++i] - u'0');
                    ++n;
                }
                out.push_back(static_cast<char16_t>(value));
            } else {
                out.push_back(e);  // any other escaped character stands for itself
            }
            break;
        }
    }
    return out;
}

std::u16string decodePercentUnits(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'%') {
            if (i + 1 < text.size() && text[i + 1] == u'u') {
                const long value = hexAt(text, i + 2, 4);
                if (value >= 0) {
                    out.push_back(static_cast<char16_t>(value));
                    i += 5;
                    continue;
                }
            }
            const long value = hexAt(text, i + 1, 2);
            if (value >= 0) {
                out.push_back(static_cast<char16_t>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

Text decodePercentU(const Text& text) {
    return Text(untilZeroByte(utf16ToUtf8(decodePercentUnits(utf8ToUtf16(untilZeroByte(text))))));
}

Text restoreFromLiteral(Text text) {
    return replaceAll(replaceAll(text, kRightQuote, "'"), kCrLfMarker, "\r\n");
}

Text jsUnescape(const Text& text) {
    const Text prepared = prepareForLiteral(Text(untilZeroByte(text)));
    Text taken;
    if (const auto literal = decodeStringLiteral(utf8ToUtf16(prepared))) {
        taken = Text(untilZeroByte(utf16ToUtf8(decodePercentUnits(*literal))));
    }
    if (taken.empty()) {
        taken = decodePercentU(prepared);
    }
    return restoreFromLiteral(std::move(taken));
}

}  // namespace trevolan::text
