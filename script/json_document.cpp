#include "script/json_document.h"

#include <cmath>

#include "resources/documentSetupScript.h"
#include "script/json_engine.h"
#include "script/script_value.h"
#include "text/markers.h"
#include "text/number_text.h"

namespace trevolan::script {
namespace {

using Arg = JsonEngine::Arg;
using Value = JsonEngine::Value;

constexpr const char* kDocumentName = "da";
// U+2400 stands for a backslash in texts stored by setValue; toJson turns it back.
constexpr std::string_view kBackslashPlaceholder = "\xE2\x90\x80";

// The expression rules: D the document name, P the path.
Text dotRule(const Text& path) {
    return Text(kDocumentName) + "." + path;
}
Text bracketRule(const Text& path) {
    return !path.empty() && path.front() == '[' ? kDocumentName + path : dotRule(path);
}
Text bracketOrRootRule(const Text& path) {
    return path.empty() ? Text(kDocumentName) : bracketRule(path);
}
Text dotOrRootRule(const Text& path) {
    return path.empty() ? Text(kDocumentName) : dotRule(path);
}

// A script value's conversion to a number (variant rules): numbers and
// booleans as they are, numeric strings, else 0.
double numberOf(const Value& value) {
    switch (value.type) {
    case Value::Number:
    case Value::Boolean:
        return value.number;
    case Value::String:
        return ScriptValue(value.text).toNumber();
    default:
        return 0;
    }
}

}  // namespace

JsonDocument::JsonDocument() {
    initEngine();
}

JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument&) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument&) = default;

void JsonDocument::initEngine() {
    // The heap itself is made on first use, so that a parse right after
    // construction costs one engine, not two.
    m_engine = std::make_shared<JsonEngine>(kDocumentName, resources::documentSetupScript());
}

bool JsonDocument::parse(const Text& json) {
    // A fresh engine that nobody else holds is as good as a new one.
    if (!m_engine->pristine() || m_engine.use_count() > 1) {
        initEngine();
    }
    m_engine->assign(kDocumentName, Arg::nullValue());
    // The text reaches the engine as a string value given to JSON.parse.
    m_engine->assign(kDocumentName, Arg::json(json));
    const auto value = m_engine->read(kDocumentName);
    return value && value->type != Value::Null && value->type != Value::Undefined;
}

Text JsonDocument::toJson() const {
    return text::replaceAll(m_engine->json(kDocumentName).value_or(Text()), kBackslashPlaceholder, "\\");
}

Text JsonDocument::probeRule(const Text& path) const {
    // A path that is itself an expression with a non-empty text (such as "[0]")
    // is joined to the document name without a dot.
    const auto probe = m_engine->read(path, /*asText=*/true);
    if (probe && !probe->text.empty()) {
        return kDocumentName + path;
    }
    return dotRule(path);
}

void JsonDocument::setValue(const Text& path, const Text& value, bool asJson) {
    const Text target = probeRule(path);
    if (asJson) {
        m_engine->assign(target, Arg::json(value.empty() ? Text("{}") : value));
    } else {
        m_engine->assign(target, Arg::string(text::replaceAll(value, "\\", kBackslashPlaceholder)));
    }
}

void JsonDocument::setJson(const Text& path, const Text& json) {
    m_engine->assign(dotRule(path), Arg::json(json));
}

void JsonDocument::setNumber(const Text& path, double value) {
    // The number as written with 13 significant digits, as its literal would be.
    if (std::isfinite(value)) {
        m_engine->assign(dotRule(path), Arg::numberValue(text::textToNumber(text::numberToText(value))));
    }
}

double JsonDocument::readNumber(const Text& path) const {
    const auto value = m_engine->read(dotRule(path));
    return value ? numberOf(*value) : 0;
}

Text JsonDocument::jsonAt(const Text& path) const {
    return m_engine->json(dotRule(path)).value_or(Text());
}

Text JsonDocument::readText(const Text& path, bool asJson) const {
    if (asJson) {
        return m_engine->json(bracketRule(path)).value_or(Text());
    }
    if (!path.empty() && path.front() != '[') {
        // All three rules give the same expression here: one read does.
        const auto value = m_engine->read(dotRule(path), /*asText=*/true);
        if (!value) {
            return {};
        }
        return value->type == Value::Number ? text::numberToText(value->number) : value->text;
    }
    if (typeOf(path) == kJsonNumber) {
        return text::numberToText(readNumber(path));
    }
    const auto value = m_engine->read(bracketRule(path), /*asText=*/true);
    return value ? value->text : Text();
}

