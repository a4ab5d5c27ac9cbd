#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace trevolan::platform {

// What a file operation came to: done, or the step that failed with the
// system's error number.
struct FileResult {
    int error = 0;               // errno of the step that failed; 0 when done
    std::string_view step = {};  // what could not be done, e.g. "cannot write the file"

    bool ok() const { return error == 0; }
    // The system's text for the error ("No space left on device").
    std::string reason() const;
    // "<step>: <reason>", for a message to the user.
    std::string message() const;
};

// Writes a file that does not exist yet, whole or not at all: the bytes go to
// a temporary file beside it, which is then linked under the name only if the
// name is still free. An existing file is never touched; a name that is taken
// fails with EEXIST.
FileResult writeNewFile(const std::filesystem::path& file, std::string_view bytes, mode_t mode);

// Writes the bytes to a temporary file in the target's directory and renames
// it over the target once it is complete, so that a failure leaves an
// existing file as it was. An existing file keeps its permissions; a new one
// gets the usual ones (umask).
FileResult replaceFile(const std::filesystem::path& target, std::string_view bytes);

// Whether a directory entry of that name exists, of any kind (a dangling
// symbolic link too).
bool entryExists(const std::filesystem::path& path);

// Renames `from` to `to` unless an entry named `to` exists, of any kind: the
// name is never replaced, and a taken one fails with EEXIST. On file systems
// without an atomic no-replace rename, a hard link and an unlink do it.
FileResult renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// What making a chain of folders came to, and the folder that could not be made.
struct FoldersMade {
    FileResult result;
    std::filesystem::path failed;  // empty when done
};

// Makes a folder and every missing folder above it, each with `mode` (less
// the umask); folders that exist are left as they are.
FoldersMade makeFolders(const std::filesystem::path& folder, mode_t mode);

// Makes an empty file with `mode` (less the umask) unless an entry of that
// name exists, which is left as it is; done either way.
FileResult makeFileIfMissing(const std::filesystem::path& file, mode_t mode);

// Removes the temporary files TempFile(directory, stem) leaves when its
// process is killed before it can clean up; the number removed.
std::size_t removeTempFiles(const std::filesystem::path& directory, std::string_view stem);

// A temporary file in a directory, removed when this object goes unless it
// has been moved into place.
class TempFile {
public:
    // Creates ".<stem>.XXXXXX" in `directory`; created() tells whether that worked.
    TempFile(const std::filesystem::path& directory, std::string_view stem);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const FileResult& created() const { return m_created; }
    const std::filesystem::path& path() const { return m_path; }

    // Writes all bytes.
    FileResult write(std::string_view bytes);

    // Flushes the data to disk, sets the mode and closes the file. A full
    // disk that write() did not report shows here.
    FileResult finish(mode_t mode);

    // Renames the finished file over `target` in one step (the old file
    // stays whole until then).
    FileResult moveOver(const std::filesystem::path& target);

    // Closes and removes the file now rather than when this object goes;
    // true when it is gone.
    bool discard();

private:
    void closeFd();

    std::filesystem::path m_path;
    int m_fd = -1;
    FileResult m_created;
    bool m_moved = false;
};

}  // namespace trevolan::platform
