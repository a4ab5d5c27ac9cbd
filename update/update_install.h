#pragma once

#include <filesystem>
#include <string_view>

#include "text/text_types.h"
#include "update/download.h"
#include "update/updater_command.h"

namespace trevolan::update {

enum class UpdateFailure {
    None,
    NoKey,              // no usable public key is built in: nothing can be trusted
    SignatureMissing,   // the ".minisig" beside the download could not be fetched
    Network,            // the download failed on the way (no connection, cut off)
    HttpStatus,         // the server refused the download
    Cancelled,
    SignatureInvalid,   // the download is not signed by the built-in key
    WriteFailed,        // the file could not be written or moved into place
    StartFailed,        // in place, but it could not be started
};

struct UpdateResult {
    UpdateFailure failure = UpdateFailure::None;
    long httpStatus = 0;
    text::Text detail;
    std::filesystem::path installed;
};

// The updater's work: fetches the signature (address + ".minisig") and the
// file into a temporary file in `directory`, checks the signature against
// the minisign key line, and only then renames the file over the old one and,
// for the open action, starts it. On any failure the old file is left as it
// was and the temporary file is removed.
UpdateResult installUpdate(const UpdaterCommand& command, const std::filesystem::path& directory,
                           std::string_view publicKeyLine, DownloadProgress* progress = nullptr);

// The outcome in words for the user.
text::Text describeUpdateResult(const UpdateResult& result, const text::Text& fileName);

}  // namespace trevolan::update
