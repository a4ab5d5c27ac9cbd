#include "http/page_charset.h"

#include "http/header_text.h"
#include "http/request_rules.h"
#include "text/iconv_converter.h"
#include "text/regex_matcher.h"

namespace trevolan::http {

text::Text declaredCharset(std::string_view page) {
    const text::Text head(page.substr(0, 1024));
    text::RegexMatcher matcher;
    // Letter case is ignored: the matcher's default.
    if (!matcher.execute(R"(<meta.+?charset=[^\w]?([-\w]+))", head) || matcher.matchCount() < 1) {
        return {};
    }
    return matcher.subMatchText(/*matchIndex=*/1, /*groupIndex=*/1);
}

std::optional<text::Text> decodePage(const text::ByteBlock& page, std::string_view charset) {
    const std::string_view bytes(reinterpret_cast<const char*>(page.data()), page.size());
    if (equalsIgnoringCase(charset, "utf-8") || equalsIgnoringCase(charset, "utf8")) {
        return text::Text(bytes);
    }
    // GB2312 pages are in practice written in its superset GBK.
    const bool gbk = equalsIgnoringCase(charset, "gbk") || equalsIgnoringCase(charset, "gb2312");
    text::IconvConverter converter("UTF-8", gbk ? "CP936" : std::string(charset).c_str());
    if (!converter.valid()) {
        return std::nullopt;
    }
    text::Text out;
    std::string_view in = bytes;
    while (!in.empty()) {
        const auto step = converter.convert(in, out);
        in.remove_prefix(step.consumed);
        if (step.stop == text::IconvConverter::Stop::Done) {
            break;
        }
        out += "\xEF\xBF\xBD";
        if (step.stop == text::IconvConverter::Stop::Incomplete) {
            break;
        }
        in.remove_prefix(1);
    }
    return out;
}

}  // namespace trevolan::http
