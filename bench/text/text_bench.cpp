#include <benchmark/benchmark.h>

#include "text/code_page.h"
#include "text/js_unescape.h"

namespace {

using namespace trevolan::text;

// A notice of the kind the maker's server sends: Chinese text, escapes, line breaks.
Text sampleNotice() {
    Text notice;
    for (int i = 0; i < 20; ++i) {
        notice += "\\u65b0\\u7248\\u672c %u53d1%u5e03 it's v1.2\r\n";
    }
    return notice;
}

void BM_Utf8ToGbk(benchmark::State& state) {
    Text text;
    for (int i = 0; i < 1000; ++i) {
        text += "播放量点赞数 abc 123 ";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8ToGbk(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToGbk);

void BM_JsUnescapeNotice(benchmark::State& state) {
    const Text notice = sampleNotice();
    for (auto _ : state) {
        benchmark::DoNotOptimize(jsUnescape(notice));
    }
}
BENCHMARK(BM_JsUnescapeNotice);

}  // namespace
