// jsUnescape and its parts on any text; a text never holds a zero byte after them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "text/js_unescape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trevolan::text;
    const Text input(trevolan::fuzz::asText(data, size));
    const Text unescaped = jsUnescape(input);
    TREVOLAN_FUZZ_CHECK(unescaped.find('\0') == Text::npos);
    const Text percent = decodePercentU(input);
    TREVOLAN_FUZZ_CHECK(percent.find('\0') == Text::npos);
    const Text prepared = prepareForLiteral(input);
    TREVOLAN_FUZZ_CHECK(restoreFromLiteral(prepared).size() <= input.size() + 2 * prepared.size());
    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    decodeStringLiteral(units);
    decodePercentUnits(units);
    return 0;
}
