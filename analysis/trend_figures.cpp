#include "analysis/trend_figures.h"

#include <cmath>
#include <limits>
#include <string>

#include "analysis/day.h"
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
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
    // A whole decimal count, as the API gives nearly every one, is added as
    // the integer it is: through a double a count past 2^53 would lose its
    // last digits (3 + 9007199254740993 would give 9007199254740995).
    if (const std::optional<std::int64_t> whole = countOf(countText).value) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(total, *whole, &sum)) {
            return *whole > 0 ? kMost : kLeast;
        }
        return sum;
    }
    const double count = text::textToNumber(countText);
    if (!std::isfinite(count)) {
        return 0;
    }
    // Any other count (a fraction, an exponent, full-width digits) is read as
    // a number and its whole part added as an integer.
    constexpr double kRange = 9223372036854775808.0;  // 2^63
    const double whole = std::trunc(count);
    std::int64_t sum = 0;
    if (whole >= kRange || whole < -kRange || __builtin_add_overflow(total, static_cast<std::int64_t>(whole), &sum)) {
        return whole > 0 ? kMost : kLeast;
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
