#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;
using CalendarDate = std::chrono::sys_days;

// The calendar day a date written YYYY-MM-DD, YYYYMMDD or YYYY/MM/DD stands
// for, when it is a real date of the years 1 to 9999; nothing for any other
// text (spaces around it, other separators, 2024-02-30).
std::optional<CalendarDate> parseDate(std::string_view date);

// "YYYY-MM-DD".
Text formatDate(CalendarDate day);

// The number YYYYMMDD of a day, the compact form in which the history keeps
// it, and the day back from such a number (nothing for one that is no day).
std::int32_t dateNumber(CalendarDate day);
std::optional<CalendarDate> dayOfDateNumber(std::int64_t number);

// What identifies a day among a video's days: its calendar day, whatever
// form the date came in, or the date exactly as received when it is no
// recognisable date. Ordered as days are listed: calendar days by date, then
// the others in the byte order of their texts (std::string compares bytes as
// unsigned, as SQLite's BINARY collation does).
using DayKey = std::variant<CalendarDate, Text>;

DayKey dayKeyOf(std::string_view date);

// The key as one text: "YYYY-MM-DD" for a calendar day, the date as received
// otherwise. Two days of different videos with the same key text are one day.
Text keyText(const DayKey& key);

}  // namespace trevolan::analysis
