/*
 * Takes the program from launch to the point where the main window may open, or ends it early. The
 * steps run in a fixed order and pass on one folder, the file directory, where the updater is
 * written and both update checks then look. Two outcomes stop the sequence at once: a run from the
 * desktop itself and a component check that says to end. Otherwise the version check has the last
 * word.
 */
#include "app/start_sequence.h"

#include "app/desktop_shortcut.h"
#include "platform/file_placement.h"
#include "update/component_check.h"
#include "update/version_check.h"

namespace trevolan::app {

bool isDesktopRunDirectory(const StartPlace& place) {
    // Without this, an empty desktop and an empty run directory would both become "/" and match.
    if (place.desktopDirectory.empty()) {
        return false;
    }
    // Only the spelling is compared, without a look at the disk: with the desktop at
    // /home/u/Desktop, a program in /home/u/Desktop/tool passes.
    return place.desktopDirectory.string() + "/" == place.runDirectory.string() + "/";
}

update::StartOutcome runStartSequence(const StartPlace& place, const StartSettings& settings,
                                      std::string_view updaterImage, update::MessageBoxes& boxes) {
    if (isDesktopRunDirectory(place)) {
        boxes.show({.text = text::Text(kDesktopRefusalText),
                    .caption = text::Text(update::kDefaultCaption),
                    .icon = update::MessageIcon::Exclamation});
        // Returns before the first write, so a refused start leaves no shortcut or updater behind.
        return update::StartOutcome::EndProgram;
    }
    // An empty path joined with the file name would be relative, putting the shortcut in the
    // working directory.
    if (!place.desktopDirectory.empty()) {
        static_cast<void>(makeDesktopShortcut(place.desktopDirectory / settings.shortcutFileName, place.programFile));
    }
    const std::filesystem::path fileDirectory = place.fileDirectory.value_or(place.runDirectory);
    if (settings.form == platform::InstallForm::Portable) {
        // An existing updater is never compared or replaced.
        static_cast<void>(platform::writeNewFile(fileDirectory / settings.files.updater, updaterImage, 0755));
    }

    // Comes after the updater is written, since in the portable form a missing component can start
    // it.
    if (update::checkRequiredComponent({.runDirectory = fileDirectory,
                                        .componentDownloadUrl = settings.componentDownloadUrl,
                                        .files = settings.files,
                                        .boxes = boxes,
                                        .form = settings.form}) == update::StartOutcome::EndProgram) {
        return update::StartOutcome::EndProgram;
    }
    return update::checkVersionAndNotice({.noticeServerHost = settings.noticeServerHost,
                                          .programVersion = settings.programVersion,
                                          .runDirectory = fileDirectory,
                                          .files = settings.files,
                                          .boxes = boxes,
                                          .budget = std::nullopt,
                                          .form = settings.form});
}

}  // namespace trevolan::app
