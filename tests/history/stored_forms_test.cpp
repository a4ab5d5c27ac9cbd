#include "history/stored_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/dates.h"

namespace trevolan::history {
namespace {

struct DateNumberCase {
    std::string text;
    std::optional<std::int32_t> number;
};

// The number the store keys a day by, as it takes it from analysis/dates.h.
std::optional<std::int32_t> dateNumber(const std::string& date) {
    const std::optional<analysis::CalendarDate> day = analysis::parseDate(date);
    return day ? std::optional(analysis::dateNumber(*day)) : std::nullopt;
}

Text dateText(std::int32_t number) {
    return analysis::formatDate(analysis::dayOfDateNumber(number).value());
}

TEST(DateNumberTest, RecognisesThreeFormsOfRealDates) {
    const std::vector<DateNumberCase> cases = {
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
    for (const DateNumberCase& c : cases) {
        EXPECT_EQ(dateNumber(c.text), c.number) << '"' << c.text << '"';
    }
}

TEST(DateNumberTest, WritesTheNumberAsIsoDate) {
    EXPECT_EQ(dateText(20240301), "2024-03-01");
    EXPECT_EQ(dateText(10101), "0001-01-01");
    EXPECT_EQ(dateText(99991231), "9999-12-31");
}

struct ExactIntegerCase {
    std::string text;
    std::optional<std::int64_t> value;
};

TEST(ExactIntegerTest, TakesOnlyTextsTheIntegerGivesBack) {
    const std::vector<ExactIntegerCase> cases = {
        {"0", 0},
        {"7", 7},
        {"-3", -3},
        {"10000", 10000},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"007", std::nullopt},
        {"00", std::nullopt},
        {"-0", std::nullopt},
        {"-07", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"１２", std::nullopt},
        {std::string("1\0", 2), std::nullopt},
    };
    for (const ExactIntegerCase& c : cases) {
        EXPECT_EQ(exactInteger(c.text), c.value) << '"' << c.text << '"';
        if (c.value) {
            EXPECT_EQ(std::to_string(*c.value), c.text);
        }
    }
}

}  // namespace
}  // namespace trevolan::history
