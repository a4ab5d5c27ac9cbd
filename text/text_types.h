#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trevolan::text {

// A text of the program: UTF-8 bytes. As with C strings, a text ends at its
// first zero byte wherever it is converted.
using Text = std::string;

// A counted block of bytes that may hold zero bytes (bodies, files, UTF-16 data).
using ByteBlock = std::vector<std::uint8_t>;

// The part of `bytes` that counts as text: everything before the first zero byte.
inline std::string_view untilZeroByte(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

// A byte block (a response body, say) taken as text: its bytes up to the first zero byte.
inline Text bytesAsText(const ByteBlock& bytes) {
    return Text(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
}

// A text as the bytes of a body: its bytes up to the first zero byte.
inline ByteBlock textAsBytes(std::string_view text) {
    const std::string_view part = untilZeroByte(text);
    return ByteBlock(part.begin(), part.end());
}

}  // namespace trevolan::text
