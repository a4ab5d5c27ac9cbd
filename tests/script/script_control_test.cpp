#include "script/script_control.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace trevolan::script {
namespace {

class ScriptControlTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(control.setLanguage("JScript")); }

    Text evalText(const Text& code) {
        const auto value = control.eval(code);
        return value ? value->toText() : Text("<failed>");
    }

    ScriptControl control;
};

TEST(ScriptControlLanguageTest, SelectsKnownLanguagesOnly) {
    ScriptControl control;
    EXPECT_EQ(control.language(), "");
    EXPECT_FALSE(control.eval("1").has_value());  // no language yet

    EXPECT_TRUE(control.setLanguage("javascript"));
    EXPECT_EQ(control.language(), "JavaScript");
    EXPECT_FALSE(control.setLanguage("Python"));
    EXPECT_EQ(control.language(), "JavaScript");
    EXPECT_EQ(control.eval("1+1")->toNumber(), 2);
}

TEST(ScriptControlLanguageTest, VbScriptCanBeSelectedButItsCodeFails) {
    ScriptControl control;
    ASSERT_TRUE(control.setLanguage("VBScript"));
    EXPECT_EQ(control.language(), "VBScript");
    EXPECT_FALSE(control.eval("1").has_value());
    EXPECT_FALSE(control.executeStatement("x = 1"));
    EXPECT_FALSE(control.addCode("Function f()\nEnd Function"));
    EXPECT_FALSE(control.run("f").has_value());
    EXPECT_NE(control.error().description.find("VBScript"), Text::npos);
}

TEST_F(ScriptControlTest, EvalGivesTheLastExpressionStatementInTheGlobalScope) {
    EXPECT_EQ(evalText("var x = 2; x * 21;"), "42");
    EXPECT_EQ(evalText("x"), "2");  // the var made a global
    EXPECT_EQ(evalText("if (x > 1) { 'big' } else { 'small' }"), "big");
    EXPECT_EQ(control.eval("var y = 1;")->kind(), ScriptValue::Kind::Empty);
}

TEST_F(ScriptControlTest, ResultsConvertToTheFourForms) {
    struct Case {
        const char* code;
        ScriptValue::Kind kind;
        Text text;
        double number;
        bool boolean;
    };
    const Case cases[] = {
        {"'abc'", ScriptValue::Kind::String, "abc", 0, false},
        {"'12.5'", ScriptValue::Kind::String, "12.5", 12.5, true},
        {"0.1 + 0.2", ScriptValue::Kind::Number, "0.30000000000000004", 0.30000000000000004, true},
        {"1e21", ScriptValue::Kind::Number, "1e+21", 1e21, true},
        {"true", ScriptValue::Kind::Boolean, "true", 1, true},
        {"null", ScriptValue::Kind::Null, "", 0, false},
        {"undefined", ScriptValue::Kind::Empty, "", 0, false},
        {"[1, 'a']", ScriptValue::Kind::Object, "1,a", 0, true},
        {"({toString: function () { return 'me'; }})", ScriptValue::Kind::Object, "me", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto value = control.eval(c.code);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->kind(), c.kind);
        EXPECT_EQ(value->toText(), c.text);
        EXPECT_DOUBLE_EQ(value->toNumber(), c.number);
        EXPECT_EQ(value->toBool(), c.boolean);
    }
}

TEST_F(ScriptControlTest, AddCodeDefinesFunctionsThatRunCalls) {
    ASSERT_TRUE(
        control.addCode("function count() { return arguments.length; }\n"
                        "function join(a, b, c, d, e) { return [a, b, c, d, e].join('|'); }"));
    EXPECT_EQ(control.run("count")->toNumber(), 0);
    const ScriptValue one[] = {ScriptValue()};
    EXPECT_EQ(control.run("count", one)->toNumber(), 1);  // even an undefined value is passed
    const ScriptValue five[] = {"a", 2, true, ScriptValue::null(), 1.5};
    EXPECT_EQ(control.run("join", five)->toText(), "a|2|true||1.5");
    const ScriptValue six[] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(control.run("count", six).has_value());
    EXPECT_FALSE(control.run("missing").has_value());
    EXPECT_EQ(control.error().number, 6);  // TypeError
}

