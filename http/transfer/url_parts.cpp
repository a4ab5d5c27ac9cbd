#include "http/transfer/url_parts.h"

#include <curl/curl.h>

#include <memory>

namespace trevolan::http {
namespace {

struct UrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string copy(value);
    curl_free(value);
    return copy;
}

}  // namespace

std::optional<UrlParts> readUrl(std::string_view address) {
    // libcurl takes a C string: a zero byte would end the address early.
    if (address.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::unique_ptr<CURLU, UrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = part(url.get(), CURLUPART_HOST);
    std::optional<std::string> port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    std::optional<std::string> whole = part(url.get(), CURLUPART_URL);
    if (!scheme || !host || !port || !whole) {
        return std::nullopt;
    }
    return UrlParts{.scheme = std::move(*scheme),
                    .host = std::move(*host),
                    .port = std::move(*port),
                    .portNamed = part(url.get(), CURLUPART_PORT).has_value(),
                    .url = std::move(*whole)};
}

}  // namespace trevolan::http
