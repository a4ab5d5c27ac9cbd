#include "analysis/comparison_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "analysis/chart_page.h"
#include "analysis/json_writer.h"
#include "script/script_engine.h"
#include "tests/support/chromium.h"
#include "tests/support/temp_dir.h"
#include "text/markers.h"

namespace trevolan::analysis {
namespace {

// A day whose counts follow from `seed`: plays seed, likes seed + 1, and so on.
Day day(Text date, int seed) {
    std::array<Text, kMetrics.size()> counts;
    for (std::size_t k = 0; k < kMetrics.size(); ++k) {
        counts[k] = std::to_string(seed + static_cast<int>(k));
    }
    return makeDay(date, counts);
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
                      ComparisonAxis::CalendarDay,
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
                      ComparisonAxis::CalendarDay,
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
                      ComparisonAxis::CalendarDay,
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
                      ComparisonAxis::CalendarDay,
                      {"2024-02-10", "2024-02-30"},
                      {"0 1"}},
        AlignmentCase{
            "video_without_days",
            {{.id = "1", .title = "a", .days = {day("2024-02-10", 1)}}, {.id = "2", .title = "b", .days = {}}},
            ComparisonAxis::DaysSinceFirst,
            {"0"},
            {"0", "-"}},
        AlignmentCase{"nothing", {}, ComparisonAxis::CalendarDay, {}, {}}),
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

TEST(LegendNamesTest, TitlesThatReadTheSameCarryTheEndsOfTheirIds) {
    const auto videos = [](std::vector<std::pair<Text, Text>> idsAndTitles) {
        ComparisonInput made;
        for (auto& [id, title] : idsAndTitles) {
            made.push_back({.id = std::move(id), .title = std::move(title), .days = {}});
        }
        return made;
    };
    const Text coat = "【新品】秋冬爆款大衣测评";
    const Text longTitle = "这是一个很长很长很长的视频标题，后面还有更多的字";
    const Text cut = "这是一个很长很长很长的…";
    const struct {
        const char* name;
        ComparisonInput videos;
        std::vector<Text> names;
    } cases[] = {
        {"different titles", videos({{"7301", "春节"}, {"7302", "元宵"}}), {"春节", "元宵"}},
        {"two equal titles, each with its id's last four",
         videos({{"7345678901234561111", "春节"}, {"7345678901234562222", "春节"}}),
         {"春节 (…1111)", "春节 (…2222)"}},
        {"three equal titles beside another",
         videos({{"7345678901234560001", coat},
                 {"7345678901234560002", "别的视频"},
                 {"7345678901234560003", coat},
                 {"7345678901234560004", coat}}),
         {coat + " (…0001)", "别的视频", coat + " (…0003)", coat + " (…0004)"}},
        {"titles equal once cut",
         videos({{"7345678901234561111", longTitle}, {"7345678901234562222", longTitle + "（续）"}}),
         {cut + " (…1111)", cut + " (…2222)"}},
        // 4567, 34567… are shared; the seventh digit from the end tells them apart.
        {"ids that share their last digits",
         videos({{"7301234567", coat}, {"7309234567", coat}, {"7400004567", coat}}),
         {coat + " (…1234567)", coat + " (…9234567)", coat + " (…0004567)"}},
        {"ids no longer than four, whole", videos({{"1", "春节"}, {"2", "春节"}}), {"春节 (1)", "春节 (2)"}},
        {"an id that is another's end", videos({{"4567", "春节"}, {"14567", "春节"}}), {"春节 (4567)", "春节 (14567)"}},
        {"empty titles, named by their ids", videos({{"7301", ""}, {"7302", " \n"}}), {"7301", "7302"}},
        // What video 5's entry became is taken: the whole id, as ECharts joins equal names.
        {"a title that reads like another's entry",
         videos({{"4", "春节"}, {"5", "春节"}, {"6", "春节 (5)"}}),
         {"春节 (4)", "春节 (5)", "春节 (5) (6)"}},
        {"the same id twice", videos({{"7301", "春节"}, {"7301", "春节"}}), {"春节 (7301)", "春节 (7301) #2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(legendNames(c.videos), c.names);
    }
}

// The whole titles (the legend's tooltips, the table beside the chart) carry
// an id's end only where they are the same, not where only their cuts are.
TEST(LegendNamesTest, WholeTitlesCarryIdEndsWhereTheyAreTheSame) {
    const Text longTitle = "这是一个很长很长很长的视频标题，后面还有更多的字";
    const ComparisonInput videos = {
        {.id = "7345678901234561111", .title = longTitle, .days = {}},
        {.id = "7345678901234562222", .title = longTitle + "（续）", .days = {}},
        {.id = "7345678901234563333", .title = "春节\n vlog", .days = {}},
        {.id = "7345678901234564444", .title = "春节 vlog", .days = {}},
    };
    EXPECT_EQ(wholeTitles(videos),
              (std::vector<Text>{longTitle, longTitle + "（续）", "春节 vlog (…3333)", "春节 vlog (…4444)"}));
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
    const Text head = R"({"color":["#000000","#E69F00","#56B4E9","#009E73","#9A8700","#0072B2","#D55E00","#CC79A7"],)";
    const Text legend = R"("legend":{"show":true,"type":"plain","left":10,"right":10,"bottom":5,"data":[)"
                        R"({"name":"a\"b","tooltip":{"show":true,"formatter":"a&quot;b"}},)"
                        R"({"name":"7302","tooltip":{"show":true,"formatter":"7302"}}]})";
    // One row of legend entries.
    const Text grid = R"("grid":{"left":20,"right":90,"top":50,"bottom":39,"containLabel":true})";
    EXPECT_EQ(
        buildComparisonOption(videos),
        head + R"("title":{"text":"每日播放"},"tooltip":{"trigger":"axis"},)" + legend + "," + grid +
            R"(,"xAxis":{"type":"category","name":"日期","boundaryGap":false,)"
            R"("data":["2024-02-10","2024-02-11","2024-02-12"]},"yAxis":{"type":"value"},)"
            R"("series":[{"name":"a\"b","type":"line","symbol":"circle","symbolSize":6,"data":["100","-","300"]},)"
            R"({"name":"7302","type":"line","symbol":"circle","symbolSize":6,"data":["-","10","-"]}]})");
    // Shares (the sixth count, seed + 5) by days since the first day, the
    // tooltip headed "第 N 天".
    EXPECT_EQ(
        buildComparisonOption(videos, {.metric = 5, .axis = ComparisonAxis::DaysSinceFirst}),
        head + R"("title":{"text":"每日分享"},"tooltip":{"trigger":"axis"},)" + legend + "," + grid +
            R"(,"xAxis":{"type":"category","name":"距首日天数","boundaryGap":false,"data":["0","1","2"],)"
            R"("axisPointer":{"label":{"formatter":"第 {value} 天"}}},)"
            R"("yAxis":{"type":"value"},"series":[{"name":"a\"b","type":"line","symbol":"circle","symbolSize":6,"data":["105","-","305"]},)"
            R"({"name":"7302","type":"line","symbol":"circle","symbolSize":6,"data":["15","-","-"]}]})");
}

