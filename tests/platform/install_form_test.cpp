// Built twice, once with each install form's library; TREVOLAN_EXPECTED_PACKAGED
// says which one this executable links.
#include "platform/install_form.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trevolan::platform {
namespace {

constexpr InstallForm kExpected = TREVOLAN_EXPECTED_PACKAGED ? InstallForm::Packaged : InstallForm::Portable;

// The form is the one linked in, for root (to whom every folder is writable)
// and for an ordinary user alike.
TEST(InstallForm, IsTheLinkedOneForEveryUser) {
    EXPECT_EQ(builtInstallForm(), kExpected);
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: the answer for another user is not checked";
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // nobody
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(builtInstallForm() == kExpected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace trevolan::platform
