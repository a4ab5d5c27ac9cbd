#include "text/iconv_converter.h"

#include <cerrno>

namespace trevolan::text {

IconvConverter::IconvConverter(const char* toCode, const char* fromCode) : m_cd(iconv_open(toCode, fromCode)) {}

IconvConverter::~IconvConverter() {
    if (valid()) {
        iconv_close(m_cd);
    }
}

IconvConverter::Step IconvConverter::convert(std::string_view in, std::string& out) {
    Step step;
    if (!valid()) {
        step.stop = Stop::Invalid;
        return step;
    }
    // iconv's interface is not const-correct; it never writes through the input.
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // clear state left by an earlier stop
    char buffer[4096];
    while (true) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc != static_cast<std::size_t>(-1)) {
            // Flush any shift state; none of our encodings keep one, but be correct.
            outPtr = buffer;
            outLeft = sizeof buffer;
            iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            break;
        }
        if (err == E2BIG) {
            continue;
        }
        step.stop = err == EINVAL ? Stop::Incomplete : Stop::Invalid;
        break;
    }
    step.consumed = in.size() - inLeft;
    return step;
}

std::string IconvConverter::convertReplacing(std::string_view in, std::string_view replacement) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        const Step step = convert(in, out);
        in.remove_prefix(step.consumed);
        if (step.stop == Stop::Done) {
            break;
        }
        out.append(replacement);
        if (step.stop == Stop::Incomplete) {
            break;
        }
        in.remove_prefix(1);
    }
    return out;
}

}  // namespace trevolan::text
