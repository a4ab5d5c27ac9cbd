#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/json_document.h"
#include "script/json_tree.h"
#include "script/regex_matcher.h"
#include "script/script_control.h"

namespace {

using trevolan::script::JsonDocument;
using trevolan::script::JsonTree;
using trevolan::text::Text;

// A trend answer of 30 days, as the trend endpoint sends it.
Text trendAnswer() {
    Text json = R"({"status_code":0,"message":"成功","data":[)";
    for (int day = 0; day < 30; ++day) {
        const std::string d = std::to_string(day);
        json += (day == 0 ? "" : ",") + Text(R"({"date":"2024-05-)") + (day < 9 ? "0" : "") + std::to_string(day + 1) +
                R"(","vv":)" + std::to_string(123456 + day * 977) + R"(,"like_cnt":)" + std::to_string(4321 + day) +
                R"(,"comment_cnt":)" + d + R"(1,"follow_cnt":)" + d + R"(2,"download_cnt":)" + d + R"(3,"share_cnt":)" +
                d + R"(4,"play_rate":0.25})";
    }
    return json + "]}";
}

// (1) What one trend query costs the JSON side: a new document, the parse, the
// seven readings of each of the 30 days and the count.
void BM_TrendAnswerRead(benchmark::State& state) {
    static const char* const kFields[] = {"comment_cnt", "date",      "download_cnt", "like_cnt",
                                          "vv",          "share_cnt", "follow_cnt"};
    const Text answer = trendAnswer();
    std::vector<Text> paths;
    for (int day = 0; day < 30; ++day) {
        for (const char* field : kFields) {
            paths.push_back("data[" + std::to_string(day) + "]." + field);
        }
    }
    for (auto _ : state) {
        JsonDocument document;
        document.clear();
        document.parse(answer);
        const int days = document.count("data");
        std::size_t total = 0;
        for (const Text& path : paths) {
            total += document.readText(path).size();
        }
        benchmark::DoNotOptimize(days);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TrendAnswerRead)->Unit(benchmark::kMicrosecond);

Text jsonArrayOfTexts(const std::vector<Text>& items) {
    Text json = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        json += (i == 0 ? "\"" : ",\"") + items[i] + "\"";
    }
    return json + "]";
}

// (2) The chart option of six series over 30 days, built the way the chart
// option is built, through toJson.
void BM_ChartOptionBuild(benchmark::State& state) {
    const std::vector<Text> names = {"播放", "点赞", "评论", "关注", "下载", "分享"};
    std::vector<Text> categories;
    std::vector<std::vector<Text>> series(6);
    for (int day = 0; day < 30; ++day) {
        categories.push_back("2024-05-" + std::to_string(day + 1));
        for (int k = 0; k < 6; ++k) {
            series[static_cast<std::size_t>(k)].push_back(std::to_string((day + 1) * (k + 1) * 100));
        }
    }
    for (auto _ : state) {
        JsonTree tree;
        tree.parse("{}");
        tree.set("title.text", {.text = "为方便对比 除播放量外 其它数值均放大了100倍"});
        tree.set("title.subtext", {.text = ""});
        tree.set("xAxis.data", {.json = jsonArrayOfTexts(categories)});
        tree.set("yAxis.type", {.text = "value"});
        for (std::size_t k = 0; k < 6; ++k) {
            tree.push("series", {.raw = "{}"});
            const Text prefix = "series[" + std::to_string(k) + "]";
            tree.set(prefix + ".name", {.text = names[k]});
            tree.set(prefix + ".type", {.text = "bar"});
            tree.set(prefix + ".smooth", {.boolean = true});
            tree.set(prefix + ".data", {.json = jsonArrayOfTexts(series[k])});
        }
        const int m = tree.length("series");
        for (int i = 0; i < m; ++i) {
            tree.push("legend.data", {.textList = tree.textAt("series[" + std::to_string(i) + "].name")});
        }
        tree.set("tooltip.trigger", {.text = "axis"});
        benchmark::DoNotOptimize(tree.toJson());
    }
}
BENCHMARK(BM_ChartOptionBuild)->Unit(benchmark::kMicrosecond);

// The fixed costs the two above are made of.
void BM_EngineCreateAndEval(benchmark::State& state) {
    for (auto _ : state) {
        trevolan::script::ScriptControl control;
        control.setLanguage("JScript");
        benchmark::DoNotOptimize(control.eval("1 + 1"));
    }
}
BENCHMARK(BM_EngineCreateAndEval)->Unit(benchmark::kMicrosecond);

void BM_ShortEval(benchmark::State& state) {
    trevolan::script::ScriptControl control;
    control.setLanguage("JScript");
    control.executeStatement("var da = {data: [{vv: 1}]};");
    for (auto _ : state) {
        benchmark::DoNotOptimize(control.eval("da.data[0].vv"));
    }
}
BENCHMARK(BM_ShortEval)->Unit(benchmark::kMicrosecond);

void BM_RegexCharset(benchmark::State& state) {
    const Text page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" +
                      Text(900, ' ') + "</head>";
    for (auto _ : state) {
        trevolan::script::RegexMatcher matcher;
        matcher.execute("<meta.+?charset=[^\\w]?([-\\w]+)", page);
        benchmark::DoNotOptimize(matcher.subMatchText(1, 1));
    }
}
BENCHMARK(BM_RegexCharset)->Unit(benchmark::kMicrosecond);

}  // namespace
