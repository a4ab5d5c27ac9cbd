#include "analysis/periods.h"

#include <gtest/gtest.h>

namespace trevolan::analysis {
namespace {

// The period box's items by index, as the window maps its selection.
TEST(PeriodTypeTest, MapsTheSelection) {
    struct Case {
        int index;
        int periodType;
        bool everyStoredDay;
    };
    const Case cases[] = {{0, 1, false}, {1, 3, false},  {2, 7, false}, {3, 30, false},
                          {4, 30, true}, {-1, 0, false}, {5, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(periodType(periodAt(c.index)), c.periodType) << c.index;
        EXPECT_EQ(showsEveryStoredDay(periodAt(c.index)), c.everyStoredDay) << c.index;
    }
}

// trevolan-cli's --period values: the number of days as written, or "all",
// nothing else.
TEST(PeriodTypeTest, MapsTheCommandLineOption) {
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"3", 3},   {"7", 7},       {"30", 30},  {"all", 30},
                                                 {"", 0},  {"0", 0},   {"07", 0},      {"30天", 0}, {" 7", 0},
                                                 {"2", 0}, {"ALL", 0}, {"全部", 0}};
    for (const auto& [option, expected] : cases) {
        EXPECT_EQ(periodType(periodOfOption(option)), expected) << option;
    }
}

}  // namespace
}  // namespace trevolan::analysis
