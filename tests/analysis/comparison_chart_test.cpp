#include "analysis/comparison_chart.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "analysis/chart_page.h"
#include "analysis/json_string.h"
#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

// A day whose counts follow from `seed`: plays seed, likes seed + 1, and so on.
ComparedDay day(Text key, int seed, Text date = {}) {
    ComparedDay made{.dateKey = key, .date = date.empty() ? key : date, .counts = {}};
    for (std::size_t k = 0; k < kMetrics.size(); ++k) {
        made.counts[k] = std::to_string(seed + static_cast<int>(k));
    }
    return made;
}

// Three videos: one from the 10th, one from the 11th with the 12th missing,
// one from the 14th with a day whose date is not recognisable.
ComparisonInput threeVideos() {
    return {
        {.id = "7301",
         .title = "春节 vlog",
         .days = {day("2024-02-10", 100), day("2024-02-11", 200), day("2024-02-12", 300)}},
        {.id = "7302", .title = "第二个", .days = {day("2024-02-11", 10), day("2024-02-13", 20)}},
        {.id = "7303", .title = "第三个", .days = {day("2024-02-14", 1), day("昨天", 2)}},
    };
}

// Each video's row of the alignment as one text: the day index per category, "-" for none.
std::vector<Text> rowsOf(const ComparisonAlignment& alignment) {
    std::vector<Text> rows;
    for (const auto& row : alignment.dayAt) {
        Text line;
        for (const auto& at : row) {
            line += (line.empty() ? "" : " ") + (at ? std::to_string(*at) : Text("-"));
        }
        rows.push_back(line);
    }
    return rows;
}

struct AlignmentCase {
    const char* name;
    ComparisonInput videos;
    ComparisonAxis axis;
    std::vector<Text> categories;
    std::vector<Text> rows;
};

void PrintTo(const AlignmentCase& c, std::ostream* out) {
    *out << c.name;
}

