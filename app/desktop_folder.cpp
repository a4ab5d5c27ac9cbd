#include "app/desktop_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

namespace trevolan::app {
namespace {

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A double-quoted shell word, with backslash escapes taken out.
std::optional<std::string> unquote(std::string_view word) {
    if (word.size() < 2 || word.front() != '"' || word.back() != '"') {
        return std::nullopt;
    }
    word = word.substr(1, word.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '\\' && i + 1 < word.size()) {
            ++i;
        }
        value.push_back(word[i]);
    }
    return value;
}

}  // namespace

std::optional<std::string> desktopDirFromUserDirs(const std::string& userDirsText, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    std::optional<std::string> found;
    std::istringstream lines(userDirsText);
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        if (!rest.starts_with(kKey)) {
            continue;
        }
        rest.remove_prefix(kKey.size());
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) {
            rest.remove_suffix(1);
        }
        const std::optional<std::string> value = unquote(rest);
        if (!value) {
            continue;
        }
        // The file holds "$HOME/..." or an absolute path; the last line wins,
        // as when the shell reads the file.
        if (value->starts_with("$HOME")) {
            found = home + value->substr(5);
        } else if (value->starts_with("/")) {
            found = *value;
        }
    }
    return found;
}

std::filesystem::path desktopDirectory() {
    const std::string home = environmentValue("HOME");
    std::string configHome = environmentValue("XDG_CONFIG_HOME");
    if (configHome.empty()) {
        configHome = home + "/.config";
    }
    std::ifstream in(configHome + "/user-dirs.dirs", std::ios::binary);
    const std::string userDirs{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::optional<std::string> desktop = desktopDirFromUserDirs(userDirs, home);
    if (!desktop) {
        if (home.empty()) {
            return {};
        }
        desktop = home + "/Desktop";
    }
    // The run directory is a real path (/proc/self/exe); the desktop is made
    // one too, so that a link in $HOME does not hide the match.
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(*desktop, error);
    if (error || !std::filesystem::is_directory(real, error)) {
        return {};
    }
    return real;
}

}  // namespace trevolan::app
