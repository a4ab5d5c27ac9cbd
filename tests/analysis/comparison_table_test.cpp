#include "analysis/comparison_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/grid_cells.h"
#include "analysis/info_labels.h"
#include "analysis/video_figures.h"
#include "tests/support/csv_reader.h"
#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

using Records = std::vector<std::vector<std::string>>;

// A day received as `date` (as `key` when not given), whose key is `key`.
Day day(Text key, const std::array<Text, kMetrics.size()>& counts, Text date = {}) {
    Day made = makeDay(date.empty() ? key : date, counts);
    EXPECT_EQ(keyText(made.key), key);
    return made;
}

// Counts as the API gives them: whole numbers mostly, once in a while a
// fraction, an exponent or nothing.
ComparisonInput twoVideos() {
    return {
        {.id = "7301",
         .title = "春节 vlog\n第二行",
         .days = {day("2024-02-10", {"10000", "250", "7", "3", "0", "12"}, "20240210"),
                  day("2024-02-11", {"7", "1", "3", "0", "1", "7"})}},
        {.id = "7302",
         .title = "a,\"b\"",
         .days = {day("2024-02-11", {"1e3", "2.5", "", "1", "0", "0"}),
                  day("第三天,\"晚\"", {"0", "0", "0", "0", "0", "0"})}},
    };
}

// The totals in kMetrics order.
std::vector<std::int64_t> totalsOf(const TrendTotals& totals) {
    std::vector<std::int64_t> values;
    for (const Metric& metric : kMetrics) {
        values.push_back(totals.*metric.total);
    }
    return values;
}

TEST(ComparisonTableTest, TotalsOverTheDaysAndTheLatestDay) {
    const auto rows = comparisonRows(twoVideos());
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].id, "7301");
    EXPECT_EQ(rows[0].days, 2);
    EXPECT_EQ(rows[0].firstDay, "20240210");  // as received
    EXPECT_EQ(rows[0].lastDay, "2024-02-11");
    EXPECT_EQ(totalsOf(rows[0].totals), (std::vector<std::int64_t>{10007, 251, 10, 3, 1, 19}));
    EXPECT_EQ(rows[0].latest, (std::array<Text, 6>{"7", "1", "3", "0", "1", "7"}));
    // Counts are read as numbers wherever they are written so, and summed as
    // the analysis sums a period: the whole part.
    EXPECT_EQ(totalsOf(rows[1].totals), (std::vector<std::int64_t>{1000, 2, 0, 1, 0, 0}));
    EXPECT_EQ(rows[1].lastDay, "第三天,\"晚\"");

    // Totals past 32 bits stay exact.
    const ComparisonInput large = {{.id = "1",
                                    .title = "",
                                    .days = {day("2024-01-01", {"3000000000", "0", "0", "0", "0", "0"}),
                                             day("2024-01-02", {"3000000000", "0", "0", "0", "0", "0"})}}};
    EXPECT_EQ(comparisonRows(large)[0].totals.plays, 6'000'000'000);

    const ComparisonInput empty = {{.id = "1", .title = "a", .days = {}}};
    const auto none = comparisonRows(empty);
    EXPECT_EQ(none[0].days, 0);
    EXPECT_EQ(none[0].firstDay, "");
    EXPECT_EQ(none[0].totals.plays, 0);
    EXPECT_EQ(none[0].latest[0], "");
}

TEST(ComparisonTableTest, TableTextsHaveTheHeaderAndOneLineTitles) {
    const auto table = comparisonTableRows(twoVideos());
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table[0], (std::vector<Text>{"标题", "视频id", "天数", "首日", "最新日", "总播放", "总点赞", "总评论",
                                           "总关注", "总下载", "总分享", "最新播放", "最新点赞", "最新评论", "最新关注",
                                           "最新下载", "最新分享", "较前日", "较前日%", "近7日均值", "峰值日",
                                           "峰值播放", "距峰值天数", "已存总播放"}));
    EXPECT_EQ(table[1], (std::vector<Text>{"春节 vlog 第二行", "7301", "2", "20240210", "2024-02-11", "10007", "251",
                                           "10", "3", "1", "19", "7", "1", "3", "0", "1", "7", "-9993", "-99.9",
                                           "5003.5", "2024-02-10", "10000", "1", "10007"}));
    // Plays that are no whole number give no change; two unrecognised dates no distance.
    EXPECT_EQ(std::vector<Text>(table[2].begin() + 17, table[2].end()),
              (std::vector<Text>{"", "", "0.0", "第三天,\"晚\"", "0", "", "0"}));
    // A long title is cut for the table.
    const ComparisonInput longTitle = {{.id = "1", .title = Text(60, 'x'), .days = {}}};
    EXPECT_EQ(comparisonTableRows(longTitle)[1][0], Text(39, 'x') + "…");
    // Titles that read the same in the table carry their ids' ends; those the
    // table's width tells apart do not, nor do empty ones.
    const auto titles = [](ComparisonInput videos) {
        std::vector<Text> cells;
        for (const auto& row : comparisonTableRows(videos)) {
            cells.push_back(row[0]);
        }
        return std::vector<Text>(cells.begin() + 1, cells.end());
    };
    const auto video = [](Text id, Text title) { return ComparedVideo{.id = id, .title = title, .days = {}}; };
    EXPECT_EQ(titles({video("7345678901234561111", "春节"), video("7345678901234562222", "春节"), video("3", "元宵")}),
              (std::vector<Text>{"春节 (…1111)", "春节 (…2222)", "元宵"}));
    EXPECT_EQ(titles({video("7345678901234561111", Text(60, 'x')), video("7345678901234562222", Text(61, 'x'))}),
              (std::vector<Text>{Text(39, 'x') + "… (…1111)", Text(39, 'x') + "… (…2222)"}));
    const Text wide = "这是一个很长很长很长的视频标题";  // cut in the legend, whole in the table
    EXPECT_EQ(titles({video("1", wide), video("2", wide + "（续）"), video("3", ""), video("4", "")}),
              (std::vector<Text>{wide, wide + "（续）", "", ""}));

    // The command line's form: columns aligned by display width.
    const Text text = comparisonTableText(twoVideos());
    const auto lineEnd = text.find('\n');
    EXPECT_EQ(text.substr(0, text.find("视频id")), "标题" + Text(16 - 4 + 2, ' '));
    EXPECT_EQ(text.substr(lineEnd + 1, text.find("7301") - lineEnd - 1), "春节 vlog 第二行  ");
}

