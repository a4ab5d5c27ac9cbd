#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/install_form.h"
#include "text/text_types.h"
#include "update/message_boxes.h"
#include "update/program_files.h"
#include "update/start_outcome.h"

namespace trevolan::update {

using text::Text;

inline constexpr std::string_view kPingPath = "/douyin/fk.php";
inline constexpr std::string_view kRecordPath = "/douyin/Bsi.php";
inline constexpr std::string_view kNoticeCaption = "软件公告";
inline constexpr std::string_view kForcedUpdateText = "软件已更新 即将跳转更新 请更新后使用";
// The packaged form's forced update: the package manager updates it.
inline constexpr std::string_view kPackagedForcedUpdateText =
    "软件已更新 本版本由系统的软件包管理器安装，请在终端运行 sudo apt update && sudo apt install trevolan "
    "更新后使用";
inline constexpr std::string_view kUpdaterNotStartedText = "无法启动更新程序，本次不更新，程序继续运行。";

// Bounds on what the maker's server can cost the start: the ping and the
// record together get a few seconds, after which start-up goes on as when the
// server cannot be reached; the record may be 1 MiB; a notice longer than a
// box can show is cut (in characters) and ends in "…".
inline constexpr std::chrono::milliseconds kVersionCheckBudget{5000};
inline constexpr std::size_t kRecordBodyLimit = 1024 * 1024;
inline constexpr std::size_t kPingBodyLimit = 64 * 1024;
inline constexpr std::size_t kNoticeLimit = 2000;

// The version and notice record as read: each member as text, empty when
// missing, null or not JSON; the notice with its escapes decoded.
struct VersionRecord {
    Text edition;
    Text download;
    Text forceUpdate;
    Text notice;
};

VersionRecord readVersionRecord(const Text& body);

// The notice as a box shows it: at most kNoticeLimit characters, cut at a
// character boundary, with "…" when it was cut.
Text noticeForBox(const Text& notice);

// Forced when "Forceupdate" reads exactly "1" and "Edition" is anything but
// exactly the program's own version; byte-wise, no trimming.
bool isUpdateForced(const VersionRecord& record, std::string_view programVersion);

struct VersionCheck {
    Text noticeServerHost;  // empty: both requests fail at once
    // The version of this build, which the record's "Edition" names once the
    // program is up to date; a release's record names the release's version,
    // so the release it installs is not updated again.
    Text programVersion;
    std::filesystem::path runDirectory;  // holds the updater
    ProgramFiles files;  // the program the update replaces, and the updater that fetches it
    MessageBoxes& boxes;
    // Instead of kVersionCheckBudget (tests shorten it).
    std::optional<std::chrono::milliseconds> budget;
    // Packaged: a forced update names the package manager's command instead
    // of starting the updater.
    platform::InstallForm form = platform::InstallForm::Portable;
};

// Pings the maker's server, reads the record, and either shows its notice and
// lets start-up go on, or hands a forced update to the updater, ends the other
// running copies of the program and asks this one to end. Copies are ended
// only once the updater has started; when it cannot start, a box says so and
// start-up goes on. The packaged form's forced update starts no updater: its
// box names the package manager's command, and the copies end as above.
StartOutcome checkVersionAndNotice(const VersionCheck& check);

}  // namespace trevolan::update
