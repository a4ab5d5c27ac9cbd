#include "history/history_location.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevolan::history {
namespace {

struct LocationCase {
    LocationEnvironment environment;
    std::optional<std::filesystem::path> file;
};

TEST(DefaultHistoryFileTest, FollowsTheXdgDataHome) {
    const std::vector<LocationCase> cases = {
        {{.xdgDataHome = "/data", .home = "/home/u"}, "/data/trevolan/history.sqlite3"},
        {{.xdgDataHome = "/data/", .home = std::nullopt}, "/data/trevolan/history.sqlite3"},
        // Unset, empty or relative: the home folder's ~/.local/share.
        {{.xdgDataHome = std::nullopt, .home = "/home/u"}, "/home/u/.local/share/trevolan/history.sqlite3"},
        {{.xdgDataHome = "", .home = "/home/u"}, "/home/u/.local/share/trevolan/history.sqlite3"},
        {{.xdgDataHome = "data", .home = "/home/u"}, "/home/u/.local/share/trevolan/history.sqlite3"},
        // Nowhere to put it.
        {{.xdgDataHome = std::nullopt, .home = std::nullopt}, std::nullopt},
        {{.xdgDataHome = "", .home = ""}, std::nullopt},
        {{.xdgDataHome = "data", .home = "home"}, std::nullopt},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(defaultHistoryFile(c.environment), c.file)
            << c.environment.xdgDataHome.value_or("(unset)") << " / " << c.environment.home.value_or("(unset)");
    }
}

TEST(SettingsFileTest, FollowsTheXdgConfigHome) {
    struct Case {
        ConfigEnvironment environment;
        std::optional<std::filesystem::path> file;
    };
    const std::vector<Case> cases = {
        {{.xdgConfigHome = "/config", .home = "/home/u"}, "/config/trevolan/settings.conf"},
        {{.xdgConfigHome = std::nullopt, .home = "/home/u"}, "/home/u/.config/trevolan/settings.conf"},
        {{.xdgConfigHome = "", .home = "/home/u"}, "/home/u/.config/trevolan/settings.conf"},
        {{.xdgConfigHome = "config", .home = "/home/u"}, "/home/u/.config/trevolan/settings.conf"},
        {{.xdgConfigHome = "config", .home = "home"}, std::nullopt},
        {{.xdgConfigHome = std::nullopt, .home = std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settingsFile(c.environment), c.file)
            << c.environment.xdgConfigHome.value_or("(unset)") << " / " << c.environment.home.value_or("(unset)");
    }
}

}  // namespace
}  // namespace trevolan::history
