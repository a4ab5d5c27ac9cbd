#pragma once

#include <filesystem>

#include "platform/install_form.h"
#include "text/text_types.h"
#include "update/message_boxes.h"
#include "update/program_files.h"
#include "update/start_outcome.h"

namespace trevolan::update {

inline constexpr std::string_view kComponentMissingText = "软件缺少必要运行组件 即将下载 请下载完毕之后重启本程序";
inline constexpr std::string_view kPackagedComponentMissingText =
    "软件缺少必要运行组件 请在终端运行 sudo apt install --reinstall trevolan 重新安装之后再打开本程序";

struct ComponentCheck {
    std::filesystem::path runDirectory;  // holds the component and the updater
    text::Text componentDownloadUrl;
    ProgramFiles files;  // the component looked for, and the updater that fetches it
    MessageBoxes& boxes;
    // Packaged: the package brings the component, so a missing one is not
    // downloaded; the box names the package manager's command.
    platform::InstallForm form = platform::InstallForm::Portable;
};

// Looks for the browser component beside the program. When it is missing:
// says so, hands its download to the updater and ends the program (the
// packaged form only says how to reinstall it, and ends).
StartOutcome checkRequiredComponent(const ComponentCheck& check);

}  // namespace trevolan::update
