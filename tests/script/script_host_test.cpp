#include "script/script_host.h"

#include <chrono>

#include <gtest/gtest.h>

#include "resources/packerScript.h"

namespace trevolan::script {
namespace {

TEST(ScriptHostTest, OnlyTheExactNameJScriptSelectsJScript) {
    struct Case {
        Text name;
        Text selected;
    };
    const Case cases[] = {
        {"JScript", "JScript"},     {"VBScript", "VBScript"}, {"javascript", "VBScript"},
        {"JavaScript", "VBScript"}, {"jscript", "VBScript"},  {"", "VBScript"},
    };
    for (const Case& c : cases) {
        ScriptHost host;
        EXPECT_EQ(host.language(c.name), c.selected) << c.name;
        EXPECT_EQ(host.language(), c.selected);
    }
    ScriptHost vb;
    vb.language("VBScript");
    EXPECT_EQ(vb.evaluate("1"), "");
    EXPECT_EQ(vb.executeStatement("x = 1"), 0);
}

TEST(ScriptHostTest, TimeoutAndStateAreReadBack) {
    ScriptHost host;
    EXPECT_EQ(host.timeout(250), 250);
    EXPECT_EQ(host.timeout(), -1);
    EXPECT_EQ(host.state(1), 1);
    EXPECT_EQ(host.state(), 1);
}

TEST(ScriptHostTest, ANeverEndingScriptStopsAtTheTimeoutWithAnEmptyResult) {
    ScriptHost host;
    host.timeout(100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.evaluate("while (true) {}"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(host.errorText().find("【代码：3】"), Text::npos);
}

TEST(ScriptHostTest, ErrorTextFramesTheLastError) {
    ScriptHost host;
    EXPECT_EQ(host.errorText(), "【第0 行，第0列 错误】【代码：0】【源：】【描述：】【语句：】");
    EXPECT_EQ(host.evaluate("1;\nvar = 2"), "");
    EXPECT_EQ(host.errorText().substr(0, host.errorText().find("【描述：")),
              "【第2 行，第0列 错误】【代码：5】【源：JScript compilation error】");
    EXPECT_TRUE(host.errorText().ends_with("】【语句：var = 2】"));
    EXPECT_EQ(host.evaluate("throw new TypeError('坏了')"), "");
    EXPECT_NE(host.errorText().find("【代码：6】【源：JScript runtime error】【描述：坏了】"), Text::npos);
}

TEST(ScriptHostTest, OperationsRunInTheGlobalScope) {
    ScriptHost host;
    EXPECT_EQ(host.addCode("function count() { return arguments.length; } var seen = 'yes';"), 1);
    EXPECT_EQ(host.evaluate("seen"), "yes");
    EXPECT_EQ(host.run("count"), "0");
    EXPECT_EQ(host.run("count", {"only"}), "1");
    EXPECT_EQ(host.executeStatement("function kinds(a, b, c, d, e) { return [typeof a, b + c, d, e].join(); }"), 1);
    EXPECT_EQ(host.runWithIntegers("kinds", "s", 2, 3, true, 1.5), "string,5,true,1.5");
    EXPECT_EQ(host.run("missing"), "");
    EXPECT_EQ(host.executeStatement("syntax error here"), 0);
    EXPECT_EQ(host.reset(), 1);
    EXPECT_EQ(host.evaluate("typeof seen"), "undefined");
}

TEST(ScriptHostTest, CopiesShareTheEngine) {
    ScriptHost host;
    ScriptHost copy = host;
    copy.executeStatement("var shared = 7;");
    EXPECT_EQ(host.evaluate("shared"), "7");
}

TEST(ScriptHostTest, FormatScriptLaysOutNestedBraces) {
    const ScriptHost host;
    EXPECT_EQ(host.formatScript("{\"a\":{\"b\":1}}"), "\r\n{\r\n\t\"a\":\r\n\t{\r\n\t\t\"b\":1\r\n\t}\r\n}");
    struct Case {
        const char* name;
        Text code;
        FormatOptions options;
        Text expected;
    };
    const Case cases[] = {
        {"SpacesInStringsStay", "{\"a b\" : \"x; y\"}", {}, "\r\n{\r\n\t\"a b\":\"x; y\"\r\n}"},
        {"StatementsBreakButForHeadersDoNot",
         "for (i = 0; i < 2; i++) {a; b;}",
         {},
         "for(i=0;i<2;i++)\r\n{\r\n\ta;\r\n\tb;\r\n\t\r\n}"},
        {"KeywordsKeepTheirSpaces", "var x = new A; return x in y", {}, "var x=new A;\r\nreturn x in y"},
        {"StyleZeroKeepsTheBraceOnTheLine", "if(a){b}", {.style = 0}, "if(a){\r\n\tb\r\n}"},
        {"CompressDeletesCommentsAndCrs",
         "var a = 1; // note\r\n/* block */\nb = 2;\r\n",
         {.mode = 1},
         "var a=1;\n\nb=2;\n"},  // LF outside comments stays
        {"CompressClosesBracesWithSemicolons",
         "function f() {\r\n  return 1;\r\n}\r\nf()",
         {.mode = 1},
         "function f(){\nreturn 1;\n};\nf()"},
        {"EscapedQuoteDoesNotCloseTheString", "x = 'a\\' b'", {}, "x='a\\' b'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host.formatScript(c.code, c.options), c.expected) << c.name;
    }
}

// A script of a few kilobytes with the things a packer must carry: repeated
// names, apostrophes, backslashes, Chinese text and digits.
Text sampleScript() {
    Text script;
    for (int i = 0; i < 40; ++i) {
        const Text n = std::to_string(i);
        script += "function handler" + n + "(event, value) { var text = 'it\\'s ' + value + \" \\\\ 中文\"; " +
                  "if (event.count > " + n + ") { return text.replace(/\\s+/g, '_'); } return null; } ";
    }
    return script;
}

TEST(ScriptHostTest, UnpackScriptRestoresWhatThePackerPacked) {
    ScriptHost packer;
    ASSERT_EQ(packer.executeStatement(Text(resources::packerScript())), 1);
    const Text script = sampleScript();
    ASSERT_GT(script.size(), 4000u);
    const Text packed = packer.run("encode", {script});
    ASSERT_TRUE(packed.starts_with("eval(function(p,a,c,k,e,d){"));
    EXPECT_LT(packed.size(), script.size());
    EXPECT_EQ(packer.unpackScript(packed), script);
    // The packed form really is the self-extracting script.
    EXPECT_EQ(packer.evaluate(packed.substr(4)), script);

    EXPECT_EQ(packer.unpackScript(packer.run("encode", {"a = 1;\r\n\r\nb = 'x';\n"})), "a = 1;b = 'x';");
    EXPECT_EQ(packer.run("num", {61}), "Z");
    EXPECT_EQ(packer.run("num", {62}), "10");
}

TEST(ScriptHostTest, UnpackScriptNeverRunsTheText) {
    const ScriptHost host;
    EXPECT_EQ(host.unpackScript("eval('x')"), "");
    EXPECT_EQ(host.unpackScript("eval(function(){while(true){}}())"), "");
    EXPECT_EQ(host.unpackScript(""), "");
}

}  // namespace
}  // namespace trevolan::script
