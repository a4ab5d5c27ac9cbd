#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text_types.h"

namespace trevolan::analysis {

using text::Text;

// A text as a JSON string literal: quotes, backslashes and control characters
// escaped, everything else (UTF-8 included) as it is.
Text jsonString(std::string_view value);

// Whether a text is a JSON number as RFC 8259 writes one
// (-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?), and so may stand in JSON unquoted.
bool isJsonNumber(std::string_view s);

// Writes one JSON text, value by value: the commas and the quotes of member
// names come from the writer, every string is escaped. Compact, except for
// arrays begun with lines = true, whose elements each start a line of their
// own ("[\n{…},\n{…}\n]", "[]" when empty), as the command line prints its
// arrays of records.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray(bool lines = false);
    JsonWriter& endArray();

    // The name of the next member of the object being written.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view value);
    JsonWriter& integer(std::int64_t value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // A count as the API gave it: a number when its text is a JSON number, a
    // string otherwise.
    JsonWriter& count(std::string_view given);
    // An array of strings.
    JsonWriter& strings(const std::vector<Text>& values);

    // The text written so far.
    const Text& text() const { return m_out; }
    Text take() { return std::move(m_out); }

private:
    struct Level {
        bool lines = false;
        bool empty = true;
    };
    // The comma (or line break) before a value, unless it follows its key.
    void beforeValue();
    JsonWriter& value(std::string_view json);

    Text m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};

}  // namespace trevolan::analysis
