#pragma once

#include <filesystem>
#include <string_view>

#include "text/text_types.h"
#include "update/message_boxes.h"
#include "update/start_outcome.h"

namespace trevolan::update {

using text::Text;

// The program's own version, compared with the record's "Edition".
inline constexpr std::string_view kProgramVersion = "1.0";
inline constexpr std::string_view kPingPath = "/douyin/fk.php";
inline constexpr std::string_view kRecordPath = "/douyin/Bsi.php";
inline constexpr std::string_view kNoticeCaption = "软件公告";
inline constexpr std::string_view kForcedUpdateText = "软件已更新 即将跳转更新 请更新后使用";

// The version and notice record as read: each member as text, empty when
// missing, null or not JSON; the notice with its escapes decoded.
struct VersionRecord {
    Text edition;
    Text download;
    Text forceUpdate;
    Text notice;
};

VersionRecord readVersionRecord(const Text& body);

// Forced when "Forceupdate" reads exactly "1" and "Edition" is anything but
// exactly the program's own version; byte-wise, no trimming.
bool isUpdateForced(const VersionRecord& record);

struct VersionCheck {
    Text noticeServerHost;  // empty: both requests fail at once
    std::filesystem::path runDirectory;
    Text programFileName;  // the name the update is saved under and the copies are found by
    MessageBoxes& boxes;
};

// Pings the maker's server, reads the record, and either shows its notice and
// lets start-up go on, or hands a forced update to the updater, ends the other
// running copies of the program and asks this one to end.
StartOutcome checkVersionAndNotice(const VersionCheck& check);

}  // namespace trevolan::update
