#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trevolan::history {

// What the default location depends on.
struct LocationEnvironment {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
};

// $XDG_DATA_HOME/trevolan/history.sqlite3, or ~/.local/share/trevolan/history.sqlite3
// when XDG_DATA_HOME is unset, empty or not absolute (as the XDG base directory
// rules say); nothing without an absolute home folder either.
std::optional<std::filesystem::path> defaultHistoryFile(const LocationEnvironment& environment);

// The same for this process: XDG_DATA_HOME and HOME, or the user's entry in the
// password database when HOME is unset or empty.
std::optional<std::filesystem::path> defaultHistoryFile();

// What the settings file's place depends on.
struct ConfigEnvironment {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
};

// The settings file that the window and trevolan-cli both read:
// $XDG_CONFIG_HOME/trevolan/settings.conf, or ~/.config/trevolan/settings.conf
// when XDG_CONFIG_HOME is unset, empty or not absolute; nothing without an
// absolute home folder either.
std::optional<std::filesystem::path> settingsFile(const ConfigEnvironment& environment);
// The same for this process.
std::optional<std::filesystem::path> settingsFile();

}  // namespace trevolan::history
