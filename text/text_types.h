#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trevolan::text {

// A text of the program: UTF-8 bytes. Like the texts of the platform it stands
// for, a text ends at its first zero byte wherever it is converted.
using Text = std::string;

// A counted block of bytes that may hold zero bytes (bodies, files, UTF-16 data).
using ByteBlock = std::vector<std::uint8_t>;

}  // namespace trevolan::text
