#include "analysis/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace trevolan::analysis {
namespace {

using std::chrono::year;

// The suggested name keeps a title a person recognises and leaves nothing
// that would name another folder, a hidden file or a name Windows refuses.
TEST(ExportFileNameTest, TitleMadeSafeThenTheDay) {
    const CalendarDate day = year{2024} / 2 / 10;
    const struct {
        std::string title;
        const char* id;
        const char* suffix;
        const char* name;
    } cases[] = {
        {"春节 vlog", "7301", "csv", "春节 vlog-2024-02-10.csv"},
        {"../春节/回家", "7301", "csv", "_春节_回家-2024-02-10.csv"},
        {".hidden", "7301", "xlsx", "hidden-2024-02-10.xlsx"},
        {std::string("a\0b", 3), "7301", "csv", "a_b-2024-02-10.csv"},
        {"C:\\x*y?\"<>|", "7301", "csv", "C__x_y_____-2024-02-10.csv"},
        {"del\x7f", "7301", "csv", "del_-2024-02-10.csv"},
        {"line\nbreak\t\ttab", "7301", "csv", "line break tab-2024-02-10.csv"},
        {" . .", "7301", "csv", "7301-2024-02-10.csv"},
        {"", "7301", "xlsx", "7301-2024-02-10.xlsx"},
        {"", "", "csv", "trevolan-2024-02-10.csv"},
        {"很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长", "7301", "csv",
         "很长很长很长很长很长很长很长很长很长很…-2024-02-10.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportFileName(c.title, c.id, day, c.suffix), c.name) << c.title;
    }
}

}  // namespace
}  // namespace trevolan::analysis
