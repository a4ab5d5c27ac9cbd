#include "analysis/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::analysis {
namespace {

TEST(JsonWriterTest, CommasAndNestingComeFromTheWriter) {
    JsonWriter json;
    json.beginObject();
    json.key("a").integer(-3);
    json.key("b").beginArray().string("x").null().boolean(false).beginObject().endObject().endArray();
    json.key("c").beginObject().key("d").count("12").key("e").count("012").endObject();
    json.key("f").strings({});
    json.endObject();
    EXPECT_EQ(json.text(), R"({"a":-3,"b":["x",null,false,{}],"c":{"d":12,"e":"012"},"f":[]})");
}

TEST(JsonWriterTest, ArraysOfLinesPutEachElementOnALine) {
    EXPECT_EQ(JsonWriter().beginArray(true).endArray().take(), "[]");
    JsonWriter json;
    json.beginArray(true);
    json.beginObject().key("k").strings({"a", "b"}).endObject();
    json.beginObject().endObject();
    json.endArray();
    EXPECT_EQ(json.text(), "[\n{\"k\":[\"a\",\"b\"]},\n{}\n]");
}

// What the writer makes of hostile texts, read back by Python's json module:
// every text comes back exactly, in keys too.
TEST(JsonWriterTest, TextsReadBackExactlyWithPythonsJsonModule) {
    const std::string texts[] = {"say \"hi\"", "back\\slash", "tab\tnew\nline\r\x01\x1f", "中文😀", "</script>", ""};
    test::TempDir dir;
    for (const std::string& text : texts) {
        JsonWriter json;
        json.beginObject().key(text).string(text).endObject();
        test::writeFile(dir / "in.json", json.text());
        test::writeFile(dir / "expected", text + text);
        const int read = test::runProcess(
            {"python3", "-c",
             "import json,sys\n"
             "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
             "k=list(d)[0]\n"
             "sys.exit(0 if (k+d[k]).encode('utf-8')==open(sys.argv[2],'rb').read() else 1)\n",
             (dir / "in.json").string(), (dir / "expected").string()});
        EXPECT_EQ(read, 0) << json.text();
    }
}

}  // namespace
}  // namespace trevolan::analysis
