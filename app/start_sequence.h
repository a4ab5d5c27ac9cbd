#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/install_form.h"
#include "text/text_types.h"
#include "update/message_boxes.h"
#include "update/program_files.h"
#include "update/start_outcome.h"

namespace trevolan::app {

inline constexpr std::string_view kDesktopRefusalText =
    "本软件不支持在桌面运行 请移动到其他磁盘或者创建个文件夹放进去再打开";

// The build settings and file names the start sequence uses; the program
// passes its compiled-in values.
struct StartSettings {
    text::Text noticeServerHost;
    text::Text programVersion;  // the build's, compared with the record's edition
    text::Text componentDownloadUrl;
    update::ProgramFiles files;   // beside the program, or in the file directory
    text::Text shortcutFileName;  // on the desktop
    // Packaged: no updater is written, and neither a missing component nor a
    // forced update starts one (update/component_check.h, version_check.h).
    platform::InstallForm form = platform::InstallForm::Portable;
};

// Where the program runs.
struct StartPlace {
    std::filesystem::path runDirectory;      // holds the program file
    std::filesystem::path programFile;       // the shortcut's target
    std::filesystem::path desktopDirectory;  // empty when there is none
    // Holds the updater and the component; none: the run directory.
    std::optional<std::filesystem::path> fileDirectory;
};

// The run directory + "/" is the desktop directory + "/", byte for byte; a
// missing desktop never matches.
bool isDesktopRunDirectory(const StartPlace& place);

// Everything before the main window, in order: the desktop guard, the
// shortcut, the updater file, the component check, the version and notice
// check. Failures to write are silent. The packaged form writes no updater:
// the package brings it.
update::StartOutcome runStartSequence(const StartPlace& place, const StartSettings& settings,
                                      std::string_view updaterImage, update::MessageBoxes& boxes);

}  // namespace trevolan::app
