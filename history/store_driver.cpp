/*
 * Converts values between the program and what a store keeps. On the way in, texts become valid
 * UTF-8 and times whole seconds; on the way out, times are checked for range and long texts cut.
 * The placeholders of the shared SQL are rewritten here for SQLite.
 */
#include "history/store_driver.h"

#include <utility>

#include "history/stored_forms.h"
#include "text/utf8.h"

namespace trevolan::history {

SqlParams& SqlParams::text(std::string_view value) {
    return add({.type = SqlType::Utf8, .null = false, .text = storedText(value)});
}

// Floor rounds to the earlier second before 1970 too: -0.5 s becomes -1, not 0.
SqlParams& SqlParams::time(TimePoint value) {
    return add({.type = SqlType::Time,
                .null = false,
                .integer = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count()});
}

// Only ever sets `inRange` false, so a caller can start it at true, read several columns and check
// once.
TimePoint SqlRow::time(int column, bool& inRange) const {
    const std::int64_t stored = seconds(column);
    if (stored < kEarliestStoredSeconds || stored > kLatestStoredSeconds) {
        inRange = false;
        return TimePoint();
    }
    return TimePoint(std::chrono::seconds(stored));
}

std::optional<TimePoint> SqlRow::optionalTime(int column, bool& inRange) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return time(column, inRange);
}

Text StoreDriver::cutText(Text text) const {
    if (text.size() <= kLongestStoredText) {
        return text;
    }
    // text[end] is the first byte dropped. If a three-byte character starts at 65534, end steps
    // back from 65536 to 65534 and the character goes whole.
    std::size_t end = kLongestStoredText;
    while (end > 0 && text::isContinuationByte(text[end])) {
        --end;
    }
    text.resize(end);
    m_cutTexts = true;
    return text + "…";
}

Text storedText(std::string_view text) {
    // Most texts are valid: checked first, copied once.
    const auto valid = [](std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            if (static_cast<unsigned char>(bytes[at]) < 0x80) {
                if (bytes[at] == '\0') {
                    return false;
                }
                ++at;
                continue;
            }
            std::size_t length = 0;
            // The decoder answers U+FFFD for broken bytes and for a real U+FFFD alike; only the
            // bytes themselves tell them apart.
            if (text::decodeUtf8(bytes.substr(at), length) == text::kReplacementCharacter &&
                bytes.substr(at, length) != text::kReplacementUtf8) {
                return false;
            }
            at += length;
        }
        return true;
    };
    if (valid(text)) {
        return Text(text);
    }
    Text out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        const char32_t character = text::decodeUtf8(text.substr(at), length);
        if (character == U'\0') {
            out += text::kReplacementUtf8;
        } else if (character == text::kReplacementCharacter) {
            out += text::kReplacementUtf8;
        } else {
            out += text.substr(at, length);
        }
        at += length;
    }
    return out;
}

std::string sqliteParameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    char quote = '\0';
    for (const char c : sql) {
        if (quote != '\0') {
            // Only the character that opened the quote closes it. A doubled '' closes and reopens
            // at once, so `a = $1 AND b = 'it''s $2'` changes only $1.
            quote = c == quote ? '\0' : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$') {
            out += '?';
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace trevolan::history
