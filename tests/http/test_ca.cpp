#include "tests/http/test_ca.h"

#include <mutex>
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

// A new P-256 key in `keyPath`: made in milliseconds, unlike RSA.
std::vector<std::string> withNewKey(std::vector<std::string> arguments, const std::string& keyPath) {
    arguments.insert(arguments.end(),
                     {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyPath});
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

fs::path pemFile(const fs::path& folder, ServerCertificate which) {
    return folder / (std::string(baseName(which)) + ".pem");
}

fs::path keyFile(const fs::path& folder, ServerCertificate which) {
    return folder / (std::string(baseName(which)) + ".key");
}

void makeCa(const fs::path& folder) {
    openssl(folder, withNewKey({"req", "-x509", "-days", "2", "-subj", "/CN=Trevolan Test CA", "-addext",
                                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
                                "-out", (folder / "ca.pem").string()},
                               (folder / "ca.key").string()));
    writeFile(folder / "ca.cnf", caConfig(folder));
    writeFile(folder / "index.txt", "");
    writeFile(folder / "serial", "1000\n");
}

void makeSelfSigned(const fs::path& folder) {
    const auto which = ServerCertificate::SelfSigned;
    openssl(folder, withNewKey({"req", "-x509", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                std::string("subjectAltName=") + kLoopbackNames, "-out",
                                pemFile(folder, which).string()},
                               keyFile(folder, which).string()));
}

void makeSignedByCa(const fs::path& folder, ServerCertificate which) {
    const bool otherHost = which == ServerCertificate::OtherHost;
    const std::string name = baseName(which);
    const std::string request = (folder / (name + ".csr")).string();
    const fs::path extensions = folder / (name + ".ext");
    openssl(folder, withNewKey({"req", "-new", "-subj", otherHost ? "/CN=other.invalid" : "/CN=127.0.0.1", "-out",
                                request},
                               keyFile(folder, which).string()));
    writeFile(extensions, std::string("basicConstraints=CA:FALSE\nsubjectAltName=") +
                              (otherHost ? "DNS:other.invalid" : kLoopbackNames) + "\n");
    std::vector<std::string> sign{"ca", "-batch", "-notext", "-config", (folder / "ca.cnf").string(),
                                  "-cert", (folder / "ca.pem").string(), "-keyfile", (folder / "ca.key").string(),
                                  "-in", request, "-extfile", extensions.string(),
                                  "-out", pemFile(folder, which).string()};
    if (which == ServerCertificate::Expired) {
        sign.insert(sign.end(), {"-startdate", "200101000000Z", "-enddate", "200102000000Z"});
    } else {
        sign.insert(sign.end(), {"-days", "2"});
    }
    openssl(folder, sign);
}

// Each process (a test and the child it starts) makes only the certificates
// it uses: every openssl run costs a process start.
void makeOnFirstUse(const fs::path& folder, ServerCertificate which) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (fs::exists(pemFile(folder, which))) {
        return;
    }
    if (which == ServerCertificate::SelfSigned) {
        makeSelfSigned(folder);
    } else {
        makeSignedByCa(folder, which);
    }
}

}  // namespace

TestCa::TestCa(fs::path folder) : m_folder(std::move(folder)) {}

const TestCa& TestCa::shared() {
    static const trevolan::test::TempDir folder;
    static const TestCa ca = [] {
        makeCa(folder.path());
        return TestCa(folder.path());
    }();
    return ca;
}

std::string TestCa::certificate(ServerCertificate which) const {
    makeOnFirstUse(m_folder, which);
    return pemFile(m_folder, which).string();
}

std::string TestCa::key(ServerCertificate which) const {
    makeOnFirstUse(m_folder, which);
    return keyFile(m_folder, which).string();
}

}  // namespace trevolan::http::test
