#include "platform/install_form.h"

namespace trevolan::platform {

InstallForm builtInstallForm() {
#if TREVOLAN_PACKAGED
    return InstallForm::Packaged;
#else
    return InstallForm::Portable;
#endif
}

}  // namespace trevolan::platform
