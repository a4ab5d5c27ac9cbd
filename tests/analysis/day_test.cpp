/*
 * Checks how received texts become calendar days, day keys and counts. A date text is parsed,
 * turned into a YYYYMMDD number and back, and also made into a key that orders days and joins
 * different spellings of one day. A count keeps its text and carries a number only when that text
 * is a whole number fitting 64 bits. The last test puts both together in a day built from a date
 * and six count texts.
 */
#include "analysis/day.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analysis/dates.h"

namespace trevolan::analysis {
namespace {

struct DateCase {
    std::string text;
    std::optional<std::int32_t> number;  // YYYYMMDD; none for no calendar date
};

TEST(DatesTest, RecognisesThreeFormsOfRealDates) {
    // The number is year * 10000 + month * 100 + day, so year 1 loses its leading zeros:
    // "0001-01-01" gives 10101. 1900 is no leap year but 2000 is, as only centuries divisible by
    // 400 have a 29 February.
    const std::vector<DateCase> cases = {
        {"2024-03-01", 20240301},
        {"20240301", 20240301},
        {"2024/03/01", 20240301},
        {"0001-01-01", 10101},
        {"9999-12-31", 99991231},
        {"2024-02-29", 20240229},
        {"2000-02-29", 20000229},
        // Not real dates.
        {"2023-02-29", std::nullopt},
        {"1900-02-29", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-04-31", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"0000-01-01", std::nullopt},
        // Not one of the three forms.
        {"2024-3-1", std::nullopt},
        {"2024-03/01", std::nullopt},
        {"2024/03-01", std::nullopt},
        {"2024.03.01", std::nullopt},
        {" 2024-03-01", std::nullopt},
        {"2024-03-01 ", std::nullopt},
        {"2024-03-01T00:00", std::nullopt},
        {"202403011", std::nullopt},
        {"2024031", std::nullopt},
        {"2024-0a-01", std::nullopt},
        {"２０２４-03-01", std::nullopt},
        {"+2024-03-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const DateCase& c : cases) {
        const std::optional<CalendarDate> day = parseDate(c.text);
        // The quotes in the message make a leading or trailing blank visible when a case fails.
        EXPECT_EQ(day ? std::optional(dateNumber(*day)) : std::nullopt, c.number) << '"' << c.text << '"';
        if (day) {
            EXPECT_EQ(dayOfDateNumber(dateNumber(*day)), day) << c.text;
        }
    }
}

TEST(DatesTest, FormatsAndKeysDays) {
    EXPECT_EQ(formatDate(*parseDate("2024/03/01")), "2024-03-01");
    EXPECT_EQ(formatDate(*parseDate("00010101")), "0001-01-01");
    EXPECT_EQ(formatDate(*parseDate("9999-12-31")), "9999-12-31");
    // One day in two forms is one key; a text that is no date is its own key.
    EXPECT_EQ(dayKeyOf("20240301"), dayKeyOf("2024-03-01"));
    EXPECT_EQ(keyText(dayKeyOf("20240301")), "2024-03-01");
    EXPECT_EQ(keyText(dayKeyOf("昨天")), "昨天");
    // Calendar days come first, by date; then the texts by their bytes.
    EXPECT_LT(dayKeyOf("9999-12-31"), dayKeyOf("0"));
    EXPECT_LT(dayKeyOf("2024-02-28"), dayKeyOf("2024-03-01"));
    // The escaped bytes are UTF-8 for a Chinese character. Its first byte, 0xE6, must compare as
    // unsigned to come after 'Z' (0x5A); as a signed char it would be negative and sort first.
    EXPECT_LT(dayKeyOf("Z"), dayKeyOf("\xE6\x98\xA8"));
}

TEST(DatesTest, RefusesNumbersThatAreNoDay) {
    // In turn: nothing set, day 0 of January in year 1, 30 February, month 13, the five-digit year
    // 10000, and a negative number.
    for (const std::int64_t number : {0LL, 10100LL, 20240230LL, 20241301LL, 100000101LL, -20240301LL}) {
        EXPECT_EQ(dayOfDateNumber(number), std::nullopt) << number;
    }
}

struct CountCase {
    std::string given;
    std::optional<std::int64_t> value;
};

TEST(CountTest, KeepsTheTextAndReadsWholeNumbers) {
    const std::vector<CountCase> cases = {
        {"0", 0},
        {"12", 12},
        {"-3", -3},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"１２", std::nullopt},
        {"1万", std::nullopt},
    };
    for (const CountCase& c : cases) {
        // An unreadable count has no value rather than 0, so "" and "0" stay distinct.
        const Count count = countOf(c.given);
        EXPECT_EQ(count.given, c.given);
        EXPECT_EQ(count.value, c.value) << '"' << c.given << '"';
    }
}

TEST(CountTest, MakesADayFromItsTexts) {
    const Day day = makeDay("20240301", {"10", "x", "", "2", "3", "4"});
    EXPECT_EQ(day.date, "20240301");
    EXPECT_EQ(day.key, dayKeyOf("2024-03-01"));
    EXPECT_EQ(day.plays().value, 10);
    // Indexes follow the order of the texts given, from 0 for plays; an unreadable text leaves its
    // neighbours readable.
    EXPECT_EQ(day.count(1).given, "x");
    EXPECT_EQ(day.count(1).value, std::nullopt);
    EXPECT_EQ(day.count(5).value, 4);
}

}  // namespace
}  // namespace trevolan::analysis
