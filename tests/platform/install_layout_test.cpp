#include "platform/install_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace trevolan::platform {
namespace {

struct LayoutCase {
    const char* name;
    InstallForm form;
    const char* runDirectory;
    UserFolders user;
    const char* files;
    const char* cookies;
    const char* storage;
};

TEST(InstallLayout, PlacesTheFilesAndFoldersOfEachForm) {
    const std::filesystem::path tmp = std::filesystem::temp_directory_path();
    const LayoutCase cases[] = {
        // Portable: beside the program, whatever the user's folders say.
        {"portable", InstallForm::Portable, "/opt/tools",
         {.xdgDataHome = "/x/data", .xdgCacheHome = "/x/cache", .home = "/home/u"},
         "/opt/tools", "/opt/tools/cookie", "/opt/tools/缓存"},
        {"packaged, XDG folders set", InstallForm::Packaged, "/usr/bin",
         {.xdgDataHome = "/x/data", .xdgCacheHome = "/x/cache", .home = "/home/u"},
         "/usr/lib/trevolan", "/x/data/trevolan/cookie", "/x/cache/trevolan/缓存"},
        {"packaged, XDG folders unset", InstallForm::Packaged, "/usr/bin",
         {.xdgDataHome = std::nullopt, .xdgCacheHome = std::nullopt, .home = "/home/u"},
         "/usr/lib/trevolan", "/home/u/.local/share/trevolan/cookie", "/home/u/.cache/trevolan/缓存"},
        // Empty and relative values are ignored, as the base directory rules say.
        {"packaged, XDG folders empty or relative", InstallForm::Packaged, "/usr/bin",
         {.xdgDataHome = "", .xdgCacheHome = "cache", .home = "/home/u"},
         "/usr/lib/trevolan", "/home/u/.local/share/trevolan/cookie", "/home/u/.cache/trevolan/缓存"},
        {"packaged, installed elsewhere", InstallForm::Packaged, "/opt/trevolan/bin",
         {.xdgDataHome = "/x/data", .xdgCacheHome = "/x/cache", .home = "/home/u"},
         "/opt/trevolan/lib/trevolan", "/x/data/trevolan/cookie", "/x/cache/trevolan/缓存"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const InstallLayout layout = installLayout({.form = c.form,
                                                    .runDirectory = c.runDirectory,
                                                    .cookieDirectoryName = "cookie",
                                                    .storageDirectoryName = "缓存",
                                                    .user = c.user});
        EXPECT_EQ(layout.fileDirectory, c.files);
        EXPECT_EQ(layout.cookieDirectory, c.cookies);
        EXPECT_EQ(layout.storageDirectory, c.storage);
    }
    // Without any absolute folder: the temporary folder, never the program's.
    const InstallLayout homeless =
        installLayout({.form = InstallForm::Packaged,
                       .runDirectory = "/usr/bin",
                       .cookieDirectoryName = "cookie",
                       .storageDirectoryName = "缓存",
                       .user = {.xdgDataHome = std::nullopt, .xdgCacheHome = std::nullopt, .home = "relative"}});
    EXPECT_EQ(homeless.cookieDirectory, tmp / "trevolan" / "cookie");
    EXPECT_EQ(homeless.storageDirectory, tmp / "trevolan" / "缓存");
}

}  // namespace
}  // namespace trevolan::platform
