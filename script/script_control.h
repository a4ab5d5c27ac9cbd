#pragma once

#include <optional>
#include <span>

#include "script/script_engine.h"
#include "script/script_value.h"

namespace trevolan::script {

// The script control: the operations through which the program runs script
// text. "JScript" and "JavaScript" run on the JavaScript engine; "VBScript" can
// be selected and read back, but there is no engine for it, so its code fails.
// Until a language is selected, all code fails as well.
class ScriptControl {
public:
    ScriptControl() = default;

    // Accepts "JScript", "JavaScript" and "VBScript" (in any case, stored as
    // written here); another name is refused and leaves the language as it was.
    // A change of language drops the code and state of the engine.
    bool setLanguage(const Text& name);
    Text language() const { return m_language; }

    // Milliseconds a call may run; -1 (or any negative value) is no time-out.
    void setTimeout(int milliseconds) { m_engine.setTimeout(milliseconds); }
    int timeout() const { return m_engine.timeout(); }

    void setState(int state) { m_state = state; }
    int state() const { return m_state; }

    // The last script error (Line, Column, Number, Source, Description, Text).
    const ScriptError& error() const { return m_engine.lastError(); }

    bool addCode(const Text& code);
    std::optional<ScriptValue> eval(const Text& code);
    bool executeStatement(const Text& code);
    // A global function with up to five arguments; more fail.
    std::optional<ScriptValue> run(const Text& procedure, std::span<const ScriptValue> args = {});
    void reset();

    static constexpr std::size_t kMaxRunArguments = 5;

private:
    bool hasEngine();

    ScriptEngine m_engine;
    Text m_language;
    int m_state = 0;
};

}  // namespace trevolan::script
