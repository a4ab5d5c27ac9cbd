#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace trevolan::http::test {

// A self-signed certificate for 127.0.0.1 and its key, made with the openssl
// command once per test run in a temporary folder.
class TlsFiles {
public:
    static const TlsFiles& shared();

    std::string certificate() const { return (m_dir / "cert.pem").string(); }
    std::string key() const { return (m_dir / "key.pem").string(); }

private:
    TlsFiles();
    trevolan::test::TempDir m_dir;
};

}  // namespace trevolan::http::test
