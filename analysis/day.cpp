/*
 * Builds a day from received texts: makeDay derives the key with dayKeyOf and passes each count
 * through countOf, which keeps the text even when it yields no value.
 */
#include "analysis/day.h"

#include <charconv>
#include <system_error>

namespace trevolan::analysis {

Count countOf(std::string_view given) {
    Count count{.given = Text(given), .value = std::nullopt};
    const std::string_view digits = !given.empty() && given.front() == '-' ? given.substr(1) : given;
    // A lone "-" leaves no digits and so has no value.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return count;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), value);
    // Digits beyond 64 bits, such as 9223372036854775808, fail here and keep only their text.
    if (error == std::errc() && end == given.data() + given.size()) {
        count.value = value;
    }
    return count;
}

Day makeDay(std::string_view date, const std::array<Text, kMetrics.size()>& counts) {
    Day day{.date = Text(date), .key = dayKeyOf(date), .counts = {}};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        day.counts[i] = countOf(counts[i]);
    }
    return day;
}

}  // namespace trevolan::analysis
