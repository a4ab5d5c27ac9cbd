/*
 * Turns calls on one shared ScriptControl into plain text and numbers: values come back as text,
 * success as 1 and failure as 0. Code added or run here stays in that engine for later calls,
 * while unpackScript and formatScript load their helper script into a separate host each time.
 */
#include "script/script_host.h"

#include "resources/formatterScript.h"
#include "resources/packerScript.h"
#include "script/script_control.h"
#include "text/number_text.h"

namespace trevolan::script {

ScriptHost::ScriptHost() : m_control(std::make_shared<ScriptControl>()) {
    language("JScript");
}

ScriptHost::~ScriptHost() = default;
ScriptHost::ScriptHost(const ScriptHost&) = default;
ScriptHost& ScriptHost::operator=(const ScriptHost&) = default;

Text ScriptHost::errorText() const {
    const ScriptError& error = m_control->error();
    return "【第" + text::numberToText(error.line) + " 行，第" + text::numberToText(error.column) +
           "列 错误】【代码：" + text::numberToText(error.number) + "】【源：" + error.source + "】【描述：" +
           error.description + "】【语句：" + error.text + "】";
}

Text ScriptHost::language(const std::optional<Text>& name) {
    if (name) {
        m_control->setLanguage(*name == "JScript" ? Text("JScript") : Text("VBScript"));
    }
    return m_control->language();
}

// Unlike language and state, a call without a value is not a plain read: it sets -1 and so drops a
// time-out set earlier.
double ScriptHost::timeout(std::optional<int> milliseconds) {
    m_control->setTimeout(milliseconds.value_or(-1));
    return m_control->timeout();
}

double ScriptHost::state(std::optional<int> value) {
    if (value) {
        m_control->setState(*value);
    }
    return m_control->state();
}

Text ScriptHost::evaluate(const Text& expression) {
    const auto value = m_control->eval(expression);
    // A failed evaluation and a result of undefined, null or "" all give the same empty text.
    return value ? value->toText() : Text();
}

double ScriptHost::executeStatement(const Text& statement) {
    return m_control->executeStatement(statement) ? 1 : 0;
}

Text ScriptHost::run(const Text& procedure, const std::vector<ScriptValue>& values) {
    const auto value = m_control->run(procedure, values);
    return value ? value->toText() : Text();
}

Text ScriptHost::runWithIntegers(const Text& procedure, const ScriptValue& first, int second, int third,
                                 const ScriptValue& fourth, const ScriptValue& fifth) {
    return run(procedure, {first, second, third, fourth, fifth});
}

double ScriptHost::reset() {
    m_control->reset();
    return 1;
}

double ScriptHost::addCode(const Text& code) {
    return m_control->addCode(code) ? 1 : 0;
}

Text ScriptHost::unpackScript(const Text& packed) const {
    // The helper's globals stay out of this host's engine, and so does its error: after a failure
    // here, errorText of this host does not show it.
    ScriptHost fresh;
    if (fresh.executeStatement(Text(resources::packerScript())) == 0) {
        return {};
    }
    return fresh.run("uncode", {packed});
}

Text ScriptHost::formatScript(const Text& code, const FormatOptions& options) const {
    ScriptHost fresh;
    if (fresh.executeStatement(Text(resources::formatterScript())) == 0) {
        return {};
    }
    // With default options the script receives go(code, 0, 1, undefined, undefined).
    return fresh.runWithIntegers("go", code, options.mode.value_or(0), options.style.value_or(1), {}, {});
}

}  // namespace trevolan::script
