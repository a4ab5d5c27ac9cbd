/*
 * Checks the text of the chart page in its two stages: buildChartSnippet puts size and option into
 * the chart's element and script, and buildChartPage wraps a body together with the whole ECharts
 * library. Most checks compare exact text, CRLF line ends included. The others guard what is
 * inserted: an option must neither be taken for a placeholder nor end the script element around
 * it.
 */
#include "analysis/chart_page.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

TEST(ChartPageTest, SnippetFillsEveryPlaceholder) {
    const Text expected =
        "<div id=\"container1\" class=\"\" style=\"height:304px;width:1311px\"></div>\r\n"
        "<script type=\"text/javascript\">\r\n"
        "\tvar dom = document.getElementById(\"container1\");\r\n"
        "\tvar myChart = echarts.init(dom,null,{renderer:\"canvas\"});\r\n"
        "\tvar app = {};\r\n"
        "\toption = {\"a\":1};;\r\n"
        "\tif (option && typeof option === \"object\") {\r\n"
        "\t\tmyChart.setOption(option, true);\r\n"
        "\t};\r\n"
        "\r\n"
        "</script>";
    // The width is the first argument although the style names the height first. The option is
    // followed by two semicolons, which are part of the expected text.
    EXPECT_EQ(buildChartSnippet("1311px", "304px", "{\"a\":1}"), expected);
}

// Drawn for a picture, the page takes a title once ECharts has drawn: the
// listener goes on before setOption, which says "finished" before it returns
// when nothing animates; the title is a script string that cannot end the script.
TEST(ChartPageTest, SnippetForAPictureSaysWhenItIsDrawn) {
    const Text snippet = buildChartSnippet("1311px", "304px", "{\"a\":1}", {.drawnTitle = "drawn</script>\""});
    EXPECT_NE(snippet.find("\toption = (function (option) {\r\n"
                           "\t\tmyChart.on('finished', function () {\r\n"
                           "\t\t\tdocument.title = \"drawn\\u003c/script>\\\"\";\r\n"
                           "\t\t});\r\n"
                           "\t\treturn option;\r\n"
                           "\t})({\"a\":1});;\r\n"
                           "\tif (option && typeof option === \"object\") {\r\n"
                           "\t\tmyChart.setOption(option, true);"),
              Text::npos)
        << snippet;
}

TEST(ChartPageTest, PageCarriesTheWholeChartScriptAndTheBody) {
    const Text page = buildChartPage("BODY");
    // The library's text is taken from chartScriptText() itself, so this test checks only the
    // frame around it; the next one checks the library.
    const Text expected = Text(
                              "<!DOCTYPE html>\r\n"
                              "<html>\r\n"
                              "<head>\r\n"
                              "\t<meta http-equiv='X-UA-Compatible' content='IE=Edge' charset=\"utf-8\">\r\n"
                              "<script type=\"text/javascript\">") +
                          Text(chartScriptText()) +
                          "</script>\r\n"
                          "\t<style type='text/css'>\r\n"
                          "\t\tbody{\r\n\toverflow-x:hidden;\r\n\toverflow-y: hidden;\r\n}\r\n"
                          "\t</style>\r\n"
                          "</head>\r\n"
                          "<body>\r\n"
                          "\tBODY\r\n"
                          "\t\r\n"
                          "</body>\r\n"
                          "</html>";
    EXPECT_EQ(page, expected);
}

TEST(ChartPageTest, ChartScriptIsThePinnedLibraryByteForByte) {
    EXPECT_EQ(chartScriptText(), test::readFile(TREVOLAN_CHART_SCRIPT_FILE));
    EXPECT_NE(chartScriptText().find("Licensed to the Apache Software Foundation"), std::string_view::npos);
    // The one character that a GBK round trip used to lose stays as it is.
    EXPECT_NE(chartScriptText().find("\xE2\x96\xB6"), std::string_view::npos);
    // The library stands inline in a script element, so a closing tag anywhere in it would cut it
    // off there.
    EXPECT_EQ(chartScriptText().find("</script"), std::string_view::npos);
}

TEST(ChartPageTest, OutsideTextIsNeverTakenForAPlaceholder) {
    // The option holds texts shaped like placeholders and has to come through both stages
    // unchanged, as the page is built around a snippet that already contains it.
    const Text option = "{\"d\":\"%Echart代码% %是否要显示loading% %主体代码%\"}";
    const Text snippet = buildChartSnippet("1px", "2px", option);
    EXPECT_NE(snippet.find(option), Text::npos);
    const Text page = buildChartPage(snippet);
    EXPECT_NE(page.find(option), Text::npos);
    // The page holds the library once. Had a text in the option been replaced by it, a second copy
    // would bring the page to at least twice the library's size.
    EXPECT_LT(page.size(), chartScriptText().size() * 2);
}

TEST(ChartPageTest, OptionCannotCloseTheScriptElement) {
    EXPECT_EQ(optionForScript("{\"x\":\"</script><script>alert(1)</script>\"}"),
              "{\"x\":\"\\u003c/script>\\u003cscript>alert(1)\\u003c/script>\"}");
    // An option without "<" comes back as it was.
    EXPECT_EQ(optionForScript("{\"a\":[\"1\"]}"), "{\"a\":[\"1\"]}");
}

}  // namespace
}  // namespace trevolan::analysis
