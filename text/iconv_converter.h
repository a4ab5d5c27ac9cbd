#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trevolan::text {

// Owns one iconv descriptor. Conversion stops at the first byte iconv refuses
// and says why, so that callers can apply their own replacement rule and go on.
class IconvConverter {
public:
    IconvConverter(const char* toCode, const char* fromCode);
    ~IconvConverter();
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool valid() const { return m_cd != invalidDescriptor(); }

    enum class Stop { Done, Invalid, Incomplete };
    struct Step {
        std::size_t consumed = 0;
        Stop stop = Stop::Done;
    };

    // Appends the converted form of the longest convertible prefix of `in` to `out`.
    Step convert(std::string_view in, std::string& out);

    // Converts all of `in`: each byte that starts an invalid sequence becomes
    // `replacement` and conversion goes on after it; a sequence cut off at the
    // end becomes one `replacement`. Empty when the descriptor is not valid.
    std::string convertReplacing(std::string_view in, std::string_view replacement);

private:
    static iconv_t invalidDescriptor() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd;
};

}  // namespace trevolan::text
