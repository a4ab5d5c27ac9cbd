#include "tests/http/ca_store.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <system_error>

namespace trevolan::http::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPackageHint = ": install the ca-certificates package";

// Whether a file holds at least one PEM certificate that OpenSSL can read.
bool holdsCertificate(const fs::path& file) {
    BIO* in = BIO_new_file(file.c_str(), "r");
    if (in == nullptr) {
        ERR_clear_error();
        return false;
    }
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    const bool found = certificate != nullptr;
    X509_free(certificate);
    BIO_free(in);
    ERR_clear_error();
    return found;
}

bool folderHoldsCertificate(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && holdsCertificate(entry.path())) {
            return true;
        }
    }
    return false;
}

void add(std::string& problems, const std::string& problem) {
    problems += (problems.empty() ? "" : "; ") + problem;
}

}  // namespace

std::string caStoreProblem(const char* bundle, const char* folder) {
    if (bundle == nullptr && folder == nullptr) {
        return "libcurl has neither a CA bundle nor a CA path compiled in, so it can verify no server";
    }
    std::string problems;
    std::error_code ec;
    if (bundle != nullptr) {
        if (!fs::exists(bundle, ec)) {
            add(problems, std::string("libcurl's CA bundle ") + bundle + " is missing");
        } else if (!holdsCertificate(bundle)) {
            add(problems, std::string("libcurl's CA bundle ") + bundle + " holds no certificate");
        }
    }
    if (folder != nullptr) {
        if (!fs::exists(folder, ec)) {
            add(problems, std::string("libcurl's CA path ") + folder + " is missing");
        } else if (!folderHoldsCertificate(folder)) {
            add(problems, std::string("libcurl's CA path ") + folder + " holds no certificate");
        }
    }
    return problems.empty() ? problems : problems + kPackageHint;
}

}  // namespace trevolan::http::test
