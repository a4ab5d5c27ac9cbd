// The updater as shipped, carrying the public key of the test key pair that
// the build made instead of updaterPublicKey, the version the tests sign
// their releases with, and the default size limit.
#include <string_view>

#include "resources/testUpdaterPublicKeyFile.h"
#include "updater/updater_program.h"

int main(int argc, char* argv[]) {
    // A minisign .pub file: a comment line, then the key line.
    std::string_view key = trevolan::resources::testUpdaterPublicKeyFile();
    key.remove_prefix(key.find('\n') + 1);
    key = key.substr(0, key.find('\n'));
    return trevolan::updater::runUpdater(
        argc, argv, {.publicKeyLine = key, .builtVersion = TREVOLAN_TEST_VERSION, .sizeLimit = 512ULL * 1024 * 1024});
}
