#pragma once

#include <filesystem>

#include "text/text_types.h"

namespace trevolan::update {

// Starts the updater (the file beside the program) with the command line as
// its one argument and does not wait for it; false when it could not be
// started (no updater there, an argument too long for the system).
bool launchUpdater(const std::filesystem::path& updaterFile, const text::Text& commandLine);

}  // namespace trevolan::update
