#include "platform/install_layout.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace trevolan::platform {
namespace {

bool absolute(const std::optional<std::string>& folder) {
    return folder && !folder->empty() && folder->front() == '/';
}

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> passwordHome() {
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

std::filesystem::path baseFolder(const std::optional<std::string>& xdg, const std::optional<std::string>& home,
                                 std::string_view underHome) {
    if (absolute(xdg)) {
        return *xdg;
    }
    if (absolute(home)) {
        return std::filesystem::path(*home) / underHome;
    }
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporary;
}

}  // namespace

UserFolders currentUserFolders() {
    std::optional<std::string> home = environmentValue("HOME");
    if (!home || home->empty()) {
        home = passwordHome();
    }
    return {.xdgDataHome = environmentValue("XDG_DATA_HOME"),
            .xdgCacheHome = environmentValue("XDG_CACHE_HOME"),
            .home = home};
}

InstallLayout installLayout(const LayoutQuery& query) {
    if (query.form == InstallForm::Portable) {
        return {.fileDirectory = query.runDirectory,
                .cookieDirectory = query.runDirectory / query.cookieDirectoryName,
                .storageDirectory = query.runDirectory / query.storageDirectoryName};
    }
    const std::filesystem::path data = baseFolder(query.user.xdgDataHome, query.user.home, ".local/share");
    const std::filesystem::path cache = baseFolder(query.user.xdgCacheHome, query.user.home, ".cache");
    return {.fileDirectory = (query.runDirectory / kPackagedFilesFolder).lexically_normal(),
            .cookieDirectory = data / "trevolan" / query.cookieDirectoryName,
            .storageDirectory = cache / "trevolan" / query.storageDirectoryName};
}

}  // namespace trevolan::platform
