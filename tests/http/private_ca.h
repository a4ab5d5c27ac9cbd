#pragma once

#include "tests/http/test_ca.h"

namespace trevolan::http::test {

// HTTPS tests that need libcurl to trust a test CA run twice: the test started
// by the test runner starts itself again in a child process whose private
// mount namespace puts TestCa::shared()'s bundle in place of libcurl's
// compiled-in CA store (private_ca_run), and reports what the child found.
// The program under test never learns of any CA but the compiled-in one.
//
//     TEST(Suite, Case) {
//         if (!test::insidePrivateCa()) {
//             return test::rerunInPrivateCa();
//         }
//         ... the test, with test::privateCa() ...
//     }

// True in the child, where libcurl's CA store is the test CA.
bool insidePrivateCa();
// The test CA that the child trusts; only valid inside.
const TestCa& privateCa();
// Runs the current test in the child and records its outcome as this test's:
// a failure with the child's output, or a skip when no private mount
// namespace can be made here (not root).
void rerunInPrivateCa();

}  // namespace trevolan::http::test