JsonDocument JsonDocument::subDocument(const Text& path) const {
    JsonDocument document;
    document.parse(m_engine->json(bracketRule(path)).value_or(Text()));
    return document;
}

int JsonDocument::count(const Text& path) const {
    const Text expression = bracketOrRootRule(path);
    const auto value = m_engine->read(expression);
    if (!value) {
        return 0;
    }
    if (value->type == Value::Array || value->type == Value::Object) {
        const auto length = m_engine->read(expression + ".length");
        return length ? wholePart(numberOf(*length)) : 0;
    }
    return 0;
}

void JsonDocument::pushValue(const Text& value, const PushOptions& options) {
    const Text target = dotOrRootRule(options.path.value_or(Text()));
    const auto current = m_engine->read(target);
    if (!current) {
        return;
    }
    if (current->type != Value::Array) {
        m_engine->assign(target, Arg::newArray());
    }
    m_engine->callMethod(target, "push", {options.raw.value_or(false) ? Arg::codeList(value) : Arg::string(value)});
}

JsonDocument JsonDocument::elementDocument(int index, const Text& path) const {
    JsonDocument document;
    document.parse(m_engine->json(dotOrRootRule(path) + "[" + std::to_string(index) + "]").value_or(Text()));
    return document;
}

Text JsonDocument::elementAt(int index, const ElementOptions& options) const {
    const Text expression = dotOrRootRule(options.path.value_or(Text())) + "[" + std::to_string(index) + "]";
    if (options.asJson.value_or(false)) {
        return m_engine->json(expression).value_or(Text());
    }
    const auto value = m_engine->read(expression, /*asText=*/true);
    return value ? value->text : Text();
}

void JsonDocument::setElement(int index, const Text& value, bool raw) {
    m_engine->assign(kDocumentName + ("[" + std::to_string(index) + "]"), raw ? Arg::code(value) : Arg::string(value));
}

void JsonDocument::removeElement(int index) {
    m_engine->callMethod(kDocumentName, "splice", {Arg::numberValue(index), Arg::numberValue(1)});
}

void JsonDocument::removeAtPath(const Text& path) {
    const Text arrayPath = text::textBefore(path, "[");
    const int index = wholePart(text::textToNumber(text::textBetween(path, "[", "]")));
    JsonDocument array;
    array.parse(readText(arrayPath, /*asJson=*/true));
    array.removeElement(index);
    setJson(arrayPath, array.toJson());
}

void JsonDocument::deleteMember(const Text& path) {
    m_engine->remove(probeRule(path));
}

void JsonDocument::resetAs(int typeCode) {
    if (typeCode == 0 || typeCode == kJsonObject) {
        m_engine->assign(kDocumentName, Arg::newObject());
    } else if (typeCode == kJsonArray) {
        m_engine->assign(kDocumentName, Arg::newArray());
    }
}

void JsonDocument::setRoot(const Text& value, bool raw) {
    m_engine->assign(kDocumentName, raw ? Arg::code(value) : Arg::string(value));
}

bool JsonDocument::exists(const Text& path) const {
    const auto value = m_engine->read(dotRule(path));
    return value && value->type != Value::Null && value->type != Value::Undefined;
}

int JsonDocument::keys(std::vector<Text>& names, const Text& path) const {
    names.clear();
    const Text expression = bracketOrRootRule(path);
    const auto list = m_engine->evaluate("var ary = '';for (var key in " + expression +
                                         ") {if(key !== 'toJSONString' && key !== 'parseJSON')"
                                         "ary = ary + key + '\\r\\n'}ary");
    if (list) {
        names = text::splitText(list->toText(), "\r\n");
    }
    return static_cast<int>(names.size());
}

int JsonDocument::typeOf(const Text& path) const {
    const auto value = m_engine->read(dotOrRootRule(path));
    if (!value) {
        return kJsonOther;
    }
    switch (value->type) {
    case Value::Undefined:
    case Value::Null:
        return kJsonNull;
    case Value::String:
        return kJsonString;
    case Value::Number:
        return kJsonNumber;
    case Value::Boolean:
        return kJsonBoolean;
    case Value::Array:
        return kJsonArray;
    case Value::Object:
        return readText(path, /*asJson=*/true).starts_with("[") ? kJsonArray : kJsonObject;
    default:
        return kJsonOther;
    }
}

void JsonDocument::clear() {
    if (m_engine->pristine()) {
        return;  // the fresh engine's document is an empty object already
    }
    m_engine->assign(kDocumentName, Arg::newObject());
}

}  // namespace trevolan::script
