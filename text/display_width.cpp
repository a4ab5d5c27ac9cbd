#include "text/display_width.h"

#include <algorithm>
#include <initializer_list>

#include "text/utf8.h"

namespace trevolan::text {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

bool inRanges(char32_t cp, std::initializer_list<Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [cp](const Range& r) { return cp >= r.first && cp <= r.last; });
}

int codePointWidth(char32_t cp) {
    if (inRanges(cp, {{0x0300, 0x036F},
                      {0x1AB0, 0x1AFF},
                      {0x200B, 0x200F},
                      {0x20D0, 0x20FF},
                      {0xFE00, 0xFE0F},
                      {0xFE20, 0xFE2F},
                      {0xE0100, 0xE01EF}})) {
        return 0;
    }
    // East Asian Wide and Fullwidth (Unicode's EastAsianWidth W and F), in blocks.
    if (inRanges(cp, {{0x1100, 0x115F},
                      {0x231A, 0x231B},
                      {0x2E80, 0x303E},
                      {0x3041, 0x33FF},
                      {0x3400, 0x4DBF},
                      {0x4E00, 0x9FFF},
                      {0xA000, 0xA4CF},
                      {0xAC00, 0xD7A3},
                      {0xF900, 0xFAFF},
                      {0xFE30, 0xFE4F},
                      {0xFF00, 0xFF60},
                      {0xFFE0, 0xFFE6},
                      {0x1F300, 0x1F64F},
                      {0x1F900, 0x1F9FF},
                      {0x20000, 0x3FFFD}})) {
        return 2;
    }
    return 1;
}

}  // namespace

int displayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        width += codePointWidth(decodeUtf8(utf8.substr(at), length));
        at += length;
    }
    return width;
}

std::string cutToWidth(std::string_view utf8, int maxWidth) {
    if (displayWidth(utf8) <= maxWidth) {
        return std::string(utf8);
    }
    const int room = maxWidth - displayWidth(kEllipsis);
    std::string out;
    int width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 0;
        decodeUtf8(utf8.substr(at), length);
        const std::string_view character = utf8.substr(at, length);
        const int characterWidth = displayWidth(character);
        if (width + characterWidth > room) {
            break;
        }
        out.append(character);
        width += characterWidth;
        at += length;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out.append(kEllipsis);
}

}  // namespace trevolan::text
