#include "script/json_document.h"

#include <chrono>

#include <gtest/gtest.h>

#include "script/json_engine.h"

namespace trevolan::script {
namespace {

// An answer of the kind the trend endpoint gives, with the awkward values.
constexpr const char* kAnswer = R"({
  "data": [{"date": "2024-05-01", "vv": 1234567, "like_cnt": 0.25},
           {"date": "2024-05-02", "vv": 100000000000000, "like_cnt": 1.5}],
  "title": "标题 \ud83d\ude00", "none": null, "flag": true, "empty": "", "obj": {}, "arr": []
})";

class JsonDocumentTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(document.parse(kAnswer)); }
    JsonDocument document;
};

TEST_F(JsonDocumentTest, ReadTextGivesStringsAndThirteenDigitNumbers) {
    struct Case {
        Text path;
        Text expected;
    };
    const Case cases[] = {
        {"data[0].date", "2024-05-01"},
        {"data[0].vv", "1234567"},
        {"data[0].like_cnt", "0.25"},
        {"data[1].vv", "1e+14"},
        {"data[1].like_cnt", "1.5"},
        {"title", "标题 \xF0\x9F\x98\x80"},
        {"none", ""},
        {"missing", ""},
        {"missing.child", ""},  // the parent does not exist
        {"data[9].vv", ""},
        {"flag", "true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.readText(c.path), c.expected) << c.path;
    }
    EXPECT_EQ(document.readText("data[0]", /*asJson=*/true), R"({"date":"2024-05-01","vv":1234567,"like_cnt":0.25})");
    EXPECT_EQ(document.count("data"), 2);
}

TEST_F(JsonDocumentTest, TypeOfAndCountFollowTheTypeCodes) {
    struct Case {
        Text path;
        int type;
        int count;
    };
    const Case cases[] = {
        {"arr", kJsonArray, 0},    {"obj", kJsonObject, 0},   {"empty", kJsonString, 0},
        {"none", kJsonNull, 0},    {"missing", kJsonNull, 0}, {"missing.child", kJsonOther, 0},
        {"data", kJsonArray, 2},   {"flag", kJsonBoolean, 0}, {"data[0].vv", kJsonNumber, 0},
        {"title", kJsonString, 0}, {"", kJsonObject, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(document.typeOf(c.path), c.type) << c.path;
        EXPECT_EQ(document.count(c.path), c.count) << c.path;
    }
    EXPECT_TRUE(document.exists("flag"));
    EXPECT_FALSE(document.exists("none"));
    EXPECT_FALSE(document.exists("missing.child"));
}

TEST_F(JsonDocumentTest, KeysListMembersInOrderWithoutTheHelpers) {
    std::vector<Text> names;
    EXPECT_EQ(document.keys(names), 7);
    EXPECT_EQ(names.front(), "data");
    EXPECT_EQ(names.back(), "arr");
    EXPECT_EQ(document.keys(names, "data[1]"), 3);
    EXPECT_EQ(names, (std::vector<Text>{"date", "vv", "like_cnt"}));
    EXPECT_EQ(document.keys(names, "obj"), 0);
    EXPECT_EQ(document.keys(names, "missing.child"), 0);
    // The JSON helpers exist on every object but are never listed.
    EXPECT_EQ(document.readText("obj.toJSONString()"), "{}");
}

TEST(JsonDocumentParseTest, ParseGivesADocumentOnlyForJson) {
    JsonDocument document;
    EXPECT_FALSE(document.parse(""));
    EXPECT_EQ(document.readText("a"), "");
    EXPECT_EQ(document.count(), 0);
    EXPECT_FALSE(document.parse("{a: 1}"));
    EXPECT_FALSE(document.parse("null"));
    // Script code is not JSON, and is never run.
    EXPECT_FALSE(document.parse("(function () { throw 1; })()"));
    EXPECT_FALSE(document.parse("{\"a\": 1}; this.hacked = 1"));
    EXPECT_EQ(document.typeOf("hacked"), kJsonOther);

    ASSERT_TRUE(document.parse("[1, 2, 3]"));
    EXPECT_EQ(document.count(), 3);
    EXPECT_EQ(document.readText("[1]"), "2");
    EXPECT_EQ(document.elementAt(2), "3");
    EXPECT_EQ(document.elementDocument(0).toJson(), "1");
}

TEST(JsonDocumentParseTest, EveryParseStartsInAFreshEngine) {
    JsonDocument document;
    document.setValue("x", "kept?");
    ASSERT_TRUE(document.parse("{\"y\": 1}"));
    EXPECT_FALSE(document.exists("x"));
    // Two documents do not see each other, though both use the same name.
    JsonDocument other;
    ASSERT_TRUE(other.parse("{\"y\": 2}"));
    EXPECT_EQ(document.readText("y"), "1");
    EXPECT_EQ(other.readText("y"), "2");
    // A copy shares the document.
    JsonDocument copy = document;
    copy.setNumber("y", 5);
    EXPECT_EQ(document.readText("y"), "5");
}

TEST(JsonDocumentEditTest, TextValuesAreStoredAsTheyAre) {
    const Text values[] = {"'); throw 1; ('", "</script>", "a'b\\c\r\nd\"e", "中文 \xF0\x9F\x98\x80"};
    for (const Text& value : values) {
        JsonDocument document;
        document.pushValue(value, {.path = "list"});
        EXPECT_EQ(document.readText("list[0]"), value);
        document.setRoot(value);
        JsonDocument wrapped;
        ASSERT_TRUE(wrapped.parse("{\"root\":" + document.toJson() + "}"));
        EXPECT_EQ(wrapped.readText("root"), value);
        document.resetAs(kJsonArray);
        document.setElement(0, value);
        EXPECT_EQ(document.elementAt(0), value);
    }
    JsonDocument document;
    document.setValue("v", "'); throw 1; ('");
    document.pushValue("</script>", {.path = "list"});
    EXPECT_EQ(document.readText("v"), "'); throw 1; ('");
    EXPECT_EQ(document.readText("list[0]"), "</script>");
    // A parsed text holding the same values gives them back unchanged.
    ASSERT_TRUE(document.parse(R"({"a": "'); throw 1; ('", "b": "<\/script>"})"));
    EXPECT_EQ(document.readText("a"), "'); throw 1; ('");
    EXPECT_EQ(document.readText("b"), "</script>");
}

TEST(JsonDocumentEditTest, SetValueKeepsBackslashesForTheJsonOutput) {
    JsonDocument document;
    document.setValue("path", "C:\\dir");
    EXPECT_EQ(document.toJson(), R"({"path":"C:\dir"})");
    document.clear();
    document.setValue("escaped", "\\u4e2d");
    JsonDocument reread;
    ASSERT_TRUE(reread.parse(document.toJson()));
    EXPECT_EQ(reread.readText("escaped"), "中");
}

TEST(JsonDocumentEditTest, StructureEditsByPath) {
    JsonDocument document;
    document.setJson("list", "[10, 20, 30]");
    document.setValue("inner", R"({"k": [1]})", /*asJson=*/true);
    document.setValue("blank", "", /*asJson=*/true);
    document.setValue("bad", "not json", /*asJson=*/true);
    document.setNumber("n", 1.0 / 3.0);
    EXPECT_EQ(document.toJson(), R"({"list":[10,20,30],"inner":{"k":[1]},"blank":{},"n":0.3333333333333})");
    EXPECT_DOUBLE_EQ(document.readNumber("list[2]"), 30);
    EXPECT_EQ(document.jsonAt("inner.k"), "[1]");
    EXPECT_EQ(document.subDocument("inner").toJson(), R"({"k":[1]})");

    document.removeAtPath("list[1]");
    EXPECT_EQ(document.jsonAt("list"), "[10,30]");
    document.pushValue("{\"x\":1}, 2", {.path = "list", .raw = true});
    EXPECT_EQ(document.jsonAt("list"), R"([10,30,{"x":1},2])");
    document.pushValue("made", {.path = "n"});  // not an array: made one
    EXPECT_EQ(document.jsonAt("n"), R"(["made"])");
    document.deleteMember("inner");
    EXPECT_FALSE(document.exists("inner"));
    EXPECT_EQ(document.elementAt(2, {.path = "list", .asJson = true}), R"({"x":1})");

    document.resetAs(kJsonArray);
    document.pushValue("a");
    document.pushValue("b");
    document.removeElement(0);
    EXPECT_EQ(document.toJson(), R"(["b"])");
    document.resetAs(7);  // no such type: nothing changes
    EXPECT_EQ(document.toJson(), R"(["b"])");
}

TEST(JsonDocumentBadInputTest, HostileTextsGiveEmptyResults) {
    JsonDocument document;
    const Text deep = Text(100000, '[') + Text(100000, ']');
    EXPECT_FALSE(document.parse(deep));
    EXPECT_EQ(document.count(), 0);
    const Text deepObject = [] {
        Text text;
        for (int i = 0; i < 100000; ++i) {
            text += "{\"a\":";
        }
        return text + "1" + Text(100000, '}');
    }();
    EXPECT_FALSE(document.parse(deepObject));

    ASSERT_TRUE(document.parse("{\"bad\": \"a\xFF\xC3(b\"}"));
    EXPECT_EQ(document.readText("bad"), "a\xEF\xBF\xBD\xEF\xBF\xBD(b");

    const Text big(50 * 1024 * 1024, 'x');
    ASSERT_TRUE(document.parse("{\"big\": \"" + big + "\"}"));
    EXPECT_EQ(document.readText("big").size(), big.size());
    EXPECT_FALSE(document.parse("{\"big\": \"" + big));
}

TEST(JsonDocumentBadInputTest, ScriptThatNeverEndsStopsAtTheTimeout) {
    JsonDocument document;
    ASSERT_TRUE(document.parse("{\"list\": [1]}"));
    document.engine()->scriptEngine().setTimeout(100);
    const auto start = std::chrono::steady_clock::now();
    document.pushValue("(function () { for (;;) {} })()", {.path = "list", .raw = true});
    document.setRoot("(function () { throw new Error('x'); })()", /*raw=*/true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(document.toJson(), R"({"list":[1]})");
}

}  // namespace
}  // namespace trevolan::script
