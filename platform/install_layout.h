#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/install_form.h"

namespace trevolan::platform {

// The folder that holds the packaged program's updater and browser
// component, relative to the folder of the program (/usr/bin).
inline constexpr std::string_view kPackagedFilesFolder = "../lib/trevolan";

// The folders of the user's own that the packaged form keeps its browsers' in.
struct UserFolders {
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> xdgCacheHome;
    std::optional<std::string> home;
};

// This process's: XDG_DATA_HOME, XDG_CACHE_HOME and HOME, or the user's entry
// in the password database when HOME is unset or empty.
UserFolders currentUserFolders();

// Where a program of one form finds its files and keeps its browsers' folders.
struct InstallLayout {
    std::filesystem::path fileDirectory;  // the updater and the browser component
    std::filesystem::path cookieDirectory;
    std::filesystem::path storageDirectory;
};

struct LayoutQuery {
    InstallForm form = InstallForm::Portable;
    std::filesystem::path runDirectory;  // the folder of the program's file
    std::string_view cookieDirectoryName;
    std::string_view storageDirectoryName;
    UserFolders user;  // read by the packaged form only
};

// Portable: everything in the run directory. Packaged: the files in
// kPackagedFilesFolder from it, the cookies in $XDG_DATA_HOME/trevolan/ and
// the page storage in $XDG_CACHE_HOME/trevolan/ (~/.local/share and ~/.cache
// when those are unset, empty or not absolute, as the XDG base directory
// rules say; the system's temporary folder without an absolute home either).
InstallLayout installLayout(const LayoutQuery& query);

}  // namespace trevolan::platform
