#pragma once

namespace trevolan::platform {

// How this build of the program is installed.
enum class InstallForm {
    // A folder of its own: the updater, the browser component and the
    // browsers' folders beside the program, which its updater replaces.
    Portable,
    // Installed by the system's package manager: the program in /usr/bin, the
    // updater and the component in /usr/lib/trevolan, the browsers' folders
    // under the user's data and cache folders; updates come from the package
    // manager, and nothing is written beside the program.
    Packaged,
};

// The form this build was made for. It is fixed when the program is linked:
// trevolan_layout_portable and trevolan_layout_packaged each define it, and a
// program links one of them. It never depends on where the program finds
// itself or on what it may write there (root may write everywhere).
InstallForm builtInstallForm();

}  // namespace trevolan::platform
