#include "analysis/trend_figures.h"

#include <cmath>
#include <limits>
#include <string>

#include "analysis/metrics.h"
#include "text/number_text.h"

namespace trevolan::analysis {

double roundRate(double rate) {
    const double scaled = std::fabs(rate) * 1000.0 + 1e-12;
    double whole = std::floor(scaled);
    if (scaled - whole >= 0.5) {
        whole += 1.0;
    }
    const double rounded = whole / 1000.0;
    return rate < 0 ? -rounded : rounded;
}

std::optional<double> rateOf(std::string_view countText, std::string_view playsText) {
    const double plays = text::textToNumber(playsText);
    if (!(plays > 1e-7)) {
        return std::nullopt;
    }
    return roundRate(text::textToNumber(countText) / plays * 100.0);
}

Text rateText(std::string_view countText, std::string_view playsText) {
    const std::optional<double> rate = rateOf(countText, playsText);
    return rate ? text::numberToText(*rate) : Text();
}

std::int64_t addToTotal(std::int64_t total, std::string_view countText) {
    const double count = text::textToNumber(countText);
    if (!std::isfinite(count)) {
        return 0;
    }
    // The count's whole part is added as an integer, so that a total keeps
    // every digit however large it grows (a double holds 53 bits).
    constexpr double kRange = 9223372036854775808.0;  // 2^63
    const double whole = std::trunc(count);
    std::int64_t sum = 0;
    if (whole >= kRange || whole < -kRange || __builtin_add_overflow(total, static_cast<std::int64_t>(whole), &sum)) {
        return whole > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    // The fraction left over can only move the sum toward zero, by one, when
    // its sign is the other one: 5 + -2.9 is 2.1, whose whole part is 2.
    const double fraction = count - whole;
    if (sum > 0 && fraction < 0) {
        return sum - 1;
    }
    if (sum < 0 && fraction > 0) {
        return sum + 1;
    }
    return sum;
}

Text totalsText(const TrendTotals& totals) {
    Text out;
    for (const Metric& metric : kMetrics) {
        out += (out.empty() ? "" : "  ") + Text(metric.totalName) + ":" + std::to_string(totals.*metric.total);
    }
    return out;
}

}  // namespace trevolan::analysis
