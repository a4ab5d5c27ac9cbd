#include "http/header_text.h"

#include <algorithm>

#include "text/js_unescape.h"
#include "text/trim.h"

namespace trevolan::http {
namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A match is whole when it neither starts nor ends inside a multi-byte character.
bool isWholeMatch(std::string_view text, std::size_t pos, std::size_t length) {
    if (pos < text.size() && isContinuationByte(text[pos])) {
        return false;
    }
    const std::size_t end = pos + length;
    return end >= text.size() || !isContinuationByte(text[end]);
}

constexpr std::string_view kQuoteMarker = "#引号";

bool endsWithDeleted(std::string_view item) {
    return item.ends_with("=deleted");
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<Text> splitText(std::string_view text, std::string_view separator) {
    std::vector<Text> items;
    if (text.empty()) {
        return items;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = separator.empty() ? std::string_view::npos : findMarker(text, separator, pos);
        if (hit == std::string_view::npos) {
            items.emplace_back(text.substr(pos));
            break;
        }
        items.emplace_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
        if (pos == text.size()) {
            break;
        }
    }
    return items;
}

Text joinText(const std::vector<Text>& items, std::string_view separator) {
    Text out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(items[i]);
    }
    return out;
}

std::size_t findMarker(std::string_view text, std::string_view marker, std::size_t from) {
    std::size_t pos = from;
    while (pos <= text.size()) {
        const std::size_t hit = text.find(marker, pos);
        if (hit == std::string_view::npos || isWholeMatch(text, hit, marker.size())) {
            return hit;
        }
        pos = hit + 1;
    }
    return std::string_view::npos;
}

std::size_t findLastMarker(std::string_view text, std::string_view marker) {
    std::size_t pos = std::string_view::npos;
    while (true) {
        const std::size_t hit = text.rfind(marker, pos);
        if (hit == std::string_view::npos || isWholeMatch(text, hit, marker.size())) {
            return hit;
        }
        if (hit == 0) {
            return std::string_view::npos;
        }
        pos = hit - 1;
    }
}

Text capitalizeFirst(std::string_view text) {
    Text out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

Text capitalizeHeaderNames(std::string_view headers) {
    std::vector<Text> lines;
    for (const Text& line : splitText(headers, "\r\n")) {
        const std::size_t colon = line.find(':');
        if (colon == Text::npos) {
            continue;
        }
        // Each part of the name between dashes gets capitalizeFirst; the same as
        // upper-casing the first letter of the name and every letter after a dash.
        Text out = line;
        for (std::size_t i = 0; i < colon; ++i) {
            if (i == 0 || out[i - 1] == '-') {
                out[i] = capitalizeFirst(std::string_view(&out[i], 1))[0];
            }
        }
        lines.push_back(std::move(out));
    }
    return joinText(lines, "\r\n");
}

Text textBefore(std::string_view text, std::string_view marker) {
    const std::size_t hit = findMarker(text, marker);
    return hit == std::string_view::npos ? Text() : Text(text.substr(0, hit));
}

Text textAfter(std::string_view text, std::string_view marker) {
    const std::size_t hit = findLastMarker(text, marker);
    return hit == std::string_view::npos ? Text() : Text(text.substr(hit + marker.size()));
}

Text textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    const Text start = text::replaceAll(startMarker, kQuoteMarker, "\"");
    const Text end = text::replaceAll(endMarker, kQuoteMarker, "\"");
    const std::size_t startHit = findMarker(text, start);
    if (startHit == std::string_view::npos) {
        return {};
    }
    const std::size_t from = startHit + start.size();
    const std::size_t endHit = findMarker(text, end, from);
    if (endHit == std::string_view::npos) {
        return {};
    }
    return Text(text.substr(from, endHit - from));
}

Text collectSetCookies(std::string_view headers) {
    Text result;
    for (const Text& line : splitText(headers, "\r\n")) {
        if (textBefore(line, ": ") != "Set-Cookie") {
            continue;
        }
        const Text item = line.find(';') != Text::npos ? textBetween(line, "Set-Cookie:", ";")
                                                       : removeIgnoringCase(line, "Set-Cookie:");
        result.append(text::trimSpaces(item));
        result.append("; ");
    }
    if (result.ends_with("; ")) {
        result.resize(result.size() - 2);
    }
    return result;
}

Text mergeCookieText(Text& sent, Text& received) {
    for (Text* cookies : {&sent, &received}) {
        *cookies = Text(text::trimSpaces(*cookies));
        if (cookies->ends_with(';')) {
            cookies->push_back(' ');
        }
    }
    std::vector<Text> merged = splitText(received, "; ");
    const std::vector<Text> old = splitText(sent, "; ");
    for (const Text& item : old) {
        if (!hasCookieNamed(merged, cookieName(item))) {
            merged.push_back(item);
        }
    }
    sent.clear();
    for (const Text& item : merged) {
        if (!endsWithDeleted(item)) {
            sent.append(item);
            sent.append("; ");
        }
    }
    if (sent.size() >= 2) {
        sent.resize(sent.size() - 2);
    }
    sent = uniqueItems(sent, "; ");
    return sent;
}

Text cookieName(std::string_view item) {
    return Text(text::trimSpaces(item.substr(0, item.find('='))));
}

bool hasCookieNamed(const std::vector<Text>& items, std::string_view name) {
    return std::any_of(items.begin(), items.end(), [&](const Text& item) { return cookieName(item) == name; });
}

Text uniqueItems(std::string_view text, std::string_view separator) {
    std::vector<Text> kept;
    for (Text& item : splitText(text, separator)) {
        if (indexOfItem(kept, item) == -1) {
            kept.push_back(std::move(item));
        }
    }
    return joinText(kept, separator);
}

int indexOfItem(const std::vector<Text>& items, std::string_view item) {
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin()) + 1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::size_t findIgnoringCase(std::string_view text, std::string_view probe, std::size_t from) {
    if (probe.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    for (std::size_t i = from; i + probe.size() <= text.size(); ++i) {
        if (equalsIgnoringCase(text.substr(i, probe.size()), probe)) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view probe) {
    return findIgnoringCase(text, probe) != std::string_view::npos;
}

Text removeIgnoringCase(std::string_view text, std::string_view probe) {
    Text out;
    std::size_t from = 0;
    for (auto at = findIgnoringCase(text, probe); !probe.empty() && at != std::string_view::npos;
         at = findIgnoringCase(text, probe, from)) {
        out.append(text.substr(from, at - from));
        from = at + probe.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace trevolan::http
