#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace trevolan::analysis {

// The periods an analysis can show. The first four are the API's own; all
// records asks the API for its longest period and shows every day of the
// video that the history holds (history/analysis_history.h).
enum class Period { Yesterday, ThreeDays, SevenDays, ThirtyDays, AllRecords };

struct PeriodEntry {
    Period period;
    std::string_view boxText;  // the item of the window's period box
    std::string_view option;   // the value of trevolan-cli's --period
    int periodType;            // the trend query's "period_type": the number of days
    bool everyStoredDay;       // the figures shown are every stored day, not the API's answer alone
};

// The one list of the periods, in the order of the period box's items.
inline constexpr std::array<PeriodEntry, 5> kPeriods = {{
    {Period::Yesterday, "昨天", "1", 1, false},
    {Period::ThreeDays, "3天", "3", 3, false},
    {Period::SevenDays, "7天", "7", 7, false},
    {Period::ThirtyDays, "30天", "30", 30, false},
    {Period::AllRecords, "全部", "all", 30, true},
}};

// The period asked for unless one is chosen: the period box starts on it, and
// trevolan-cli takes it without --period.
inline constexpr Period kDefaultPeriod = Period::SevenDays;

const PeriodEntry& periodEntry(Period period);

// The period of the period box's item at `index`; none for -1 (no item
// selected) or any other index outside the list.
std::optional<Period> periodAt(int index);
// The index of the period box's item for the period.
int periodIndex(Period period);

// The period that trevolan-cli's --period value names; none for any other value.
std::optional<Period> periodOfOption(std::string_view option);

// The "period_type" of the trend query: the period's, or 0 when none is chosen.
int periodType(std::optional<Period> period);

// Whether the period shows every stored day of the video; not without a period.
bool showsEveryStoredDay(std::optional<Period> period);

}  // namespace trevolan::analysis
