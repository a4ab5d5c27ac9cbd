#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevolan::fuzz {

// The input as text, and cut into pieces at a separator byte, so that one
// input can feed a function of several texts.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::vector<std::string> pieces(std::string_view input, char separator, std::size_t atMost) {
    std::vector<std::string> out;
    while (out.size() + 1 < atMost) {
        const auto at = input.find(separator);
        if (at == std::string_view::npos) {
            break;
        }
        out.emplace_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    out.emplace_back(input);
    out.resize(atMost);
    return out;
}

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
inline bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

// A property that must hold; a failure stops the fuzzer with the input.
[[noreturn]] void fail(const char* what);
#define TREVOLAN_FUZZ_CHECK(condition)          \
    do {                                        \
        if (!(condition)) {                     \
            ::trevolan::fuzz::fail(#condition); \
        }                                       \
    } while (false)

}  // namespace trevolan::fuzz
