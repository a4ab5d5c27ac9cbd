#include "tests/http/ca_store.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/http/test_ca.h"
#include "tests/support/temp_dir.h"

namespace trevolan::http::test {
namespace {

namespace fs = std::filesystem;

// Every HTTPS request of the program relies on this store; a minimal Debian
// without ca-certificates has none, and every analysis would then fail.
TEST(CaStoreTest, LibcurlsCompiledInStoreCanVerifyServers) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    EXPECT_EQ(caStoreProblem(info->cainfo, info->capath), "");
}

TEST(CaStoreTest, MissingOrEmptyStoresAreNamedWithTheirPackage) {
    const TestCa& ca = TestCa::shared();
    const trevolan::test::TempDir dir;
    const std::string root = dir.path().string();
    fs::copy_file(ca.bundle(), dir / "ca.pem");
    trevolan::test::writeFile(dir / "empty.crt", "");
    fs::copy_file(ca.key(ServerCertificate::SelfSigned), dir / "key-only.pem");
    fs::create_directory(dir / "certs");
    fs::copy_file(ca.bundle(), dir / "certs" / "ca.pem");
    fs::create_directory(dir / "empty");
    trevolan::test::writeFile(dir / "empty" / "README", "no certificates here");

    struct Case {
        const char* what;
        std::optional<std::string> bundle;
        std::optional<std::string> folder;
        std::string problem;
    };
    const std::string hint = ": install the ca-certificates package";
    const Case cases[] = {
        {"bundle with a certificate", root + "/ca.pem", std::nullopt, ""},
        {"folder with a certificate", std::nullopt, root + "/certs", ""},
        {"both", root + "/ca.pem", root + "/certs", ""},
        {"missing bundle", root + "/none.crt", root + "/certs",
         "libcurl's CA bundle " + root + "/none.crt is missing" + hint},
        {"empty bundle", root + "/empty.crt", std::nullopt,
         "libcurl's CA bundle " + root + "/empty.crt holds no certificate" + hint},
        {"bundle holding a key only", root + "/key-only.pem", std::nullopt,
         "libcurl's CA bundle " + root + "/key-only.pem holds no certificate" + hint},
        {"missing folder", root + "/ca.pem", root + "/none",
         "libcurl's CA path " + root + "/none is missing" + hint},
        {"folder without certificates", std::nullopt, root + "/empty",
         "libcurl's CA path " + root + "/empty holds no certificate" + hint},
        {"bundle that is a device", "/dev/null", std::nullopt,
         "libcurl's CA bundle /dev/null holds no certificate" + hint},
        {"both missing", root + "/none.crt", root + "/none",
         "libcurl's CA bundle " + root + "/none.crt is missing; libcurl's CA path " + root + "/none is missing" +
             hint},
        {"none compiled in", std::nullopt, std::nullopt,
         "libcurl has neither a CA bundle nor a CA path compiled in, so it can verify no server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(caStoreProblem(c.bundle ? c.bundle->c_str() : nullptr, c.folder ? c.folder->c_str() : nullptr),
                  c.problem);
    }
}

}  // namespace
}  // namespace trevolan::http::test
