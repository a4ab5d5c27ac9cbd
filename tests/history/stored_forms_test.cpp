#include "history/stored_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevolan::history {
namespace {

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
