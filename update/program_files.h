#pragma once

#include <string_view>

#include "text/text_types.h"

namespace trevolan::update {

// How the packaged form is updated: by the package manager, never by the updater.
inline constexpr std::string_view kPackageUpdateCommand = "sudo apt update && sudo apt install trevolan";
inline constexpr std::string_view kPackageReinstallCommand = "sudo apt install --reinstall trevolan";

// The names of the files the program keeps beside itself; main() passes the
// build's names, tests their own.
struct ProgramFiles {
    text::Text program;    // an update of the program is saved under it, and its running copies found by it
    text::Text updater;    // the updater the program writes beside itself and starts
    text::Text component;  // the browser component
};

}  // namespace trevolan::update
