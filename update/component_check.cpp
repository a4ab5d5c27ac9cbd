#include "update/component_check.h"

#include "platform/file_placement.h"
#include "update/updater_command.h"
#include "update/updater_launch.h"

namespace trevolan::update {

StartOutcome checkRequiredComponent(const ComponentCheck& check) {
    // Any entry of that name counts, a directory or an empty file too.
    if (platform::entryExists(check.runDirectory / check.files.component)) {
        return StartOutcome::Continue;
    }
    if (check.form == platform::InstallForm::Packaged) {
        check.boxes.show({.text = text::Text(kPackagedComponentMissingText), .caption = text::Text(kDefaultCaption)});
        return StartOutcome::EndProgram;
    }
    const text::Text command = buildUpdaterCommand(check.componentDownloadUrl, check.files.component, {});
    check.boxes.show({.text = text::Text(kComponentMissingText), .caption = text::Text(kDefaultCaption)});
    launchUpdater(check.runDirectory / check.files.updater, command);
    return StartOutcome::EndProgram;
}

}  // namespace trevolan::update
