#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace trevolan::update {

// Writes a file that does not exist yet, whole or not at all: the bytes go to
// a temporary file beside it, which is then linked under the name only if the
// name is still free. An existing file is never touched. False when nothing
// was written.
bool writeNewFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

// Whether a directory entry of that name exists, of any kind (a dangling
// symbolic link too).
bool entryExists(const std::filesystem::path& path);

// A temporary file in a directory, removed when this object goes unless it
// has been moved into place.
class TempFile {
public:
    // Creates ".<stem>.XXXXXX" in `directory`; valid() tells whether that worked.
    TempFile(const std::filesystem::path& directory, std::string_view stem);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::filesystem::path& path() const { return m_path; }

    // Writes all bytes; on failure the error number is kept in lastError().
    bool write(std::string_view bytes);
    int lastError() const { return m_error; }

    // Flushes the data to disk, sets the mode and renames the file over
    // `target` in one step (the old file stays whole until then).
    bool moveOver(const std::filesystem::path& target, mode_t mode);

private:
    void closeFd();

    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_moved = false;
};

}  // namespace trevolan::update
