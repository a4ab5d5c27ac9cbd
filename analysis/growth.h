#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/day.h"
#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// How a video's plays have moved, from its stored days. Every figure is
// none when the days do not give it.
struct Growth {
    std::optional<Text> latestDay;            // the last day in date order, its key text
    std::optional<std::int64_t> latestPlays;  // that day's plays
    // Against the previous calendar day: none when that day is not stored
    // (a gap), and the percentage none when its plays were 0.
    std::optional<std::int64_t> change;
    std::optional<double> changePercent;
    std::optional<double> meanOfLast7;  // of the last 7 stored days with plays as numbers
    std::optional<Text> peakDay;        // the earliest day with the most plays
    std::optional<std::int64_t> peakPlays;
    std::optional<std::int64_t> daysSincePeak;  // calendar days from the peak to the latest day
    std::optional<std::int64_t> totalPlays;     // of every stored day with plays as a number

    friend bool operator==(const Growth&, const Growth&) = default;
};

// What growth and the alert rules read of a day: which day it is and its
// plays as a number (none for plays that are no whole number). A fraction of
// a Day's size, so that the figures of many videos stay quick to compute.
struct DayPlays {
    DayKey key;
    std::optional<std::int64_t> plays;
};

std::vector<DayPlays> playsOf(std::span<const Day> days);

// The growth of days in date order (as the history lists them). Plays that
// are no whole number are skipped by every figure; a latest day without
// them has no latest plays and no change.
Growth growthOf(std::span<const DayPlays> days);
Growth growthOf(std::span<const Day> days);

// The number of days kept for the mean (and the rules' median).
inline constexpr std::size_t kRecentDays = 7;

enum class GrowthFigure {
    LatestDay,
    LatestPlays,
    Change,
    ChangePercent,
    MeanOfLast7,
    PeakDay,
    PeakPlays,
    DaysSincePeak,
    TotalPlays,
};

// One growth figure: the header every front end shows, its JSON key, and how
// it is computed (a tooltip's and the README's words).
struct GrowthDefinition {
    GrowthFigure figure;
    std::string_view header;
    std::string_view jsonKey;
    std::string_view computed;
};

// The one list of growth figures, in the order every front end shows them.
inline constexpr std::array<GrowthDefinition, 9> kGrowthFigures = {{
    {GrowthFigure::LatestDay, "最新日", "latestDay", "按日期排序的最后一个已存日"},
    {GrowthFigure::LatestPlays, "最新日播放", "latestPlays", "最新日的播放"},
    {GrowthFigure::Change, "较前日", "change", "最新日播放减去前一个日历日的播放；前一日未存则无"},
    {GrowthFigure::ChangePercent, "较前日%", "changePercent", "较前日的变化占前一日播放的百分比；前一日为 0 则无"},
    {GrowthFigure::MeanOfLast7, "近7日均值", "meanOfLast7", "最后 7 个已存日播放的平均数"},
    {GrowthFigure::PeakDay, "峰值日", "peakDay", "播放最多的一天（并列取最早）"},
    {GrowthFigure::PeakPlays, "峰值播放", "peakPlays", "峰值日的播放"},
    {GrowthFigure::DaysSincePeak, "距峰值天数", "daysSincePeak", "从峰值日到最新日的日历天数"},
    {GrowthFigure::TotalPlays, "已存总播放", "totalPlays", "所有已存日的播放之和"},
}};

// A figure's value: none, a day's key text, a whole number or a fraction.
// Front ends make their text from it; numbers stay numbers for sorting.
using GrowthValue = std::variant<std::monostate, Text, std::int64_t, double>;

GrowthValue growthValue(const Growth& growth, GrowthFigure figure);

// A fraction as the tables show it: one decimal ("12.5", "-3.0").
Text oneDecimal(double value);

// A figure as a text table shows it: digits, one decimal for a fraction, the
// day's key text, and nothing for none.
Text growthText(const GrowthValue& value);

}  // namespace trevolan::analysis
