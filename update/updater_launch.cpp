#include "update/updater_launch.h"

#include "trevolan/settings.h"
#include "update/program_launch.h"

namespace trevolan::update {

bool launchUpdater(const std::filesystem::path& runDirectory, const text::Text& commandLine) {
    return startProgram(runDirectory / settings::updaterFileName, {commandLine});
}

}  // namespace trevolan::update
