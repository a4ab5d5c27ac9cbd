/*
 * Builds script values and converts them to text, number and boolean by switching on their kind.
 * Strings reach a number or a boolean through one strict parser, which accepts the whole text or
 * nothing. wholePart then cuts a double to an int without overflow.
 */
#include "script/script_value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "text/letter_case.h"

namespace trevolan::script {
namespace {

// A text that is wholly one number (spaces around it allowed), as a script
// variant conversion would accept it.
bool parseWholeNumber(std::string_view text, double& value) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return false;
    }
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // Hex needs a digit after the prefix: "0x1F" gives 31, while "0x" alone falls through to the
    // decimal parse, which stops at the x and fails. More than 64 bits fails too.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long hex = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), hex, 16);
        if (ec != std::errc() || end != text.data() + text.size()) {
            return false;
        }
        value = static_cast<double>(hex);
        return true;
    }
    // from_chars takes a leading minus but no plus, so "+5" has to lose its sign first.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

ScriptValue ScriptValue::null() {
    ScriptValue value;
    value.m_kind = Kind::Null;
    return value;
}

ScriptValue ScriptValue::number(double value, Text engineText) {
    ScriptValue result(value);
    // toText prefers this text, while toNumber and toBool still use the double.
    result.m_text = std::move(engineText);
    return result;
}

ScriptValue ScriptValue::object(Text textForm) {
    ScriptValue value;
    value.m_kind = Kind::Object;
    value.m_text = std::move(textForm);
    return value;
}

Text ScriptValue::toText() const {
    switch (m_kind) {
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return m_boolean ? "true" : "false";
    case Kind::Number:
        if (!m_text.empty()) {
            return m_text;
        } else {
            // Shortest form that reads back as the same number, as scripts write it.
            char buffer[64];
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, m_number);
            return ec == std::errc() ? Text(buffer, end) : Text();
        }
    case Kind::String:
    case Kind::Object:
        return m_text;
    }
    return {};
}

double ScriptValue::toNumber() const {
    double value = 0;
    switch (m_kind) {
    case Kind::Boolean:
        return m_boolean ? 1 : 0;
    case Kind::Number:
        return m_number;
    case Kind::String:
        // The parser may write to value and still fail, as with "12abc", which stores 12 before
        // the end check, so its result decides and not value.
        return parseWholeNumber(m_text, value) ? value : 0;
    default:
        return 0;
    }
}

bool ScriptValue::toBool() const {
    double value = 0;
    switch (m_kind) {
    case Kind::Boolean:
        return m_boolean;
    case Kind::Number:
        return m_number != 0 && !std::isnan(m_number);
    case Kind::String:
        if (text::equalsIgnoringCase(m_text, "true")) {
            return true;
        }
        return parseWholeNumber(m_text, value) && value != 0;
    case Kind::Object:
        return true;
    default:
        return false;
    }
}

int wholePart(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The limits are tested before the cast, because casting a double outside the int range is
    // undefined. Inside the range the cast cuts toward zero: -3.9 gives -3.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

}  // namespace trevolan::script
