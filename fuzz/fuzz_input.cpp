#include "fuzz/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

namespace trevolan::fuzz {

void fail(const char* what) {
    std::fprintf(stderr, "property does not hold: %s\n", what);
    std::abort();
}

}  // namespace trevolan::fuzz