class AlignComparisonTest : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(AlignComparisonTest, PutsEachDayInItsCategory) {
    const AlignmentCase& c = GetParam();
    const ComparisonAlignment alignment = alignComparison(c.videos, c.axis);
    EXPECT_EQ(alignment.categories, c.categories);
    EXPECT_EQ(rowsOf(alignment), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignComparisonTest,
    ::testing::Values(
        // Every calendar day from the first to the last, then the unrecognised dates.
        AlignmentCase{"calendar",
                      threeVideos(),
                      ComparisonAxis::CalendarDays,
                      {"2024-02-10", "2024-02-11", "2024-02-12", "2024-02-13", "2024-02-14", "昨天"},
                      {"0 1 2 - - -", "- 0 - 1 - -", "- - - - 0 1"}},
        // Day 0 is each video's first day; a missing day keeps its place, an
        // unrecognised date follows the day before it.
        AlignmentCase{"days_since_first",
                      threeVideos(),
                      ComparisonAxis::DaysSinceFirst,
                      {"0", "1", "2"},
                      {"0 1 2", "0 - 1", "0 1 -"}},
        // Across a month end and a leap day.
        AlignmentCase{"calendar_over_leap_day",
                      {{.id = "1", .title = "a", .days = {day("2024-02-28", 1), day("2024-03-01", 2)}}},
                      ComparisonAxis::CalendarDays,
                      {"2024-02-28", "2024-02-29", "2024-03-01"},
                      {"0 - 1"}},
        AlignmentCase{"days_since_over_leap_day",
                      {{.id = "1", .title = "a", .days = {day("2024-02-28", 1), day("2024-03-01", 2)}},
                       {.id = "2", .title = "b", .days = {day("2023-02-28", 1), day("2023-03-01", 2)}}},
                      ComparisonAxis::DaysSinceFirst,
                      {"0", "1", "2"},
                      {"0 - 1", "0 1 -"}},
        // Without one recognisable date, days follow one another; unrecognised
        // dates of several videos are shared in byte order.
        AlignmentCase{"unrecognised_only_calendar",
                      {{.id = "1", .title = "a", .days = {day("前天", 1), day("昨天", 2)}},
                       {.id = "2", .title = "b", .days = {day("昨天", 3)}}},
                      ComparisonAxis::CalendarDays,
                      {"前天", "昨天"},
                      {"0 1", "- 0"}},
        AlignmentCase{"unrecognised_only_days_since",
                      {{.id = "1", .title = "a", .days = {day("前天", 1), day("昨天", 2)}},
                       {.id = "2", .title = "b", .days = {day("昨天", 3)}}},
                      ComparisonAxis::DaysSinceFirst,
                      {"0", "1"},
                      {"0 1", "0 -"}},
        // A key that looks like a date but is none is an unrecognised date.
        AlignmentCase{"impossible_date",
                      {{.id = "1", .title = "a", .days = {day("2024-02-10", 1), day("2024-02-30", 2)}}},
                      ComparisonAxis::CalendarDays,
                      {"2024-02-10", "2024-02-30"},
                      {"0 1"}},
        AlignmentCase{
            "video_without_days",
            {{.id = "1", .title = "a", .days = {day("2024-02-10", 1)}}, {.id = "2", .title = "b", .days = {}}},
            ComparisonAxis::DaysSinceFirst,
            {"0"},
            {"0", "-"}},
        AlignmentCase{"nothing", {}, ComparisonAxis::CalendarDays, {}, {}}),
    [](const ::testing::TestParamInfo<AlignmentCase>& param) { return std::string(param.param.name); });

TEST(CutTitleTest, KeepsShortTitlesAndCutsLongOnesAtTheLegendWidth) {
    const struct {
        Text title;
        int width;
        Text cut;
    } cases[] = {
        {"春节 vlog", kLegendWidth, "春节 vlog"},
        {"", kLegendWidth, ""},
        // Twelve Chinese characters fill 24 columns exactly; thirteen do not.
        {"一二三四五六七八九十壹贰", 24, "一二三四五六七八九十壹贰"},
        {"一二三四五六七八九十壹贰叁", 24, "一二三四五六七八九十壹…"},
        // A wide character that would pass the width is left out whole.
        {"abcdefghijklmnopqrstuvw中文", 24, "abcdefghijklmnopqrstuvw…"},
        {"abcdefghijklmnopqrstuvwxyz", 24, "abcdefghijklmnopqrstuvw…"},
        // Line breaks, tabs and runs of spaces are one space; ends are trimmed.
        {"  第一行\n\n第二行\t 结束 ", kLegendWidth, "第一行 第二行 结束"},
        // A space before the cut does not stay in front of the ellipsis.
        {"abcdefghijklmnopqrstuv wxyz", 24, "abcdefghijklmnopqrstuv…"},
        // A combining mark stays with its letter.
        {"e\xCC\x81"
         "abcdefghijklmnopqrstuvwxyz",
         24,
         "e\xCC\x81"
         "abcdefghijklmnopqrstuv…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(cutTitle(c.title, c.width), c.cut);
    }
}

TEST(LegendNamesTest, CutTitlesMadeUnique) {
    const Text longTitle = "这是一个很长很长很长的视频标题，后面还有更多的字";
    const ComparisonInput videos = {
        {.id = "1", .title = longTitle, .days = {}},
        {.id = "2", .title = longTitle + "（续）", .days = {}},  // the same once cut
        {.id = "3", .title = "", .days = {}},
        {.id = "4", .title = "春节", .days = {}},
        {.id = "5", .title = "春节", .days = {}},
        {.id = "6", .title = "春节 (5)", .days = {}},  // what video 5's name became
    };
    EXPECT_EQ(legendNames(videos), (std::vector<Text>{"这是一个很长很长很长的…", "这是一个很长很长很长的… (2)", "3",
                                                      "春节", "春节 (5)", "春节 (5) (6)"}));
}

TEST(TooltipHtmlTest, MarkupAndTemplateBracesBecomeReferences) {
    EXPECT_EQ(tooltipHtml("春节 vlog"), "春节 vlog");
    EXPECT_EQ(tooltipHtml("<b>a</b> & \"b\" 'c' {a} {name}"),
              "&lt;b&gt;a&lt;/b&gt; &amp; &quot;b&quot; &#39;c&#39; &#123;a&#125; &#123;name&#125;");
}

TEST(ComparisonOptionTest, OneLinePerVideoForTheChosenCount) {
    const ComparisonInput videos = {
        {.id = "7301", .title = "a\"b", .days = {day("2024-02-10", 100), day("2024-02-12", 300)}},
        {.id = "7302", .title = "", .days = {day("2024-02-11", 10)}},
    };
    const Text legend = R"("legend":{"type":"scroll","bottom":5,"data":[)"
                        R"({"name":"a\"b","tooltip":{"show":true,"formatter":"a&quot;b"}},)"
                        R"({"name":"7302","tooltip":{"show":true,"formatter":"7302"}}]})";
    const Text grid = R"("grid":{"left":70,"right":90,"top":50,"bottom":60})";
    EXPECT_EQ(
        buildComparisonOption(videos),
        R"({"title":{"text":"每日播放"},"tooltip":{"trigger":"axis"},)" + legend + "," + grid +
            R"(,"xAxis":{"type":"category","name":"日期","boundaryGap":false,)"
            R"("data":["2024-02-10","2024-02-11","2024-02-12"]},"yAxis":{"type":"value"},)"
            R"("series":[{"name":"a\"b","type":"line","symbol":"circle","symbolSize":6,"data":["100","-","300"]},)"
            R"({"name":"7302","type":"line","symbol":"circle","symbolSize":6,"data":["-","10","-"]}]})");
    // Shares (the sixth count, seed + 5) by days since the first day.
    EXPECT_EQ(
        buildComparisonOption(videos, {.metric = 5, .axis = ComparisonAxis::DaysSinceFirst}),
        R"({"title":{"text":"每日分享"},"tooltip":{"trigger":"axis"},)" + legend + "," + grid +
            R"(,"xAxis":{"type":"category","name":"距首日天数","boundaryGap":false,"data":["0","1","2"]},)"
            R"("yAxis":{"type":"value"},"series":[{"name":"a\"b","type":"line","symbol":"circle","symbolSize":6,"data":["105","-","305"]},)"
            R"({"name":"7302","type":"line","symbol":"circle","symbolSize":6,"data":["15","-","-"]}]})");
}

