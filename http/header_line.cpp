#include "http/header_line.h"

#include "text/trim.h"

namespace trevolan::http {

text::Text headerLineName(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    return text::Text(text::trimSpaces(line.substr(0, colon)));
}

text::Text headerLineValue(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {};
    }
    return text::Text(text::trimSpaces(line.substr(colon + 1)));
}

text::Text base64Encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    text::Text out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const auto byteAt = [&](std::size_t k) {
            return k < left ? static_cast<unsigned>(static_cast<unsigned char>(bytes[i + k])) : 0U;
        };
        const unsigned group = byteAt(0) << 16 | byteAt(1) << 8 | byteAt(2);
        out += kAlphabet[(group >> 18) & 63U];
        out += kAlphabet[(group >> 12) & 63U];
        out += left > 1 ? kAlphabet[(group >> 6) & 63U] : '=';
        out += left > 2 ? kAlphabet[group & 63U] : '=';
    }
    return out;
}

text::Text base64Encode(const text::ByteBlock& bytes) {
    return base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace trevolan::http
