#pragma once

#include <cstdint>
#include <string_view>

#include "platform/install_form.h"

namespace trevolan::updater {

// The build settings the updater checks and bounds its downloads by; main()
// passes the compiled-in ones. The views must outlive the updater's run.
struct UpdaterSettings {
    std::string_view publicKeyLine;  // the base64 line of the minisign public key releases are signed with
    std::string_view builtVersion;   // no release older than this build is placed
    std::uint64_t sizeLimit = 0;     // the largest file downloaded, in bytes
    // Packaged: the updater only says that the package manager updates it.
    platform::InstallForm form = platform::InstallForm::Portable;
};

// The updater: reads its one-parameter command line, downloads with a
// progress window, checks the signature against the settings' public key and
// says how it went. Returns the exit code: 0 when the file is in place.
int runUpdater(int argc, char* argv[], const UpdaterSettings& settings);

}  // namespace trevolan::updater
