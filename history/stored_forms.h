#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/text_types.h"

namespace trevolan::history {

using text::Text;

// The compact form in which the store keeps a count, which gives the text
// back exactly. (Dates are keyed by analysis::dateNumber.)

// The integer a count stands for when writing that integer in decimal gives
// back the same text ("0", "12", "-3"; not "007", "+1", "-0", "1.0", " 1" or
// anything beyond 64 bits), so that keeping the integer loses nothing.
std::optional<std::int64_t> exactInteger(std::string_view text);

// Times are kept as whole seconds since 1970. The seconds the program's clock
// can hold (about ±292 years); a stored time outside them is damage.
inline constexpr std::int64_t kLatestStoredSeconds =
    std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::time_point::max()).time_since_epoch().count();
inline constexpr std::int64_t kEarliestStoredSeconds =
    std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::time_point::min()).time_since_epoch().count();

}  // namespace trevolan::history
