#include "tests/http/test_ca.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::http::test {
namespace {

namespace fs = std::filesystem;
using trevolan::test::readFile;
using trevolan::test::writeFile;

const char* baseName(ServerCertificate which) {
    switch (which) {
    case ServerCertificate::Loopback:
        return "loopback";
    case ServerCertificate::OtherHost:
        return "other-host";
    case ServerCertificate::Expired:
        return "expired";
    case ServerCertificate::SelfSigned:
        return "self-signed";
    }
    return "unknown";
}

void openssl(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fs::path log = folder / "openssl.log";
    if (trevolan::test::runProcess(command, {.stdoutTo = folder / "openssl.out", .stderrTo = log}) != 0) {
        throw std::runtime_error("openssl " + arguments.front() + " failed: " + readFile(log));
    }
}

// A new P-256 key in `keyFile`: made in milliseconds, unlike RSA.
std::vector<std::string> withNewKey(std::vector<std::string> arguments, const std::string& keyFile) {
    arguments.insert(arguments.end(),
                     {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyFile});
    return arguments;
}

// `openssl ca` is the command that takes a validity period in the past, which
// the expired certificate needs; it keeps a small database of what it signed.
std::string caConfig(const fs::path& folder) {
    return "[ca]\ndefault_ca = test_ca\n"
           "[test_ca]\n"
           "database = " + (folder / "index.txt").string() + "\n"
           "new_certs_dir = " + folder.string() + "\n"
           "serial = " + (folder / "serial").string() + "\n"
           "default_md = sha256\n"
           "unique_subject = no\n"
           "policy = any_name\n"
           "[any_name]\ncommonName = supplied\n";
}

const char* const kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

struct SignedByCa {
    ServerCertificate which;
    const char* commonName;
    const char* subjectAltName;
    std::vector<std::string> validity;
};

void makeFiles(const fs::path& folder) {
    const TestCa ca(folder);
    const std::string caKey = (folder / "ca.key").string();
    openssl(folder, withNewKey({"req", "-x509", "-days", "2", "-subj", "/CN=Trevolan Test CA", "-addext",
                                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
                                "-out", ca.bundle().string()},
                               caKey));

    const fs::path config = folder / "ca.cnf";
    writeFile(config, caConfig(folder));
    writeFile(folder / "index.txt", "");
    writeFile(folder / "serial", "1000\n");
    const SignedByCa signedByCa[] = {
        {ServerCertificate::Loopback, "127.0.0.1", kLoopbackNames, {"-days", "2"}},
        {ServerCertificate::OtherHost, "other.invalid", "DNS:other.invalid", {"-days", "2"}},
        {ServerCertificate::Expired, "127.0.0.1", kLoopbackNames,
         {"-startdate", "200101000000Z", "-enddate", "200102000000Z"}},
    };
    for (const SignedByCa& s : signedByCa) {
        const std::string name = baseName(s.which);
        const std::string request = (folder / (name + ".csr")).string();
        const fs::path extensions = folder / (name + ".ext");
        openssl(folder, withNewKey({"req", "-new", "-subj", std::string("/CN=") + s.commonName, "-out", request},
                                   ca.key(s.which)));
        writeFile(extensions, std::string("basicConstraints=CA:FALSE\nsubjectAltName=") + s.subjectAltName + "\n");
        std::vector<std::string> sign{"ca", "-batch", "-notext", "-config", config.string(),
                                      "-cert", ca.bundle().string(), "-keyfile", caKey,
                                      "-in", request, "-extfile", extensions.string(),
                                      "-out", ca.certificate(s.which)};
        sign.insert(sign.end(), s.validity.begin(), s.validity.end());
        openssl(folder, sign);
    }

    openssl(folder, withNewKey({"req", "-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                std::string("subjectAltName=") + kLoopbackNames, "-out",
                                ca.certificate(ServerCertificate::SelfSigned)},
                               ca.key(ServerCertificate::SelfSigned)));
}

}  // namespace

TestCa::TestCa(fs::path folder) : m_folder(std::move(folder)) {}

const TestCa& TestCa::shared() {
    static const trevolan::test::TempDir folder;
    static const TestCa ca = [] {
        makeFiles(folder.path());
        return TestCa(folder.path());
    }();
    return ca;
}

std::string TestCa::certificate(ServerCertificate which) const {
    return (m_folder / (std::string(baseName(which)) + ".pem")).string();
}

std::string TestCa::key(ServerCertificate which) const {
    return (m_folder / (std::string(baseName(which)) + ".key")).string();
}

}  // namespace trevolan::http::test
