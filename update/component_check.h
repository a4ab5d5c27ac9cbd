#pragma once

#include <filesystem>

#include "text/text_types.h"
#include "update/message_boxes.h"
#include "update/program_files.h"
#include "update/start_outcome.h"

namespace trevolan::update {

inline constexpr std::string_view kComponentMissingText = "软件缺少必要运行组件 即将下载 请下载完毕之后重启本程序";

struct ComponentCheck {
    std::filesystem::path runDirectory;
    text::Text componentDownloadUrl;
    ProgramFiles files;  // the component looked for, and the updater that fetches it
    MessageBoxes& boxes;
};

// Looks for the browser component beside the program. When it is missing:
// says so, hands its download to the updater and ends the program.
StartOutcome checkRequiredComponent(const ComponentCheck& check);

}  // namespace trevolan::update
