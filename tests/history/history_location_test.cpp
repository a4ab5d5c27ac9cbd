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

// nullptr: unset.
struct ConfigCase {
    const char* xdgConfigHome;
    const char* home;
    const char* file;
};

std::optional<std::string> unlessNull(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

TEST(SettingsFileTest, FollowsTheXdgConfigHome) {
    const ConfigCase cases[] = {
        {"/config", "/home/u", "/config/trevolan/settings.conf"},
        {nullptr, "/home/u", "/home/u/.config/trevolan/settings.conf"},
        {"", "/home/u", "/home/u/.config/trevolan/settings.conf"},
        {"config", "/home/u", "/home/u/.config/trevolan/settings.conf"},
        {"config", "home", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const ConfigCase& c : cases) {
        const auto file = settingsFile({.xdgConfigHome = unlessNull(c.xdgConfigHome), .home = unlessNull(c.home)});
        EXPECT_EQ(file, c.file != nullptr ? std::optional<std::filesystem::path>(c.file) : std::nullopt)
            << (c.xdgConfigHome != nullptr ? c.xdgConfigHome : "(unset)") << " / "
            << (c.home != nullptr ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace trevolan::history
