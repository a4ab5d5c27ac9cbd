#pragma once

#include <filesystem>
#include <string>

namespace trevolan::http::test {

// The server certificates a TestCa offers.
enum class ServerCertificate {
    Loopback,    // signed by the CA, for 127.0.0.1 and localhost
    OtherHost,   // signed by the CA, for other.invalid only
    Expired,     // signed by the CA, for 127.0.0.1 and localhost, expired in 2020
    SelfSigned,  // for 127.0.0.1 and localhost, signed by its own key
};

// A certificate authority made at test run time with the openssl command, and
// the server certificates above with their keys, each made on first use; all
// in one folder.
class TestCa {
public:
    // Made once per process, in a temporary folder removed at exit.
    static const TestCa& shared();
    // The CA an earlier process made in `folder`.
    explicit TestCa(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }
    // The CA's certificate alone: the bundle a client trusts.
    std::filesystem::path bundle() const { return m_folder / "ca.pem"; }
    std::string certificate(ServerCertificate which) const;
    std::string key(ServerCertificate which) const;

private:
    std::filesystem::path m_folder;
};

}  // namespace trevolan::http::test
