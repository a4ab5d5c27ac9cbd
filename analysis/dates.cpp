/*
 * Converts between date texts, calendar days, YYYYMMDD numbers and day keys. Texts and numbers are
 * both split into year, month and day and handed to dayOf, which alone decides whether they form a
 * real date. dayKeyOf builds on parseDate and falls back to the text itself, so a date that cannot
 * be read still gets a key.
 */
#include "analysis/dates.h"

#include <cstdio>

namespace trevolan::analysis {
namespace {

// Also holds for the bytes of UTF-8 text, which can be negative as char and which std::isdigit
// does not accept without a cast.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of `count` decimal digits at `offset`, or -1 when one is not a digit.
int digitsAt(std::string_view text, std::size_t offset, std::size_t count) {
    // The caller has to make sure that offset + count lies within the text; parseDate does so by
    // checking the length first.
    int value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (!isDigit(text[i])) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<CalendarDate> dayOf(int year, int month, int day) {
    // Catches the -1 of digitsAt before the casts to unsigned. Upper limits of month and day are
    // left to ok(), which knows month lengths and leap years.
    if (year < 1 || year > 9999 || month < 1 || day < 1) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return CalendarDate{date};
}

}  // namespace

std::optional<CalendarDate> parseDate(std::string_view date) {
    // Where month and day start: YYYYMMDD, or YYYY-MM-DD and YYYY/MM/DD with
    // the same separator twice.
    std::size_t monthAt = 4;
    std::size_t dayAt = 6;
    // The length picks the form and also keeps the reads at 4 and 7 in range.
    if (date.size() == 10) {
        const char separator = date[4];
        if ((separator != '-' && separator != '/') || date[7] != separator) {
            return std::nullopt;
        }
        monthAt = 5;
        dayAt = 8;
    } else if (date.size() != 8) {
        return std::nullopt;
    }
    // Separators in the eight-character form fail here: "2024-5-1" has "-5" where the month should
    // be, so digitsAt gives -1 and dayOf returns nothing.
    return dayOf(digitsAt(date, 0, 4), digitsAt(date, monthAt, 2), digitsAt(date, dayAt, 2));
}

Text formatDate(CalendarDate day) {
    const std::chrono::year_month_day date{day};
    const int year = static_cast<int>(date.year());
    if (year >= 0 && year <= 9999) {
        // Written digit by digit: the history formats one date per stored day.
        const auto month = static_cast<unsigned>(date.month());
        const auto dayOfMonth = static_cast<unsigned>(date.day());
        // The dashes at 4 and 7 stay and the digits are overwritten. For 2024 the four steps give
        // 2, 20 % 10 = 0, 202 % 10 = 2 and 4.
        Text text = "0000-00-00";
        text[0] = static_cast<char>('0' + year / 1000);
        text[1] = static_cast<char>('0' + year / 100 % 10);
        text[2] = static_cast<char>('0' + year / 10 % 10);
        text[3] = static_cast<char>('0' + year % 10);
        text[5] = static_cast<char>('0' + month / 10);
        text[6] = static_cast<char>('0' + month % 10);
        text[8] = static_cast<char>('0' + dayOfMonth / 10);
        text[9] = static_cast<char>('0' + dayOfMonth % 10);
        return text;
    }
    // Reached only for years outside 0 to 9999. The longest result, for year -32767, takes 12
    // characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

// 2024-05-01 gives 20240000 + 500 + 1 = 20240501. dayOfDateNumber takes the number back only for
// the years 1 to 9999.
std::int32_t dateNumber(CalendarDate day) {
    const std::chrono::year_month_day date{day};
    return static_cast<int>(date.year()) * 10000 + static_cast<std::int32_t>(static_cast<unsigned>(date.month())) * 100 +
           static_cast<std::int32_t>(static_cast<unsigned>(date.day()));
}

std::optional<CalendarDate> dayOfDateNumber(std::int64_t number) {
    // The bounds are 0001-01-01 and 9999-12-31, so the casts to int below lose nothing. A number
    // between them can still be no day: 20240230 splits into 2024, 2 and 30, which dayOf refuses.
    if (number < 10101 || number > 99991231) {
        return std::nullopt;
    }
    return dayOf(static_cast<int>(number / 10000), static_cast<int>(number / 100 % 100), static_cast<int>(number % 100));
}

// "2024/05/01" and "20240501" get equal keys, while the same date with a space before it is keyed
// by its text.
DayKey dayKeyOf(std::string_view date) {
    if (const std::optional<CalendarDate> day = parseDate(date)) {
        return *day;
    }
    return Text(date);
}

Text keyText(const DayKey& key) {
    if (const auto* day = std::get_if<CalendarDate>(&key)) {
        return formatDate(*day);
    }
    return std::get<Text>(key);
}

}  // namespace trevolan::analysis
