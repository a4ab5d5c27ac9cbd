/*
 * Works out where the history and the settings file belong, without checking that either exists.
 * The overloads that take a struct depend on their argument alone; those without arguments fill
 * the struct from the process and pass it on. Both places follow one rule: the XDG folder if
 * usable, else a folder under home, else nothing.
 */
#include "history/history_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace trevolan::history {

namespace {

// A relative folder counts as unset, as it would mean a different place for each working
// directory.
bool usable(const std::optional<std::string>& folder) {
    return folder && !folder->empty() && folder->front() == '/';
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> passwordHome() {
    // sysconf gives -1 when the system names no size, hence the fallback.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null. The
    // strings of the entry lie in buffer, so pw_dir is copied before returning.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// HOME, or the user's entry in the password database when it is unset or empty.
std::optional<std::string> processHome() {
    std::optional<std::string> home = environmentValue("HOME");
    // A relative HOME is not replaced here; usable() turns it down later.
    if (!home || home->empty()) {
        home = passwordHome();
    }
    return home;
}

}  // namespace

std::optional<std::filesystem::path> defaultHistoryFile(const LocationEnvironment& environment) {
    std::filesystem::path data;
    if (usable(environment.xdgDataHome)) {
        data = *environment.xdgDataHome;
    } else if (usable(environment.home)) {
        data = std::filesystem::path(*environment.home) / ".local" / "share";
    } else {
        return std::nullopt;
    }
    return data / "trevolan" / "history.sqlite3";
}

std::optional<std::filesystem::path> defaultHistoryFile() {
    return defaultHistoryFile({.xdgDataHome = environmentValue("XDG_DATA_HOME"), .home = processHome()});
}

std::optional<std::filesystem::path> settingsFile(const ConfigEnvironment& environment) {
    std::filesystem::path config;
    if (usable(environment.xdgConfigHome)) {
        config = *environment.xdgConfigHome;
    } else if (usable(environment.home)) {
        config = std::filesystem::path(*environment.home) / ".config";
    } else {
        return std::nullopt;
    }
    return config / "trevolan" / "settings.conf";
}

std::optional<std::filesystem::path> settingsFile() {
    return settingsFile({.xdgConfigHome = environmentValue("XDG_CONFIG_HOME"), .home = processHome()});
}

}  // namespace trevolan::history
