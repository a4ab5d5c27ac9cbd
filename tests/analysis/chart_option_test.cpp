/*
 * Checks the path from stored days to the bar chart ECharts draws from them. The first tests
 * compare the JSON option as exact text, so key order and spacing count as much as the values; the
 * calendar test parses the option instead and reads single arrays by path. The last test carries
 * an option through the escaping for scripts, the snippet and the page, then opens the result in
 * headless Chromium to see that it draws and that a hostile date does not run.
 */
#include "analysis/chart_option.h"

#include <gtest/gtest.h>

#include "analysis/chart_page.h"
#include "script/json_tree.h"
#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

// The counts stand in the order plays, likes, comments, follows, downloads, shares. Among them are
// a fraction, an exponent and an empty text, to show how the scaling reads them: "0.5" becomes
// "50", "1e3" becomes "100000" and the empty download count becomes "0".
std::vector<Day> threeDays() {
    return {
        makeDay("2024-02-10", {"12", "12", "0.5", "3", "0", "1e3"}),
        makeDay("2024-02-11", {"20", "1", "2", "0", "", "7"}),
        makeDay("2024-02-12", {"8", "0", "0", "0", "0", "0"}),
    };
}

// The title and the tail do not depend on the days, so the expectations with and without days
// share them. The title tells the reader of the chart that every count but the plays is shown a
// hundred times larger.
const Text kTitle = R"("title":{"text":"为方便对比 除播放量外 其它数值均放大了100倍","subtext":""})";
const Text kTail = R"("legend":{"data":["播放","点赞","评论","关注","下载","分享"]},"tooltip":{"trigger":"axis"})";

// Both arguments go in as they are: the name must need no JSON escaping, and data must already be
// a JSON array.
Text series(const char* name, const Text& data) {
    return Text(R"({"name":")") + name + R"(","type":"bar","smooth":true,"data":)" + data + "}";
}

// Plays keep their own value, "12", while 12 likes become "1200". The values stay JSON strings,
// not numbers.
TEST(ChartOptionTest, ThreeDaysInGridOrderWithCountsTimesHundred) {
    const Text expected = "{" + kTitle + R"(,"xAxis":{"data":["2024-02-10","2024-02-11","2024-02-12"]})" +
                          R"(,"yAxis":{"type":"value"},"series":[)" + series("播放", R"(["12","20","8"])") + "," +
                          series("点赞", R"(["1200","100","0"])") + "," + series("评论", R"(["50","200","0"])") + "," +
                          series("关注", R"(["300","0","0"])") + "," + series("下载", R"(["0","0","0"])") + "," +
                          series("分享", R"(["100000","700","0"])") + "]," + kTail + "}";
    EXPECT_EQ(buildChartOption(threeDays()), expected);
}

// Without days the six series and the legend remain, each series with an empty array.
TEST(ChartOptionTest, HeaderRowOnlyGivesEmptyArrays) {
    const std::vector<Day> noDays;
    const Text empty = "[]";
    const Text expected = "{" + kTitle + R"(,"xAxis":{"data":[]},"yAxis":{"type":"value"},"series":[)" +
                          series("播放", empty) + "," + series("点赞", empty) + "," + series("评论", empty) + "," +
                          series("关注", empty) + "," + series("下载", empty) + "," + series("分享", empty) + "]," +
                          kTail + "}";
    EXPECT_EQ(buildChartOption(noDays), expected);
}

TEST(ChartOptionTest, TextsAreEscapedJsonStrings) {
    EXPECT_EQ(jsonArrayOfTexts({}), "[]");
    EXPECT_EQ(jsonArrayOfTexts({"a", ""}), R"(["a",""])");
    EXPECT_EQ(jsonArrayOfTexts({"say \"hi\"", "back\\slash", "tab\tnew\nline\x01", "中文"}),
              R"(["say \"hi\"","back\\slash","tab\tnew\nline\u0001","中文"])");

    // The option is escaped as JSON only, so the closing script tag in the date passes through
    // unchanged. Making it fit for a script element is the separate step of optionForScript.
    const std::vector<Day> days = {makeDay("a\"b\\c'd</script>", {"1", "", "", "", "", ""})};
    const Text option = buildChartOption(days);
    EXPECT_NE(option.find(R"("xAxis":{"data":["a\"b\\c'd</script>"]})"), Text::npos);
}

