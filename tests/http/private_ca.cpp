#include "tests/http/private_ca.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::http::test {
namespace {

namespace fs = std::filesystem;
using trevolan::test::readFile;

// private_ca_run's exit status when no private mount namespace can be made.
constexpr int kNoNamespace = 77;

const char* privateCaFolder() {
    return std::getenv("TREVOLAN_TEST_PRIVATE_CA");
}

}  // namespace

bool insidePrivateCa() {
    return privateCaFolder() != nullptr;
}

const TestCa& privateCa() {
    static const TestCa ca = [] {
        if (!insidePrivateCa()) {
            throw std::logic_error("privateCa() outside the private CA namespace");
        }
        TestCa inside(privateCaFolder());
        // Guards against a stray variable in a test runner's environment: the
        // tests below mean nothing unless libcurl really reads the test CA.
        const char* caInfo = curl_version_info(CURLVERSION_NOW)->cainfo;
        if (caInfo != nullptr && readFile(caInfo) != readFile(inside.bundle())) {
            throw std::runtime_error(std::string("libcurl's CA bundle ") + caInfo + " is not the test CA here");
        }
        return inside;
    }();
    return ca;
}

void rerunInPrivateCa() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const TestCa& ca = TestCa::shared();
    const trevolan::test::TempDir out;
    const int status = trevolan::test::runProcess(
        {TREVOLAN_PRIVATE_CA_RUN, ca.folder().string(), fs::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=" + name, "--gtest_color=no"},
        {.stdoutTo = out / "stdout", .stderrTo = out / "stderr"});
    const std::string errors = readFile(out / "stderr");
    if (status == kNoNamespace) {
        GTEST_SKIP() << errors;
    }
    const std::string output = readFile(out / "stdout") + errors;
    ASSERT_EQ(status, 0) << name << " failed in its private CA namespace:\n" << output;
    // A filter that matched nothing would end with status 0 too.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

}  // namespace trevolan::http::test