// Three videos for the views: one of 900万 a day with a day of 0, one with
// only days of 0, one small with a fraction and a day without a count.
ComparisonInput viewedVideos() {
    ComparisonInput videos = {
        {.id = "1", .title = "大", .days = {day("2024-02-10", 0), day("2024-02-11", 0), day("2024-02-12", 0)}},
        {.id = "2", .title = "零", .days = {day("2024-02-10", 0), day("2024-02-11", 0), day("2024-02-12", 0)}},
        {.id = "3", .title = "小", .days = {day("2024-02-10", 0), day("2024-02-11", 0), day("2024-02-12", 0)}},
    };
    const char* plays[3][3] = {{"0", "9000000", "4500000"}, {"0", "0", "0"}, {"2.5", "", "10"}};
    for (std::size_t v = 0; v < 3; ++v) {
        for (std::size_t d = 0; d < 3; ++d) {
            videos[v].days[d].counts[kPlays] = countOf(plays[v][d]);
        }
    }
    return videos;
}

// The option from the value axis on: the axis and each series' data, and its
// counts where the view is not the counts themselves.
TEST(ComparisonOptionTest, LogarithmicAxisAndPercentOfPeak) {
    const Text series = R"("type":"line","symbol":"circle","symbolSize":6,"data":)";
    const Text counts = R"("counts":["0","9000000","4500000"])";
    const struct {
        const char* name;
        ComparisonChoice choice;
        Text title;
        Text fromValueAxis;
    } cases[] = {
        {"counts",
         {},
         "每日播放",
         R"("yAxis":{"type":"value"},"series":[{"name":"大",)" + series + R"(["0","9000000","4500000"]},)" +
             R"({"name":"零",)" + series + R"(["0","0","0"]},{"name":"小",)" + series + R"(["2.5","-","10"]}]})"},
        // A day of 0 has no place on a logarithmic axis: a gap, its count kept for the tooltip.
        {"logarithmic",
         {.logarithmic = true},
         "每日播放（对数坐标）",
         R"("yAxis":{"type":"log"},"series":[{"name":"大",)" + series + R"(["-","9000000","4500000"],)" + counts +
             R"(},{"name":"零",)" + series + R"(["-","-","-"],"counts":["0","0","0"]},)" + R"({"name":"小",)" + series +
             R"(["2.5","-","10"],"counts":["2.5","-","10"]}]})"},
        // Each of its own peak; a video whose days are all 0 has no peak and no line.
        {"percent of peak",
         {.percentOfPeak = true},
         "每日播放（占各自峰值 %）",
         R"("yAxis":{"type":"value","max":100,"axisLabel":{"formatter":"{value}%"}},"series":[{"name":"大",)" + series +
             R"([0,100,50],)" + counts + R"(,"percentOfPeak":true},{"name":"零",)" + series +
             R"(["-","-","-"],"counts":["0","0","0"],"percentOfPeak":true},{"name":"小",)" + series +
             R"([25,"-",100],"counts":["2.5","-","10"],"percentOfPeak":true}]})"},
        {"both",
         {.logarithmic = true, .percentOfPeak = true},
         "每日播放（占各自峰值 %，对数坐标）",
         R"("yAxis":{"type":"log","max":100,"axisLabel":{"formatter":"{value}%"}},"series":[{"name":"大",)" + series +
             R"(["-",100,50],)" + counts + R"(,"percentOfPeak":true},{"name":"零",)" + series +
             R"(["-","-","-"],"counts":["0","0","0"],"percentOfPeak":true},{"name":"小",)" + series +
             R"([25,"-",100],"counts":["2.5","-","10"],"percentOfPeak":true}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Text option = buildComparisonOption(viewedVideos(), c.choice);
        EXPECT_NE(option.find(R"("title":{"text":")" + c.title + R"("})"), Text::npos) << option;
        EXPECT_EQ(option.substr(option.find(R"("yAxis")")), c.fromValueAxis);
        // Only the picture's drawing is still.
        EXPECT_EQ(option.find(R"("animation")"), Text::npos);
        EXPECT_TRUE(buildComparisonOption(viewedVideos(), c.choice, kComparisonChartSize, ChartDrawing::ForPicture)
                        .starts_with(R"({"animation":false,)"));
    }
}

// Relative luminance of a "#RRGGBB" colour, as WCAG reckons contrast.
double luminance(std::string_view colour) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (std::size_t i = 0; i < 3; ++i) {
        const double c = std::stoi(Text(colour.substr(1 + 2 * i, 2)), nullptr, 16) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

TEST(ComparisonColoursTest, EightDistinctColoursNonePaleOnWhite) {
    const std::set<std::string_view> distinct(kComparisonColours.begin(), kComparisonColours.end());
    EXPECT_EQ(distinct.size(), kMostCompared);
    for (const std::string_view colour : kComparisonColours) {
        SCOPED_TRACE(colour);
        // Okabe and Ito's yellow, #F0E442, has 1.3:1 on white; their others at least 2.2:1.
        EXPECT_GE(1.05 / (luminance(colour) + 0.05), 2.0);
    }
    EXPECT_LT(1.05 / (luminance("#F0E442") + 0.05), 2.0);
}

// The value axis' labels, by the page's own function in a real JavaScript engine.
TEST(ComparisonAxisNumberTest, TenThousandsAndHundredMillionsKeepEveryDigit) {
    script::ScriptEngine engine;
    ASSERT_TRUE(engine.execute(comparisonChartScript())) << engine.lastError().description;
    const struct {
        double value;
        const char* label;
    } cases[] = {
        {0, "0"},
        {9999, "9999"},
        {10000, "1万"},
        {12345, "1.2345万"},
        {120000, "12万"},
        {99999999, "9999.9999万"},
        {100000000, "1亿"},
        {345000000, "3.45亿"},
        {123456789, "1.23456789亿"},
        {1234567890123, "12345.67890123亿"},
        {-12345, "-1.2345万"},
        {2.5, "2.5"},
        {12345.5, "12345.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::array<script::ScriptValue, 1> args{c.value};
        const auto label = engine.call("chineseAxisNumber", args);
        ASSERT_TRUE(label.has_value()) << engine.lastError().description;
        EXPECT_EQ(label->toText(), c.label);
    }
}

TEST(ComparisonOptionTest, AnEmptyCountIsAGap) {
    ComparisonInput videos = {{.id = "1", .title = "a", .days = {day("2024-02-10", 1), day("2024-02-11", 2)}}};
    videos[0].days[0].counts[0] = countOf("");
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

TEST(ComparisonImageNameTest, FirstTitlesMadeSafeThenTheDay) {
    const CalendarDate today = *parseDate("2024-02-10");
    const auto video = [](Text id, Text title) { return ComparedVideo{.id = id, .title = title, .days = {}}; };
    const struct {
        ComparisonInput videos;
        Text name;
    } cases[] = {
        {{video("1", "春节 vlog"), video("2", "第二个")}, "春节 vlog_第二个_2024-02-10.png"},
        {{video("1", "a"), video("2", "b"), video("3", "c")}, "a_b_等3个_2024-02-10.png"},
        // Cut like the legend, narrower.
        {{video("1", "一二三四五六七八九十壹贰"), video("2", "x")}, "一二三四五六七八九…_x_2024-02-10.png"},
        // Separators and characters other systems refuse; line breaks are spaces.
        {{video("1", "a/b\\c:d*e?f\"g<h>i|j"), video("2", "第一行\n第二行")},
         "a_b_c_d_e_f_g_h_i_j_第一行 第二行_2024-02-10.png"},
        // No hidden file, no "..": leading dots go; nothing left is the id.
        {{video("1", "..hidden"), video("7302", ".."), video("3", "")}, "hidden_7302_等3个_2024-02-10.png"},
        {{video("7301", "\x01")}, "__2024-02-10.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(comparisonFileName(c.videos, today, "png"), c.name);
    }
    // The exports' names differ only in their suffix.
    EXPECT_EQ(comparisonFileName(cases[1].videos, today, "xlsx"), "a_b_等3个_2024-02-10.xlsx");
}

// Eight videos with long titles that differ only at their ends, so that only
// their legend entries' numbering tells the cut ones apart.
ComparisonInput eightLongTitles() {
    ComparisonInput videos;
    for (int v = 0; v < 8; ++v) {
        const Text n = std::to_string(v + 1);
        videos.push_back({.id = "73" + n,
                          .title = "第" + n + "个视频：一个很长很长的标题 <带 & 符号> 还有更多的字 #话题" + n,
                          .days = {day("2024-02-10", 1000 * (v + 1)), day("2024-02-11", 25000 * (v + 1)),
                                   day("2024-02-12", 123456789 * (v + 1))}});
    }
    return videos;
}

// Reads the drawn chart back: its legend entries, which must all lie inside the
// chart below the x axis' labels, each line's colour, and the line table.
const char* const kLegendProbe = R"(<script>
var chart = echarts.getInstanceByDom(document.getElementById('container1'));
var legend = chart._componentsViews.filter(function (v) { return v.__model && v.__model.mainType === 'legend'; })[0];
var content = legend.getContentGroup();
var axisLine = chart.getModel().getComponent('grid').coordinateSystem.getRect();
var width = chart.getWidth(), height = chart.getHeight();
var entries = content.children();
var inside = entries.every(function (entry) {
  var r = entry.getBoundingRect();
  var x = legend.group.position[0] + content.position[0] + entry.position[0] + r.x;
  var y = legend.group.position[1] + content.position[1] + entry.position[1] + r.y;
  return x >= 0 && x + r.width <= width && y >= axisLine.y + axisLine.height + 20 && y + r.height <= height;
});
var colours = chart.getModel().getSeries().map(function (s) { return s.getData().getVisual('color'); });
var table = document.getElementById('lineTable');
var rows = table ? Array.prototype.map.call(table.querySelectorAll('tr'), function (tr) {
  return tr.querySelector('span').style.backgroundColor + '=' + tr.textContent;
}) : [];
document.documentElement.setAttribute('data-probe', JSON.stringify({
  legend: chart.getOption().legend[0].show ? entries.length : 0, inside: inside, width: width,
  colours: colours, rows: rows}));
</script>)";

// The answer a probe script left in the page's data-probe attribute, with the
// page's scripts run in a real browser.
Text probeAnswer(const test::HeadlessChromium& chromium, const test::TempDir& dir, const Text& name, Text page,
                 std::string_view probe) {
    page.insert(page.rfind("</body>"), probe);
    test::writeFile(dir / (name + ".html"), page);
    const auto dom = chromium.dumpDom(dir / (name + ".html"));
    if (!dom) {
        return "chromium could not be started";
    }
    const std::size_t at = dom->find("data-probe=\"");
    if (at == Text::npos) {
        return "no probe";
    }
    const std::size_t from = at + 12;
    Text answer = dom->substr(from, dom->find('"', from) - from);
    for (const auto& [reference, character] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
        answer = text::replaceAll(answer, reference, character);
    }
    return answer;
}

// The probe's answer from the page drawn at the size, as JSON.
Text probeComparisonPage(const test::HeadlessChromium& chromium, const test::TempDir& dir, const Text& name,
                         BrowserSize size) {
    return probeAnswer(chromium, dir, name, buildComparisonPage(eightLongTitles(), {}, size), kLegendProbe);
}

TEST(ComparisonPageBrowserTest, EightLongTitlesAllNamedInEightColours) {
    test::TempDir dir;
    test::HeadlessChromium chromium(dir.path());
    const Text colours = R"("colours":["#000000","#E69F00","#56B4E9","#009E73","#9A8700","#0072B2","#D55E00","#CC79A7"])";

    // At the window's size the legend has every entry, in its two rows under the axis.
    EXPECT_EQ(probeComparisonPage(chromium, dir, "wide", kComparisonChartSize),
              R"({"legend":8,"inside":true,"width":1100,)" + colours + R"(,"rows":[]})");
    EXPECT_EQ(legendRows(legendNames(eightLongTitles()), kComparisonChartSize.width), 2);

    // Narrower, the entries would take more rows: a table beside the chart names
    // each line in its colour by its whole title, as text.
    Text rows;
    const char* rgb[] = {"rgb(0, 0, 0)",       "rgb(230, 159, 0)", "rgb(86, 180, 233)", "rgb(0, 158, 115)",
                         "rgb(154, 135, 0)",   "rgb(0, 114, 178)", "rgb(213, 94, 0)",   "rgb(204, 121, 167)"};
    for (int v = 0; v < 8; ++v) {
        rows += Text(v == 0 ? "" : ",") + "\"" + rgb[v] + "=第" + std::to_string(v + 1) +
                "个视频：一个很长很长的标题 <带 & 符号> 还有更多的字 #话题" + std::to_string(v + 1) + "\"";
    }
    EXPECT_EQ(probeComparisonPage(chromium, dir, "narrow", {800, 420}),
              R"({"legend":0,"inside":true,"width":480,)" + colours + R"(,"rows":[)" + rows + "]}");

    test::writeFile(dir / "narrow-drawn.html", buildComparisonPage(eightLongTitles(), {}, {800, 420}));
    ASSERT_TRUE(chromium.screenshot(dir / "narrow-drawn.html", dir / "narrow-drawn.png", 800, 420));
    EXPECT_GT(test::distinctColours(dir / "narrow-drawn.png"), 20);
}

// The tooltip's heading names the day: the date, or "第 N 天" since the first.
TEST(ComparisonPageBrowserTest, TooltipHeadedByTheDay) {
    test::TempDir dir;
    test::HeadlessChromium chromium(dir.path());
    const char* const probe = R"(<script>
var chart = echarts.getInstanceByDom(document.getElementById('container1'));
chart.dispatchAction({type: 'showTip', seriesIndex: 0, dataIndex: 1});
var box = document.getElementById('container1').lastElementChild;
document.documentElement.setAttribute('data-probe', box.innerText.split('\n')[0]);
</script>)";
    const struct {
        ComparisonAxis axis;
        const char* heading;
    } cases[] = {{ComparisonAxis::CalendarDay, "2024-02-11"}, {ComparisonAxis::DaysSinceFirst, "第 1 天"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        Text page = buildComparisonPage(eightLongTitles(), {.axis = c.axis});
        page.insert(page.rfind("</body>"), probe);
        test::writeFile(dir / "tooltip.html", page);
        const auto dom = chromium.dumpDom(dir / "tooltip.html");
        ASSERT_TRUE(dom.has_value()) << "chromium could not be started";
        EXPECT_NE(dom->find("data-probe=\"" + Text(c.heading) + "\""), Text::npos) << dom->substr(0, 300);
    }
}

// The views drawn by ECharts: the value axis' kind and labels, and the axis
// tooltip of the first two days, which gives every video's count as ECharts
// writes counts, beside its percentage of the peak, the days of 0 included,
// the names as text.
TEST(ComparisonPageBrowserTest, ViewsDrawnWithTheirAxisAndTooltip) {
    test::TempDir dir;
    test::HeadlessChromium chromium(dir.path());
    const char* const probe = R"(<script>
var chart = echarts.getInstanceByDom(document.getElementById('container1'));
var axis = chart.getModel().getComponent('yAxis').axis;
var grid = chart.getModel().getComponent('grid').coordinateSystem.getRect();
var tips = [0, 1].map(function (day) {
  // Where the pointer would be, over the day: a gap there still has its tooltip.
  var x = chart.convertToPixel({xAxisIndex: 0}, day);
  chart.dispatchAction({type: 'showTip', x: x, y: grid.y + grid.height / 2});
  return document.getElementById('container1').lastElementChild.innerText.split('\n').join(' / ');
});
var labels = axis.getViewLabels().map(function (label) { return label.formattedLabel; });
document.documentElement.setAttribute('data-probe',
  axis.type + ' ' + labels[labels.length - 1] + ' | ' + tips.join(' | '));
</script>)";
    ComparisonInput videos = viewedVideos();
    videos[1].title = "<b>零</b>";
    const struct {
        const char* name;
        ComparisonChoice choice;
        Text answer;
    } cases[] = {
        {"counts",
         {},
         "value 1000万 | 2024-02-10 / 大: 0 / <b>零</b>: 0 / 小: 2.5 | "
         "2024-02-11 / 大: 9,000,000 / <b>零</b>: 0 / 小: -"},
        {"logarithmic",
         {.logarithmic = true},
         "log 1000万 | 2024-02-10 / 大: 0 / <b>零</b>: 0 / 小: 2.5 | "
         "2024-02-11 / 大: 9,000,000 / <b>零</b>: 0 / 小: -"},
        {"percent of peak",
         {.percentOfPeak = true},
         "value 100% | 2024-02-10 / 大: 0.0%（0） / <b>零</b>: 0 / "
         "小: 25.0%（2.5） | 2024-02-11 / 大: 100.0%（9,000,000） / "
         "<b>零</b>: 0 / 小: -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probeAnswer(chromium, dir, "view", buildComparisonPage(videos, c.choice), probe), c.answer);
    }
}

}  // namespace
}  // namespace trevolan::analysis
