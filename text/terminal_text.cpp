#include "text/terminal_text.h"

#include <cstdio>

#include "text/display_width.h"
#include "text/utf8.h"

namespace trevolan::text {
namespace {

bool isBidiControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The escaped form of one character at the start of `rest`, or nothing when it
// may go to the terminal as it is. `length` is set to its bytes.
std::optional<Text> escapedCharacter(std::string_view rest, std::size_t& length) {
    const auto first = static_cast<unsigned char>(rest.front());
    char buffer[16];
    if (first < 0x80) {
        length = 1;
        if ((first < 0x20 && first != '\t') || first == 0x7F) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", first);
            return Text(buffer);
        }
        return std::nullopt;
    }
    const char32_t c = decodeUtf8(rest, length);
    if (c == 0xFFFD && !(length == 3 && rest.substr(0, 3) == "\xEF\xBF\xBD")) {
        // Bytes that are no UTF-8: each shown as its value.
        Text out;
        for (std::size_t i = 0; i < length; ++i) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(rest[i]));
            out += buffer;
        }
        return out;
    }
    if ((c >= 0x80 && c <= 0x9F) || isBidiControl(c)) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
        return Text(buffer);
    }
    return std::nullopt;
}

}  // namespace

Text terminalText(std::string_view text, std::optional<int> maxWidth) {
    Text out;
    int width = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Past the width only the cut is left to make: the rest is not read.
        if (maxWidth && width > *maxWidth) {
            break;
        }
        std::size_t length = 0;
        const std::optional<Text> escaped = escapedCharacter(text.substr(at), length);
        const std::string_view piece = escaped ? std::string_view(*escaped) : text.substr(at, length);
        out.append(piece);
        width += displayWidth(piece);
        at += length;
    }
    return maxWidth ? cutToWidth(out, *maxWidth) : out;
}

Text terminalLines(std::string_view text) {
    Text out;
    while (!text.empty()) {
        const std::size_t lineFeed = text.find('\n');
        std::string_view line = text.substr(0, lineFeed);
        std::string_view end = lineFeed == std::string_view::npos ? "" : "\n";
        // A carriage return alone sends the cursor back over its line; before
        // a line feed it only ends the line, as in CSV.
        if (!end.empty() && line.ends_with('\r')) {
            line.remove_suffix(1);
            end = "\r\n";
        }
        out += terminalText(line);
        out += end;
        text.remove_prefix(lineFeed == std::string_view::npos ? text.size() : lineFeed + 1);
    }
    return out;
}

}  // namespace trevolan::text
