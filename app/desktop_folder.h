#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trevolan::app {

// The user's desktop directory as `xdg-user-dir DESKTOP` gives it: the
// XDG_DESKTOP_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when
// unset), else ~/Desktop. Resolved to its real path; empty when it does not
// exist.
std::filesystem::path desktopDirectory();

// The value of the XDG_DESKTOP_DIR line of a user-dirs.dirs text, with
// "$HOME" put in; nothing when there is no such line of a valid form.
std::optional<std::string> desktopDirFromUserDirs(const std::string& userDirsText, const std::string& home);

}  // namespace trevolan::app
