#pragma once

#include <string>

namespace trevolan::http::test {

// What keeps a CA store, as libcurl is compiled to find it (a bundle file
// and a folder, either of which may be null), from verifying any server:
// a missing file or folder, or one that holds no certificate. Empty when the
// store is usable. Each problem says which package provides the store.
std::string caStoreProblem(const char* bundle, const char* folder);

}  // namespace trevolan::http::test
