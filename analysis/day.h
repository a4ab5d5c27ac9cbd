#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/dates.h"
#include "analysis/metrics.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// One count of a day: the text exactly as the API gave it (the digits of a
// JSON number, or a string as received), which every display shows, and the
// whole number it stands for, which figures are computed from.
struct Count {
    Text given;
    std::optional<std::int64_t> value;  // none for a text that is no whole decimal number

    friend bool operator==(const Count&, const Count&) = default;
};

// The count a text stands for: its value when it is a whole decimal number
// (an optional "-", then digits) within 64 bits.
Count countOf(std::string_view given);

using DayCounts = std::array<Count, kMetrics.size()>;

// One day of a video's figures.
struct Day {
    Text date;  // as received
    DayKey key;
    DayCounts counts;  // in kMetrics order

    const Count& count(std::size_t metric) const { return counts[metric]; }
    const Count& plays() const { return counts[kPlays]; }

    friend bool operator==(const Day&, const Day&) = default;
};

// A day from its date and its counts' texts in kMetrics order.
Day makeDay(std::string_view date, const std::array<Text, kMetrics.size()>& counts);

}  // namespace trevolan::analysis
