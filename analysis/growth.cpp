#include "analysis/growth.h"

#include <cmath>
#include <cstdio>

namespace trevolan::analysis {

namespace {

// Calendar days from `from` to `to`, when both are calendar dates.
std::optional<std::int64_t> daysBetween(const DayKey& from, const DayKey& to) {
    const auto* start = std::get_if<CalendarDate>(&from);
    const auto* end = std::get_if<CalendarDate>(&to);
    if (start == nullptr || end == nullptr) {
        return std::nullopt;
    }
    return (*end - *start).count();
}

}  // namespace

std::vector<DayPlays> playsOf(std::span<const Day> days) {
    std::vector<DayPlays> plays;
    plays.reserve(days.size());
    for (const Day& day : days) {
        plays.push_back({.key = day.key, .plays = day.plays().value});
    }
    return plays;
}

Growth growthOf(std::span<const Day> days) {
    return growthOf(playsOf(days));
}

Growth growthOf(std::span<const DayPlays> days) {
    Growth growth;
    if (days.empty()) {
        return growth;
    }
    const DayPlays& latest = days.back();
    growth.latestDay = keyText(latest.key);
    growth.latestPlays = latest.plays;

    // The previous calendar day is the stored day just before the latest,
    // when it is one day earlier; a gap leaves no day to compare with.
    if (days.size() > 1 && growth.latestPlays) {
        const DayPlays& before = days[days.size() - 2];
        const std::optional<std::int64_t> previous = before.plays;
        std::int64_t change = 0;
        if (previous && daysBetween(before.key, latest.key) == 1 &&
            !__builtin_sub_overflow(*growth.latestPlays, *previous, &change)) {
            growth.change = change;
            if (*previous != 0) {
                growth.changePercent = 100.0 * static_cast<double>(change) / static_cast<double>(*previous);
            }
        }
    }

    const std::size_t recentFrom = days.size() > kRecentDays ? days.size() - kRecentDays : 0;
    double recentSum = 0;
    int recentCount = 0;
    std::int64_t total = 0;
    bool totalFits = true;
    const DayPlays* peak = nullptr;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::optional<std::int64_t> plays = days[i].plays;
        if (!plays) {
            continue;
        }
        if (i >= recentFrom) {
            recentSum += static_cast<double>(*plays);
            ++recentCount;
        }
        totalFits = totalFits && !__builtin_add_overflow(total, *plays, &total);
        if (peak == nullptr || *plays > *peak->plays) {
            peak = &days[i];
        }
    }
    if (recentCount > 0) {
        growth.meanOfLast7 = recentSum / recentCount;
    }
    if (peak != nullptr) {
        growth.peakDay = keyText(peak->key);
        growth.peakPlays = peak->plays;
        growth.daysSincePeak = daysBetween(peak->key, latest.key);
        if (totalFits) {
            growth.totalPlays = total;
        }
    }
    return growth;
}

GrowthValue growthValue(const Growth& growth, GrowthFigure figure) {
    const auto value = [](const auto& optional) -> GrowthValue {
        if (!optional) {
            return std::monostate{};
        }
        return *optional;
    };
    switch (figure) {
    case GrowthFigure::LatestDay:
        return value(growth.latestDay);
    case GrowthFigure::LatestPlays:
        return value(growth.latestPlays);
    case GrowthFigure::Change:
        return value(growth.change);
    case GrowthFigure::ChangePercent:
        return value(growth.changePercent);
    case GrowthFigure::MeanOfLast7:
        return value(growth.meanOfLast7);
    case GrowthFigure::PeakDay:
        return value(growth.peakDay);
    case GrowthFigure::PeakPlays:
        return value(growth.peakPlays);
    case GrowthFigure::DaysSincePeak:
        return value(growth.daysSincePeak);
    case GrowthFigure::TotalPlays:
        return value(growth.totalPlays);
    }
    return std::monostate{};
}

Text growthText(const GrowthValue& value) {
    if (const auto* text = std::get_if<Text>(&value)) {
        return *text;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* fraction = std::get_if<double>(&value)) {
        return oneDecimal(*fraction);
    }
    return {};
}

Text oneDecimal(double value) {
    char buffer[64];
    const double rounded = std::round(value * 10) / 10;
    std::snprintf(buffer, sizeof buffer, "%.1f", rounded == 0 ? 0.0 : rounded);
    return buffer;
}

}  // namespace trevolan::analysis
