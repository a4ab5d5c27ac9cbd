#include "platform/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace trevolan::platform {
namespace {

constexpr std::string_view kCreateInFolder = "cannot create a file in the folder";
constexpr std::string_view kCreate = "cannot create the file";
constexpr std::string_view kWrite = "cannot write the file";
constexpr std::string_view kReplace = "cannot replace the file";
constexpr std::string_view kTaken = "the name is taken";
constexpr std::string_view kRename = "cannot rename the file";
constexpr std::string_view kMakeFolder = "cannot make the folder";

// Writes all bytes to `fd`; the error number of the write that failed, or 0.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The result of a step that failed with `error`, or done when that is 0.
FileResult stepResult(int error, std::string_view step) {
    return error == 0 ? FileResult{} : FileResult{.error = error, .step = step};
}

// ".<stem>.": hidden, and named after the file it will become.
std::string tempFilePrefix(std::string_view stem) {
    std::string prefix = ".";
    prefix.append(stem).push_back('.');
    return prefix;
}

}  // namespace

std::string FileResult::reason() const {
    return std::strerror(error);
}

std::string FileResult::message() const {
    return std::string(step) + ": " + reason();
}

std::size_t removeTempFiles(const std::filesystem::path& directory, std::string_view stem) {
    const std::string prefix = tempFilePrefix(stem);
    std::size_t removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // mkostemp's six characters are letters and digits.
        const bool ours = name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
                          std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                      [](unsigned char c) { return std::isalnum(c) != 0; });
        if (ours && entry.is_regular_file(error) && ::unlink(entry.path().c_str()) == 0) {
            ++removed;
        }
    }
    return removed;
}

TempFile::TempFile(const std::filesystem::path& directory, std::string_view stem) {
    std::string pattern = (directory / (tempFilePrefix(stem) + "XXXXXX")).string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd >= 0) {
        m_path = pattern;
    } else {
        m_created = {.error = errno, .step = kCreateInFolder};
    }
}

TempFile::~TempFile() {
    closeFd();
    if (!m_moved && !m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

void TempFile::closeFd() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileResult TempFile::write(std::string_view bytes) {
    if (m_fd < 0) {
        return {.error = EBADF, .step = kWrite};
    }
    return stepResult(writeAll(m_fd, bytes), kWrite);
}

FileResult TempFile::finish(mode_t mode) {
    if (m_fd < 0) {
        return {.error = EBADF, .step = kWrite};
    }
    // fsync reports delayed write errors (a full disk) that write() did not.
    int error = ::fsync(m_fd) == 0 && ::fchmod(m_fd, mode) == 0 ? 0 : errno;
    if (::close(m_fd) != 0 && error == 0) {
        error = errno;
    }
    m_fd = -1;
    return stepResult(error, kWrite);
}

FileResult TempFile::moveOver(const std::filesystem::path& target) {
    if (m_path.empty() || m_moved) {
        return {.error = ENOENT, .step = kReplace};
    }
    if (::rename(m_path.c_str(), target.c_str()) != 0) {
        return {.error = errno, .step = kReplace};
    }
    m_moved = true;
    return {};
}

bool TempFile::discard() {
    closeFd();
    if (m_path.empty() || m_moved) {
        return false;
    }
    const bool removed = ::unlink(m_path.c_str()) == 0;
    // Removed or not, the destructor leaves the name alone from now on.
    m_path.clear();
    return removed;
}

FileResult writeNewFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
    if (entryExists(file)) {
        return {.error = EEXIST, .step = kTaken};
    }
    TempFile temp(file.parent_path(), file.filename().string());
    if (!temp.created().ok()) {
        return temp.created();
    }
    FileResult written = temp.write(bytes);
    if (written.ok()) {
        written = temp.finish(mode);
    }
    if (!written.ok()) {
        return written;
    }
    // link() fails when the name has been taken meanwhile: nothing is replaced.
    if (::link(temp.path().c_str(), file.c_str()) == 0) {
        return {};
    }
    if (errno == EEXIST) {
        return {.error = EEXIST, .step = kTaken};
    }
    // File systems without hard links (FAT): create the name exclusively and
    // remove it again when the write fails.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return {.error = errno, .step = errno == EEXIST ? kTaken : kCreate};
    }
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::chmod(file.c_str(), mode) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(file.c_str());
    }
    return stepResult(error, kWrite);
}

FileResult replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    TempFile temp(target.has_parent_path() ? target.parent_path() : ".", target.filename().string());
    if (!temp.created().ok()) {
        return temp.created();
    }
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    FileResult result = temp.write(bytes);
    if (result.ok()) {
        result = temp.finish(mode);
    }
    if (result.ok()) {
        result = temp.moveOver(target);
    }
    return result;
}

bool entryExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace trevolan::platform

namespace trevolan::platform {

FileResult renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return {.error = errno, .step = errno == EEXIST ? kTaken : kRename};
    }
    // File systems without RENAME_NOREPLACE: link() refuses a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return {.error = errno, .step = errno == EEXIST ? kTaken : kRename};
    }
    if (::unlink(from.c_str()) != 0) {
        return {.error = errno, .step = kRename};
    }
    return {};
}

FoldersMade makeFolders(const std::filesystem::path& folder, mode_t mode) {
    // The missing folders, from the deepest up; then made from the top down.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path f = folder; !f.empty() && !entryExists(f); f = f.parent_path()) {
        missing.push_back(f);
        if (f == f.parent_path()) {
            break;
        }
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) {
            return {.result = {.error = errno, .step = kMakeFolder}, .failed = *it};
        }
    }
    return {};
}

FileResult makeFileIfMissing(const std::filesystem::path& file, mode_t mode) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return errno == EEXIST ? FileResult{} : FileResult{.error = errno, .step = kCreate};
}

}  // namespace trevolan::platform
