#include "update/updater_launch.h"

#include "platform/program_launch.h"

namespace trevolan::update {

bool launchUpdater(const std::filesystem::path& updaterFile, const text::Text& commandLine) {
    return platform::startProgram(updaterFile, {commandLine});
}

}  // namespace trevolan::update
