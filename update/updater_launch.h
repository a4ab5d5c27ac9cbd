#pragma once

#include <filesystem>

#include "text/text_types.h"

namespace trevolan::update {

// Starts the updater ("update" in the run directory) with the command line as
// its one argument and does not wait for it. Whether it started is not
// looked at by the callers, but it is returned.
bool launchUpdater(const std::filesystem::path& runDirectory, const text::Text& commandLine);

}  // namespace trevolan::update
