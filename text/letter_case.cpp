#include "text/letter_case.h"

#include <algorithm>

namespace trevolan::text {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::size_t findIgnoringCase(std::string_view text, std::string_view probe, std::size_t from) {
    if (probe.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    for (std::size_t i = from; i + probe.size() <= text.size(); ++i) {
        if (equalsIgnoringCase(text.substr(i, probe.size()), probe)) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view probe) {
    return findIgnoringCase(text, probe) != std::string_view::npos;
}

Text removeIgnoringCase(std::string_view text, std::string_view probe) {
    Text out;
    std::size_t from = 0;
    for (auto at = findIgnoringCase(text, probe); !probe.empty() && at != std::string_view::npos;
         at = findIgnoringCase(text, probe, from)) {
        out.append(text.substr(from, at - from));
        from = at + probe.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace trevolan::text