TEST(ComparisonCsvTest, OneRecordPerVideoAndDayAsPythonReadsIt) {
    test::TempDir dir;
    test::writeFile(dir / "compared.csv", comparisonCsv(twoVideos()));
    const auto csv = test::readCsvWithPython(dir / "compared.csv");
    ASSERT_TRUE(csv.has_value());
    EXPECT_TRUE(csv->byteOrderMark);
    EXPECT_EQ(csv->records,
              (Records{{"视频id", "标题", "时间", "播放", "点赞", "评论", "关注", "下载", "分享", "点赞率", "评论率",
                        "关注率", "下载率", "分享率"},
                       {"7301", "春节 vlog\n第二行", "20240210", "10000", "250", "7", "3", "0", "12", "2.5", "0.07",
                        "0.03", "0", "0.12"},
                       {"7301", "春节 vlog\n第二行", "2024-02-11", "7", "1", "3", "0", "1", "7", "14.286", "42.857",
                        "0", "14.286", "100"},
                       {"7302", "a,\"b\"", "2024-02-11", "1e3", "2.5", "", "1", "0", "0", "0.25", "0", "0.1", "0",
                        "0"},
                       {"7302", "a,\"b\"", "第三天,\"晚\"", "0", "0", "0", "0", "0", "0", "", "", "", "", ""}}));

    test::writeFile(dir / "none.csv", comparisonCsv({}));
    EXPECT_EQ(test::readCsvWithPython(dir / "none.csv")->records.size(), 1U);
}

// Every CSV file starts with the byte-order mark, which Excel needs to read
// UTF-8; a record that names a video gives its title beside its id.
TEST(CsvFilesTest, ByteOrderMarkAndTitleColumnInEveryRenderer) {
    VideoFigures figures{.id = "7301"};
    figures.labels[static_cast<std::size_t>(InfoLabel::Title)] = "=春节 vlog";
    appendDay(figures, makeDay("2024-02-10", {"10000", "250", "7", "3", "0", "12"}));
    struct Case {
        const char* renderer;
        Text csv;
        std::vector<std::string> firstRecord;  // the first columns of the first record after the header
    };
    const Case cases[] = {
        // The grid's rows are of one video and name none.
        {"the window's grid", gridCsvFile(figures), {"2024-02-10", "10000"}},
        {"the command line's analyses", figuresCsvHeader() + figuresCsvRecords(figures),
         {"7301", "'=春节 vlog", "2024-02-10", "10000"}},
        {"the comparison, in the window and on the command line",
         comparisonCsv({{.id = "7301", .title = "=春节 vlog", .days = figures.days}}),
         {"7301", "'=春节 vlog", "2024-02-10", "10000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderer);
        test::TempDir dir;
        test::writeFile(dir / "out.csv", c.csv);
        const auto csv = test::readCsvWithPython(dir / "out.csv");
        ASSERT_TRUE(csv.has_value());
        EXPECT_TRUE(csv->byteOrderMark);
        ASSERT_GE(csv->records.size(), 2U);
        const bool titled = c.firstRecord.size() == 4;
        EXPECT_EQ(csv->records[0].size(), kGridColumnCount + (titled ? 2U : 0U));
        if (titled) {
            EXPECT_EQ(csv->records[0][1], "标题");
        }
        EXPECT_EQ(std::vector<std::string>(csv->records[1].begin(),
                                           csv->records[1].begin() + static_cast<std::ptrdiff_t>(c.firstRecord.size())),
                  c.firstRecord);
    }
}

}  // namespace
}  // namespace trevolan::analysis