TEST_F(ScriptControlTest, ResetDropsCodeAndState) {
    ASSERT_TRUE(control.executeStatement("var kept = 1; function f() { return 2; }"));
    control.reset();
    EXPECT_FALSE(control.eval("kept").has_value());
    EXPECT_FALSE(control.run("f").has_value());
    EXPECT_EQ(control.language(), "JScript");
}

TEST_F(ScriptControlTest, ErrorsDescribeTheLastFailure) {
    EXPECT_FALSE(control.executeStatement("var a = 1;\nvar b = (;\n"));
    EXPECT_EQ(control.error().source, "JScript compilation error");
    EXPECT_EQ(control.error().number, 5);
    EXPECT_EQ(control.error().line, 2);
    EXPECT_EQ(control.error().text, "var b = (;");

    EXPECT_FALSE(control.eval("\n\nnoSuchName + 1").has_value());
    EXPECT_EQ(control.error().source, "JScript runtime error");
    EXPECT_EQ(control.error().number, 4);
    EXPECT_EQ(control.error().line, 3);
    EXPECT_NE(control.error().description.find("noSuchName"), Text::npos);

    EXPECT_FALSE(control.eval("throw 'plain text'").has_value());
    EXPECT_EQ(control.error().description, "plain text");
    EXPECT_FALSE(control.eval("var e = new Error('numbered'); e.number = -7; throw e;").has_value());
    EXPECT_EQ(control.error().number, -7);
    // A good call afterwards leaves the record of the last error as it was.
    EXPECT_TRUE(control.eval("1").has_value());
    EXPECT_EQ(control.error().description, "numbered");
}

TEST_F(ScriptControlTest, TimeoutStopsAScriptThatNeverEnds) {
    control.setTimeout(100);
    EXPECT_EQ(control.timeout(), 100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(control.executeStatement("while (true) {}"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(control.error().number, 3);  // RangeError
    EXPECT_GE(elapsed, std::chrono::milliseconds(100));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    // Catching the error in the script does not keep it running.
    EXPECT_FALSE(control.executeStatement("for (;;) { try { while (true) {} } catch (e) {} }"));
    // The engine stays usable.
    EXPECT_EQ(control.eval("6 * 7")->toNumber(), 42);

    control.setTimeout(-5);
    EXPECT_EQ(control.timeout(), -1);
}

TEST_F(ScriptControlTest, StateIsReadBack) {
    control.setState(1);
    EXPECT_EQ(control.state(), 1);
}

TEST_F(ScriptControlTest, ScriptsSeeUtf16AndResultsComeBackAsUtf8) {
    const Text emoji = "\xF0\x9F\x98\x80";
    EXPECT_EQ(evalText("'" + emoji + "'.length"), "2");
    EXPECT_EQ(evalText("'中文'.length"), "2");
    EXPECT_EQ(evalText("'" + emoji + "中'"), emoji + "中");
    EXPECT_EQ(evalText("'\\uD83D\\uDE00'"), emoji);
    EXPECT_EQ(evalText("'a\\uD83Db'"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(evalText("'\xFFx'"), "\xEF\xBF\xBDx");  // invalid UTF-8 in code

    ASSERT_TRUE(control.addCode("function echo(s) { return s; } function len(s) { return s.length; }"));
    const ScriptValue arg[] = {Text(emoji)};
    EXPECT_EQ(control.run("len", arg)->toNumber(), 2);
    EXPECT_EQ(control.run("echo", arg)->toText(), emoji);
}

TEST_F(ScriptControlTest, ArgumentsArePassedAsValuesNeverAsCode) {
    ASSERT_TRUE(control.addCode("function echo(s) { return s; }"));
    for (const Text& text : {Text("'); throw 1; ('"), Text("</script>"), Text("a\\b\r\n'\"")}) {
        const ScriptValue arg[] = {text};
        EXPECT_EQ(control.run("echo", arg)->toText(), text);
    }
}

}  // namespace
}  // namespace trevolan::script
