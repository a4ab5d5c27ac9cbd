#include "script/script_control.h"

#include <array>
#include <string_view>

#include "text/letter_case.h"

namespace trevolan::script {
namespace {

constexpr std::array<std::string_view, 3> kLanguages = {"JScript", "JavaScript", "VBScript"};

}  // namespace

bool ScriptControl::setLanguage(const Text& name) {
    for (std::string_view known : kLanguages) {
        if (text::equalsIgnoringCase(name, known)) {
            if (m_language != known) {
                m_engine.reset();
            }
            m_language = Text(known);
            return true;
        }
    }
    return false;
}

bool ScriptControl::hasEngine() {
    if (m_language == "JScript" || m_language == "JavaScript") {
        return true;
    }
    m_engine.recordError(ScriptError{.number = 1,
                                     .source = "ScriptControl",
                                     .description = m_language.empty()
                                                        ? Text("no script language is selected")
                                                        : "there is no engine for the language " + m_language});
    return false;
}

bool ScriptControl::addCode(const Text& code) {
    return hasEngine() && m_engine.execute(code);
}

std::optional<ScriptValue> ScriptControl::eval(const Text& code) {
    if (!hasEngine()) {
        return std::nullopt;
    }
    return m_engine.evaluate(code);
}

bool ScriptControl::executeStatement(const Text& code) {
    return hasEngine() && m_engine.execute(code);
}

std::optional<ScriptValue> ScriptControl::run(const Text& procedure, std::span<const ScriptValue> args) {
    if (!hasEngine()) {
        return std::nullopt;
    }
    if (args.size() > kMaxRunArguments) {
        m_engine.recordError(
            ScriptError{.number = 1, .source = "ScriptControl", .description = "Run takes at most five arguments"});
        return std::nullopt;
    }
    return m_engine.call(procedure, args);
}

void ScriptControl::reset() {
    m_engine.reset();
}

}  // namespace trevolan::script
