#include "analysis/chart_option.h"

#include <gtest/gtest.h>

#include "analysis/chart_page.h"
#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

std::vector<Day> threeDays() {
    return {
        makeDay("2024-02-10", {"12", "12", "0.5", "3", "0", "1e3"}),
        makeDay("2024-02-11", {"20", "1", "2", "0", "", "7"}),
        makeDay("2024-02-12", {"8", "0", "0", "0", "0", "0"}),
    };
}

const Text kTitle = R"("title":{"text":"为方便对比 除播放量外 其它数值均放大了100倍","subtext":""})";
const Text kTail = R"("legend":{"data":["播放","点赞","评论","关注","下载","分享"]},"tooltip":{"trigger":"axis"})";

Text series(const char* name, const Text& data) {
    return Text(R"({"name":")") + name + R"(","type":"bar","smooth":true,"data":)" + data + "}";
}

TEST(ChartOptionTest, ThreeDaysInGridOrderWithCountsTimesHundred) {
    const Text expected = "{" + kTitle + R"(,"xAxis":{"data":["2024-02-10","2024-02-11","2024-02-12"]})" +
                          R"(,"yAxis":{"type":"value"},"series":[)" + series("播放", R"(["12","20","8"])") + "," +
                          series("点赞", R"(["1200","100","0"])") + "," + series("评论", R"(["50","200","0"])") + "," +
                          series("关注", R"(["300","0","0"])") + "," + series("下载", R"(["0","0","0"])") + "," +
                          series("分享", R"(["100000","700","0"])") + "]," + kTail + "}";
    EXPECT_EQ(buildChartOption(threeDays()), expected);
}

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

    const std::vector<Day> days = {makeDay("a\"b\\c'd</script>", {"1", "", "", "", "", ""})};
    const Text option = buildChartOption(days);
    EXPECT_NE(option.find(R"("xAxis":{"data":["a\"b\\c'd</script>"]})"), Text::npos);
}

// The generated page, opened in a real browser: the chart draws, and a date
// text made to look like markup stays text.
TEST(ChartPageBrowserTest, ChartDrawsAndMarkupInTextsRunsNothing) {
    test::TempDir dir;
    std::vector<Day> days = threeDays();
    days[1].date = "</script><script>document.documentElement.setAttribute('data-injected','1')</script>";
    const Text page = buildChartPage(buildChartSnippet("1311px", "304px", optionForScript(buildChartOption(days))));
    test::writeFile(dir / "chart.html", page);

    test::HeadlessChromium chromium(dir.path());
    const auto dom = chromium.dumpDom(dir / "chart.html");
    ASSERT_TRUE(dom.has_value()) << "chromium could not be started";
    EXPECT_NE(dom->find("<canvas"), std::string::npos) << "ECharts drew no canvas";
    // The text itself is in the dump, inside the chart's script; an attribute set
    // by it would show on the html element.
    EXPECT_EQ(dom->find("data-injected=\"1\""), std::string::npos) << "a grid text ran as script";

    ASSERT_TRUE(chromium.screenshot(dir / "chart.html", dir / "chart.png", 1311, 304));
    // A blank page has one colour; bars, axes, legend and title bring many.
    EXPECT_GT(test::distinctColours(dir / "chart.png"), 20);
}

}  // namespace
}  // namespace trevolan::analysis
