#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/install_form.h"
#include "text/text_types.h"
#include "update/download.h"
#include "update/updater_command.h"

namespace trevolan::update {

enum class UpdateFailure {
    None,
    NoKey,             // no usable public key is built in: nothing can be trusted
    SignatureMissing,  // the ".minisig" beside the download could not be fetched (downloadEnd says how)
    Download,          // the download ended before its end (downloadEnd says how), or was cancelled
    SignatureInvalid,  // the download is not signed by the built-in key
    ReleaseUnnamed,    // the signature's trusted comment names no file and version
    OtherFile,         // the signature is for another file than the one to place
    OlderVersion,      // older than the copy in place or than this build
    WriteFailed,       // the file could not be written or moved into place
    StartFailed,       // in place, but it could not be started
    PackageManaged,    // a packaged build: its files belong to the package manager
};

struct UpdateResult {
    UpdateFailure failure = UpdateFailure::None;
    // How the download ended, for SignatureMissing and Download.
    http::DownloadEnd downloadEnd = http::DownloadEnd::Complete;
    long httpStatus = 0;
    text::Text detail;
    std::filesystem::path installed;
    // For SignatureInvalid: the downloaded file did not match its signature
    // and was deleted (a signature refused before the download leaves none).
    bool downloadRemoved = false;
};

struct InstallSetup {
    std::filesystem::path directory;  // where the file is placed (the program's own)
    std::string_view publicKeyLine;   // the minisign key line releases are checked against
    std::string_view builtVersion;    // no release older than this build is placed
    // Bounds on the update: maxBytes on the file (the signature's limit is
    // its own, small), the deadline on both fetches together. The updater
    // passes the build's size limit and kUpdateDeadline.
    DownloadBounds bounds;
    // Packaged: nothing is fetched or placed, the package manager owns the files.
    platform::InstallForm form = platform::InstallForm::Portable;
};

// The longest a whole update download may take.
inline constexpr std::chrono::minutes kUpdateDeadline{60};

// The updater's work: fetches the signature (address + ".minisig") and checks
// it and the release its trusted comment names (the file to place, a version
// no older than the build's and than the one placed there before), then
// fetches the file into a temporary file in the directory, hashing it as it
// comes, and only when the hash is the signed one renames it over the old
// file (keeping that file's mode) and, for the open action, starts it. The
// version is checked again right before the rename, under an exclusive flock
// on the directory, so that of two updaters at once the older release never
// replaces the newer one. The
// signature is kept beside the placed file, hidden, as the record of its
// version. On any failure the old file is left as it was and the temporary
// file is removed. A packaged build's updater places nothing.
UpdateResult installUpdate(const UpdaterCommand& command, const InstallSetup& setup,
                           DownloadProgress* progress = nullptr);

// The hidden file beside a placed file that keeps the signature it came with.
std::filesystem::path keptSignaturePath(const std::filesystem::path& directory, const text::Text& fileName);

// The outcome in words for the user.
text::Text describeUpdateResult(const UpdateResult& result, const text::Text& fileName);

}  // namespace trevolan::update
