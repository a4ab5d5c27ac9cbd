#include "text/code_page.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "text/iconv_converter.h"
#include "text/utf8.h"

namespace trevolan::text {
namespace {

constexpr std::string_view kReplacementUtf16 = std::string_view("\xFD\xFF", 2);

// The iconv name of a code page number; other Windows code pages are tried by
// their "CPnnn" names, which glibc knows for the common ones.
std::string iconvName(std::int32_t codePage) {
    switch (codePage) {
    case kCodePageLocal:
    case kCodePageUtf8:
        return "UTF-8";
    case kCodePageGbk:
        return "CP936";
    default:
        return "CP" + std::to_string(codePage);
    }
}

bool isUtf8(std::int32_t codePage) {
    return codePage == kCodePageLocal || codePage == kCodePageUtf8;
}

// iconv_open is far dearer than a short conversion, so each thread keeps the
// descriptors it has opened; convert() clears their state on every use.
IconvConverter& converterFor(const std::string& toCode, const std::string& fromCode) {
    struct Entry {
        std::string to;
        std::string from;
        std::unique_ptr<IconvConverter> converter;
    };
    thread_local std::vector<Entry> cache;
    for (Entry& e : cache) {
        if (e.to == toCode && e.from == fromCode) {
            return *e.converter;
        }
    }
    cache.push_back({toCode, fromCode, std::make_unique<IconvConverter>(toCode.c_str(), fromCode.c_str())});
    return *cache.back().converter;
}

// UTF-16LE bytes up to (not including) the first zero unit; an odd last byte is dropped.
std::string_view untilZeroUnit(const ByteBlock& block) {
    const char* data = reinterpret_cast<const char*>(block.data());
    std::size_t units = block.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        if (block[2 * i] == 0 && block[2 * i + 1] == 0) {
            units = i;
            break;
        }
    }
    return {data, units * 2};
}

// Decodes `in` from `fromCode` into UTF-16LE bytes, replacing each byte that
// starts an invalid or cut-off sequence with U+FFFD. Nothing for an unknown code.
std::optional<std::string> decodeToUtf16le(std::string_view in, const std::string& fromCode) {
    IconvConverter& conv = converterFor("UTF-16LE", fromCode);
    if (!conv.valid()) {
        return std::nullopt;
    }
    return conv.convertReplacing(in, kReplacementUtf16);
}

bool isHighSurrogate(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

unsigned unitAt(std::string_view utf16le, std::size_t byteOffset) {
    return static_cast<unsigned char>(utf16le[byteOffset]) |
           static_cast<unsigned>(static_cast<unsigned char>(utf16le[byteOffset + 1])) << 8;
}

// Encodes UTF-16LE bytes into `toCode`; a character that cannot be written
// (unmappable, or an unpaired surrogate) becomes `replacement`, once per character.
std::string encodeFromUtf16le(std::string_view in, const std::string& toCode, std::string_view replacement) {
    std::string out;
    IconvConverter& conv = converterFor(toCode, "UTF-16LE");
    if (!conv.valid()) {
        return out;
    }
    out.reserve(in.size());
    in = in.substr(0, in.size() & ~std::size_t{1});
    while (!in.empty()) {
        const auto step = conv.convert(in, out);
        in.remove_prefix(step.consumed);
        if (step.stop == IconvConverter::Stop::Done) {
            break;
        }
        out.append(replacement);
        std::size_t skip = 2;
        if (in.size() >= 4 && isHighSurrogate(unitAt(in, 0)) && isLowSurrogate(unitAt(in, 2))) {
            skip = 4;
        }
        in.remove_prefix(std::min(skip, in.size()));
    }
    return out;
}

ByteBlock toBlock(std::string_view bytes) {
    return ByteBlock(bytes.begin(), bytes.end());
}

}  // namespace

ByteBlock codePageToUtf16(const Text& text, std::int32_t codePage, bool useCodePage) {
    const std::int32_t cp = useCodePage ? codePage : kCodePageUtf8;
    const std::string name = iconvName(cp);
    auto units = decodeToUtf16le(untilZeroByte(text), name);
    // A code page the converter does not know gives no block at all, not even
    // the terminating zero unit: nothing could be converted.
    if (!units) {
        return {};
    }
    units->append(2, '\0');
    return toBlock(*units);
}

Text utf16ToCodePage(const ByteBlock& utf16, std::int32_t codePage, bool useCodePage) {
    const std::int32_t cp = useCodePage ? codePage : kCodePageLocal;
    const std::string name = iconvName(cp);
    const std::string_view replacement = isUtf8(cp) ? kReplacementUtf8 : std::string_view("?");
    Text out = encodeFromUtf16le(untilZeroUnit(utf16), name, replacement);
    out.resize(untilZeroByte(out).size());
    return out;
}

Text utf8ToGbk(const Text& utf8) {
    return utf16ToCodePage(codePageToUtf16(utf8, kCodePageLocal, false), kCodePageGbk, true);
}

Text gbkToUtf8(const Text& gbk) {
    return utf16ToCodePage(codePageToUtf16(gbk, kCodePageGbk, true), kCodePageUtf8, true);
}

Text unicodeBytesToText(const ByteBlock& bytes) {
    return utf16ToCodePage(bytes, kCodePageLocal, false);
}

Text utf8ToLocal(const Text& utf8) {
    return utf16ToCodePage(codePageToUtf16(utf8, kCodePageUtf8, true), kCodePageLocal, false);
}

Text localToUtf8(const Text& local) {
    return utf16ToCodePage(codePageToUtf16(local, kCodePageLocal, false), kCodePageUtf8, true);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
    const std::string bytes = decodeToUtf16le(utf8, "UTF-8").value_or(std::string());
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(unitAt(bytes, 2 * i));
    }
    return units;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string bytes(utf16.size() * 2, '\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return encodeFromUtf16le(bytes, "UTF-8", kReplacementUtf8);
}

}  // namespace trevolan::text