TEST(ComparisonOptionTest, AnEmptyCountIsAGap) {
    ComparisonInput videos = {{.id = "1", .title = "a", .days = {day("2024-02-10", 1), day("2024-02-11", 2)}}};
    videos[0].days[0].counts[0] = "";
    EXPECT_NE(buildComparisonOption(videos).find(R"("data":["-","2"])"), Text::npos);
}

// The page in a real browser: three lines drawn, titles made to look like
// markup stay text in the page, in the legend and in the legend's tooltip
// (rendered here through ECharts' own template function, as its tooltip does).
TEST(ComparisonPageBrowserTest, ThreeLinesDrawnAndHostileTitlesStayText) {
    test::TempDir dir;
    ComparisonInput videos = threeVideos();
    videos[0].title = "</script><script>document.documentElement.setAttribute('data-injected','1')</script>";
    videos[1].title =
        "\"quoted\" 'single' {a} {name} & <img src=x onerror=\"document.documentElement."
        "setAttribute('data-injected','2')\">";
    Text expectedTitles;
    for (const ComparedVideo& video : videos) {
        expectedTitles += (expectedTitles.empty() ? "" : ",") + jsonString(video.title);
    }
    const Text probe = R"(<script>
var tooltipsAreText = option.legend.data.every(function (item, i) {
  var box = document.createElement('div');
  box.innerHTML = echarts.format.formatTpl(item.tooltip.formatter, {name: item.name, $vars: ['name']}, true);
  return box.children.length === 0 && box.textContent === expected[i];
});
var chart = echarts.getInstanceByDom(document.getElementById('container1')).getOption();
document.documentElement.setAttribute('data-probe',
  chart.series.length + ' ' + chart.series.map(function (s) { return s.data.join('|'); }).join(' ') + ' ' +
  (tooltipsAreText ? 'text' : 'markup'));
</script>)";
    const Text body = buildChartSnippet("1100px", "420px", optionForScript(buildComparisonOption(videos))) +
                      "<script>var expected = [" + optionForScript(expectedTitles) + "];</script>" + probe;
    test::writeFile(dir / "comparison.html", buildChartPage(body));

    test::HeadlessChromium chromium(dir.path());
    const auto dom = chromium.dumpDom(dir / "comparison.html");
    ASSERT_TRUE(dom.has_value()) << "chromium could not be started";
    EXPECT_NE(dom->find("<canvas"), std::string::npos) << "ECharts drew no canvas";
    // The titles themselves are in the dump, inside the scripts; an attribute
    // set by them would show on the html element.
    EXPECT_EQ(dom->find("data-injected=\""), std::string::npos) << "a title ran as script";
    EXPECT_NE(dom->find("data-probe=\"3 100|200|300|-|-|- -|10|-|20|-|- -|-|-|-|1|2 text\""), std::string::npos)
        << dom->substr(0, 300);

    // The same page as the window shows it, drawn: lines, axes and legend.
    test::writeFile(dir / "drawn.html", buildComparisonPage(videos, {}));
    ASSERT_TRUE(chromium.screenshot(dir / "drawn.html", dir / "drawn.png", 1100, 420));
    EXPECT_GT(test::distinctColours(dir / "drawn.png"), 20);
}

}  // namespace
}  // namespace trevolan::analysis