// The generated page, opened in a real browser: the chart draws, and a date
// text made to look like markup stays text.
// The days missing between two stored days stand as empty categories when
// calendar gaps are asked for: a gap shows as one, in the dates' own form.
TEST(ChartOptionTest, CalendarGapsAreEmptyCategories) {
    // Likes are fixed at 1, so each stored day reads "100" in the second series and a filled-in
    // day stands out as "-".
    const auto dayOn = [](const char* date, const char* plays) { return makeDay(date, {plays, "1", "0", "0", "0", "0"}); };
    struct Case {
        const char* name;
        std::vector<Day> days;
        bool gaps;
        std::vector<Text> categories;
        std::vector<Text> plays;
        std::vector<Text> likes;  // × 100
    };
    // In the mixed forms, the day after 20240228 is 20240229, as 2024 is a leap year, and 20240302
    // is written without separators because the day before it, 20240301, is, although 2024/03/03
    // follows. The last case spans about 3.65 million days, which would each become a category if
    // the gap were filled.
    const std::vector<Case> cases = {
        {"closed up without gaps asked",
         {dayOn("2026-12-13", "5"), dayOn("2027-01-02", "7")},
         false,
         {"2026-12-13", "2027-01-02"},
         {"5", "7"},
         {"100", "100"}},
        {"over a year's end",
         {dayOn("2026-12-30", "5"), dayOn("2027-01-02", "7")},
         true,
         {"2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02"},
         {"5", "-", "-", "7"},
         {"100", "-", "-", "100"}},
        {"a gap takes the form of the day before it",
         {dayOn("20240228", "1"), dayOn("20240301", "2"), dayOn("2024/03/03", "3"), dayOn("2024/03/05", "4")},
         true,
         {"20240228", "20240229", "20240301", "20240302", "2024/03/03", "2024/03/04", "2024/03/05"},
         {"1", "-", "2", "-", "3", "-", "4"},
         {"100", "-", "100", "-", "100", "-", "100"}},
        {"YYYY-MM-DD after a date of another form",
         {dayOn("20240228", "1"), dayOn("2024-03-01", "2"), dayOn("2024-03-03", "3")},
         true,
         {"20240228", "20240229", "2024-03-01", "2024-03-02", "2024-03-03"},
         {"1", "-", "2", "-", "3"},
         {"100", "-", "100", "-", "100"}},
        {"days that follow one another and undated days add nothing",
         {dayOn("2024-02-10", "1"), dayOn("2024-02-11", "2"), dayOn("later", "3")},
         true,
         {"2024-02-10", "2024-02-11", "later"},
         {"1", "2", "3"},
         {"100", "100", "100"}},
        {"a single day",
         {dayOn("2024-02-10", "1")},
         true,
         {"2024-02-10"},
         {"1"},
         {"100"}},
        {"a span of centuries stays closed up",
         {dayOn("0001-01-01", "1"), dayOn("9999-12-31", "2")},
         true,
         {"0001-01-01", "9999-12-31"},
         {"1", "2"},
         {"100", "100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script::JsonTree option;
        // Fatal on failure, as the lookups below read from the parsed tree.
        ASSERT_TRUE(option.parse(buildChartOption(c.days, {.calendarGaps = c.gaps})));
        const auto texts = [&](const Text& path) {
            std::vector<Text> out;
            for (int i = 0; i < option.length(path); ++i) {
                out.push_back(option.textAt(path + "[" + std::to_string(i) + "]"));
            }
            return out;
        };
        // Categories and both series must have the same length, because ECharts matches a value to
        // its category by position.
        EXPECT_EQ(texts("xAxis.data"), c.categories);
        EXPECT_EQ(texts("series[0].data"), c.plays);
        EXPECT_EQ(texts("series[1].data"), c.likes);
    }
}

TEST(ChartPageBrowserTest, ChartDrawsAndMarkupInTextsRunsNothing) {
    test::TempDir dir;
    std::vector<Day> days = threeDays();
    days[1].date = "</script><script>document.documentElement.setAttribute('data-injected','1')</script>";
    // The order matters: optionForScript has to run on the finished option before it goes into the
    // snippet, or the closing tag in the date would end the script element and the rest would be
    // read as markup.
    const Text page = buildChartPage(buildChartSnippet("1311px", "304px", optionForScript(buildChartOption(days))));
    test::writeFile(dir / "chart.html", page);

    test::HeadlessChromium chromium(dir.path());
    const auto dom = chromium.dumpDom(dir / "chart.html");
    // Tells a browser that did not start from a chart that did not draw, and guards the
    // dereferences below.
    ASSERT_TRUE(dom.has_value()) << "chromium could not be started";
    EXPECT_NE(dom->find("<canvas"), std::string::npos) << "ECharts drew no canvas";
    // The text itself is in the dump, inside the chart's script; an attribute set
    // by it would show on the html element.
    EXPECT_EQ(dom->find("data-injected=\"1\""), std::string::npos) << "a grid text ran as script";

    // The picture has the same size as the chart in the snippet, 1311 by 304.
    ASSERT_TRUE(chromium.screenshot(dir / "chart.html", dir / "chart.png", 1311, 304));
    // A blank page has one colour; bars, axes, legend and title bring many.
    EXPECT_GT(test::distinctColours(dir / "chart.png"), 20);
}

}  // namespace
}  // namespace trevolan::analysis
