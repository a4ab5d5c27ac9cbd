#pragma once

#include "text/text_types.h"

namespace trevolan::script {

using text::Text;

// A value that crossed the boundary of a script engine: an argument given to a
// script procedure, or a result taken from one. The four forms a caller can take
// it in are the raw value itself, text, number and boolean; a conversion that
// does not apply gives the empty value of its form (empty text, 0, false).
class ScriptValue {
public:
    enum class Kind { Empty, Null, Boolean, Number, String, Object };

    ScriptValue() = default;  // undefined
    ScriptValue(bool value) : m_kind(Kind::Boolean), m_boolean(value) {}
    ScriptValue(double value) : m_kind(Kind::Number), m_number(value) {}
    ScriptValue(int value) : m_kind(Kind::Number), m_number(value) {}
    ScriptValue(Text value) : m_kind(Kind::String), m_text(std::move(value)) {}
    ScriptValue(const char* value) : m_kind(Kind::String), m_text(value) {}

    static ScriptValue null();
    // A number as the engine wrote it (its own number-to-text rule).
    static ScriptValue number(double value, Text engineText);
    // An object or function, kept as the text the engine converts it to.
    static ScriptValue object(Text textForm);

    Kind kind() const { return m_kind; }

    // Strings as they are; numbers and booleans as a script writes them; objects
    // as their script text conversion; undefined and null give an empty text.
    Text toText() const;
    // Numbers as they are, booleans 1 or 0, strings that are wholly a decimal or
    // hexadecimal number; everything else 0.
    double toNumber() const;
    // Booleans as they are, numbers other than 0 and NaN, the strings "true" and
    // "false" in any case, numeric strings other than 0; everything else false.
    bool toBool() const;

private:
    Kind m_kind = Kind::Empty;
    bool m_boolean = false;
    double m_number = 0;
    Text m_text;  // string, object text form, or a number's engine text
};

// A script number cut to its whole part as an int: NaN gives 0, numbers beyond
// the int range give its limit.
int wholePart(double value);

}  // namespace trevolan::script
