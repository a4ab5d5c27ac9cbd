#include "history/stored_forms.h"

#include <charconv>
#include <system_error>

namespace trevolan::history {

std::optional<std::int64_t> exactInteger(std::string_view text) {
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    // No leading zero (but "0" itself), and no "-0".
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || digits.size() < text.size()))) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace trevolan::history
