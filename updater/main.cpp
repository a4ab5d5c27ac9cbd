#include "platform/install_form.h"
#include "trevolan/settings.h"
#include "updater/updater_program.h"

int main(int argc, char* argv[]) {
    using namespace trevolan;
    return updater::runUpdater(argc, argv,
                               {.publicKeyLine = settings::updaterPublicKey,
                                .builtVersion = settings::programVersion,
                                .sizeLimit = settings::updateSizeLimit,
                                .form = platform::builtInstallForm()});
}
