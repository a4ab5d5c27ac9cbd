#include "update/version_check.h"

#include <unistd.h>

#include "http/api/http_api_request.h"
#include "http/object/http_object_request.h"
#include "platform/process_list.h"
#include "script/json_document.h"
#include "text/js_unescape.h"
#include "text/utf8.h"
#include "update/updater_command.h"
#include "update/updater_launch.h"

namespace trevolan::update {
namespace {

Text serverAddress(const Text& host, std::string_view path) {
    return "http://" + host + Text(path);
}

// The record's body, or nothing when there is no server to ask or it did not
// answer within the budget.
Text fetchRecord(const Text& host, std::chrono::milliseconds budget) {
    if (host.empty()) {
        return {};
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + budget;
    // The ping's answer is not used; its failure changes nothing.
    static_cast<void>(
        http::httpApiRequest(serverAddress(host, kPingPath), {.maxBodyBytes = kPingBodyLimit, .deadline = budget}));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
        return {};
    }
    return text::bytesAsText(http::httpObjectRequest(serverAddress(host, kRecordPath),
                                                     {.maxBodyBytes = kRecordBodyLimit, .deadline = left}));
}

void endOtherCopies(const Text& programFileName) {
    const auto self = static_cast<std::uint32_t>(::getpid());
    for (const std::uint32_t id : platform::findProcessIdsByName(programFileName)) {
        if (id != self) {
            static_cast<void>(platform::terminateProcessIfNamed(id, programFileName));
        }
    }
}

}  // namespace

VersionRecord readVersionRecord(const Text& body) {
    script::JsonDocument document;
    document.clear();
    static_cast<void>(document.parse(body));
    VersionRecord record;
    record.edition = document.readText("Edition");
    record.download = document.readText("Download");
    record.forceUpdate = document.readText("Forceupdate");
    record.notice = text::jsUnescape(document.readText("Notice"));
    return record;
}

Text noticeForBox(const Text& notice) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < notice.size(); ++characters) {
        if (characters == kNoticeLimit) {
            return notice.substr(0, at) + "…";
        }
        std::size_t length = 0;
        static_cast<void>(text::decodeUtf8(std::string_view(notice).substr(at), length));
        at += length;
    }
    return notice;
}

bool isUpdateForced(const VersionRecord& record, std::string_view programVersion) {
    return record.forceUpdate == "1" && record.edition != programVersion;
}

StartOutcome checkVersionAndNotice(const VersionCheck& check) {
    const VersionRecord record =
        readVersionRecord(fetchRecord(check.noticeServerHost, check.budget.value_or(kVersionCheckBudget)));
    if (!isUpdateForced(record, check.programVersion)) {
        if (!record.notice.empty()) {
            check.boxes.show({.text = noticeForBox(record.notice), .caption = Text(kNoticeCaption)});
        }
        return StartOutcome::Continue;
    }
    if (check.form == platform::InstallForm::Packaged) {
        check.boxes.show({.text = Text(kPackagedForcedUpdateText), .caption = Text(kDefaultCaption)});
        endOtherCopies(check.files.program);
        return StartOutcome::EndProgram;
    }
    check.boxes.show({.text = Text(kForcedUpdateText), .caption = Text(kDefaultCaption)});
    if (!launchUpdater(check.runDirectory / check.files.updater,
                       buildUpdaterCommand(record.download, check.files.program, Text(kOpenAction)))) {
        // Nothing would replace the copies ended here: they run on.
        check.boxes.show({.text = Text(kUpdaterNotStartedText), .caption = Text(kDefaultCaption)});
        return StartOutcome::Continue;
    }
    // This copy ends last: the caller ends it on return.
    endOtherCopies(check.files.program);
    return StartOutcome::EndProgram;
}

}  // namespace trevolan::update
