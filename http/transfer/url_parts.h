#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trevolan::http {

// An address as libcurl's URL parser reads it: what a check of an address
// must look at, since a request to it goes where libcurl reads, not where a
// search of its text would guess (a host's name in the query, in the user
// name before "@" or after a "#" names no host).
struct UrlParts {
    std::string scheme;      // lower case
    std::string host;        // an IPv6 address in brackets
    std::string port;        // the one a request goes to: the address's own, else the scheme's
    bool portNamed = false;  // the address names its port
    std::string url;         // the whole address as libcurl writes it back, to be asked as it was read
};

// None when libcurl does not read `address` as a URL of a scheme it speaks
// (a text without a scheme included) or when it holds a zero byte.
std::optional<UrlParts> readUrl(std::string_view address);

}  // namespace trevolan::http
