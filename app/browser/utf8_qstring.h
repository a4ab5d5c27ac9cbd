#pragma once

#include <QString>

#include <string_view>

namespace trevolan::browser {

// A text of the program (UTF-8 bytes) as a QString; invalid bytes become U+FFFD.
inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace trevolan::browser
