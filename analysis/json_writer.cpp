#include "analysis/json_writer.h"

#include <string>

namespace trevolan::analysis {

Text jsonString(std::string_view value) {
    Text out;
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0x0F]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

bool isJsonNumber(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i - from;
    };
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == s.size();
}

void JsonWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty()) {
        return;
    }
    Level& level = m_levels.back();
    if (level.lines) {
        m_out += level.empty ? "\n" : ",\n";
    } else if (!level.empty) {
        m_out += ',';
    }
    level.empty = false;
}

JsonWriter& JsonWriter::value(std::string_view json) {
    beforeValue();
    m_out += json;
    return *this;
}

JsonWriter& JsonWriter::beginObject() {
    value("{");
    m_levels.push_back({});
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_levels.pop_back();
    m_out += '}';
    return *this;
}

JsonWriter& JsonWriter::beginArray(bool lines) {
    value("[");
    m_levels.push_back({.lines = lines, .empty = true});
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    const Level level = m_levels.back();
    m_levels.pop_back();
    m_out += level.lines && !level.empty ? "\n]" : "]";
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    m_out += jsonString(name);
    m_out += ':';
    m_afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    return value(jsonString(text));
}

JsonWriter& JsonWriter::integer(std::int64_t number) {
    return value(std::to_string(number));
}

JsonWriter& JsonWriter::boolean(bool flag) {
    return value(flag ? "true" : "false");
}

JsonWriter& JsonWriter::null() {
    return value("null");
}

JsonWriter& JsonWriter::count(std::string_view given) {
    return isJsonNumber(given) ? value(given) : string(given);
}

JsonWriter& JsonWriter::strings(const std::vector<Text>& values) {
    beginArray();
    for (const Text& text : values) {
        string(text);
    }
    return endArray();
}

}  // namespace trevolan::analysis
