#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "script/script_value.h"
#include "text/text_types.h"

namespace trevolan::script {

class ScriptControl;

// How formatScript lays the code out.
struct FormatOptions {
    std::optional<int> mode;   // 1 compresses (deletes comments and line breaks); default 0
    std::optional<int> style;  // brace style: 0, 1 (default) or other
};

// A script engine for the program's own script text: add code, evaluate, run
// procedures, and render the last error as one text. Failures never throw: an
// operation that fails gives its empty result (empty text, 0). Copies share the
// engine.
class ScriptHost {
public:
    ScriptHost();  // selects "JScript"
    ~ScriptHost();
    ScriptHost(const ScriptHost&);
    ScriptHost& operator=(const ScriptHost&);

    // "【第" Line " 行，第" Column "列 错误】【代码：" Number "】【源：" Source
    // "】【描述：" Description "】【语句：" Text "】" of the last script error.
    Text errorText() const;
    // With a name: only exactly "JScript" selects JScript, anything else selects
    // "VBScript" (which has no engine). Returns the language in force.
    Text language(const std::optional<Text>& name = std::nullopt);
    // Sets the time-out in milliseconds, or none (-1) without a value; returns it.
    double timeout(std::optional<int> milliseconds = std::nullopt);
    double state(std::optional<int> value = std::nullopt);

    Text evaluate(const Text& expression);
    // 1 when the statements ran, 0 when they failed (as for reset and addCode).
    double executeStatement(const Text& statement);
    // Calls the global procedure with the given values (at most five).
    Text run(const Text& procedure, const std::vector<ScriptValue>& values = {});
    Text runWithIntegers(const Text& procedure, const ScriptValue& first, int second, int third,
                         const ScriptValue& fourth, const ScriptValue& fifth);
    double reset();
    double addCode(const Text& code);

    // Both run in a fresh engine of their own; this host is not changed.
    // Unpacks a script packed in the "eval(function(p,a,c,k,e,d){...})" form.
    Text unpackScript(const Text& packed) const;
    // Formats a script or JSON text (braces on their own lines, one TAB per
    // level), or compresses it with mode 1.
    Text formatScript(const Text& code, const FormatOptions& options = {}) const;

private:
    std::shared_ptr<ScriptControl> m_control;
};

}  // namespace trevolan::script
