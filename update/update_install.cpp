#include "update/update_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>

#include "platform/file_placement.h"
#include "platform/program_launch.h"
#include "update/minisign.h"
#include "update/program_files.h"
#include "update/release_comment.h"

namespace trevolan::update {
namespace {

// A minisign signature file is four short lines.
constexpr std::size_t kSignatureLimit = 16 * 1024;

UpdateResult failed(UpdateFailure failure, const DownloadResult& download = {}) {
    return {
        .failure = failure, .downloadEnd = download.end, .httpStatus = download.httpStatus, .detail = download.detail};
}

// What a download that did not complete says, for UpdateFailure::Download.
text::Text downloadEndText(const UpdateResult& result, const text::Text& detail) {
    switch (result.downloadEnd) {
    case http::DownloadEnd::TooLarge:
        return "下载失败：文件超过大小上限";
    case http::DownloadEnd::Stalled:
    case http::DownloadEnd::DeadlinePassed:
        return "下载失败：超时";
    case http::DownloadEnd::HttpStatus:
        return "下载失败：服务器返回 HTTP " + std::to_string(result.httpStatus);
    case http::DownloadEnd::Cancelled:
        return "下载已取消";
    case http::DownloadEnd::SinkRefused:
        return "无法写入文件" + detail;
    case http::DownloadEnd::Complete:
    case http::DownloadEnd::Refused:
    case http::DownloadEnd::Network:
    case http::DownloadEnd::Internal:
        break;
    }
    return "下载失败：网络错误" + detail;
}

// The version of the copy in place, from the signature kept beside it; a
// kept file that no longer verifies says nothing.
std::optional<ReleaseVersion> placedVersion(const std::filesystem::path& keptSignature, const MinisignKey& key) {
    std::ifstream in(keptSignature, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    text.resize(kSignatureLimit);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const MinisignVerifier verifier(text, key);
    if (verifier.status() != SignatureCheck::Valid) {
        return std::nullopt;
    }
    const std::optional<ReleaseComment> release = parseReleaseComment(verifier.trustedComment());
    return release ? std::optional(release->version) : std::nullopt;
}

// The mode the placed file gets: the old file's, or that of a program for a
// new one (both files the updater fetches are code).
mode_t placedMode(const std::filesystem::path& target) {
    struct stat status {};
    return ::stat(target.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0755;
}

// What the signature says the release is, against what is asked and what is
// in place; None when it may be placed.
UpdateResult checkRelease(const UpdaterCommand& command, const InstallSetup& setup, const MinisignKey& key,
                          const std::string& trustedComment) {
    const std::optional<ReleaseComment> release = parseReleaseComment(trustedComment);
    if (!release) {
        return failed(UpdateFailure::ReleaseUnnamed);
    }
    if (release->file != command.fileName) {
        return {.failure = UpdateFailure::OtherFile, .detail = release->file};
    }
    const std::optional<ReleaseVersion> built = ReleaseVersion::parse(setup.builtVersion);
    const std::optional<ReleaseVersion> placed =
        placedVersion(keptSignaturePath(setup.directory, command.fileName), key);
    if ((built && release->version < *built) || (placed && release->version < *placed)) {
        return failed(UpdateFailure::OlderVersion);
    }
    return {};
}

// An exclusive flock on the directory, held while this object lives: two
// updaters placing into one directory check and place one after the other.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& directory)
        : m_fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        int error = m_fd < 0 ? errno : 0;
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        m_result = {.error = error, .step = "cannot lock the folder"};
    }
    ~DirectoryLock() {
        if (m_fd >= 0) {
            ::close(m_fd);  // releases the lock
        }
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    const platform::FileResult& result() const { return m_result; }

private:
    int m_fd;
    platform::FileResult m_result;
};

// What is left of the whole update's deadline, at least a millisecond.
std::optional<std::chrono::milliseconds> timeLeft(
    const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    if (!deadline) {
        return std::nullopt;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(1));
}

}  // namespace

std::filesystem::path keptSignaturePath(const std::filesystem::path& directory, const text::Text& fileName) {
    return directory / ("." + fileName + ".minisig");
}

UpdateResult installUpdate(const UpdaterCommand& command, const InstallSetup& setup, DownloadProgress* progress) {
    if (setup.form == platform::InstallForm::Packaged) {
        return failed(UpdateFailure::PackageManaged);
    }
    const std::optional<MinisignKey> key = parseMinisignKey(setup.publicKeyLine);
    if (!key) {
        return failed(UpdateFailure::NoKey);
    }
    // One deadline for both fetches; the same cancel request stops either.
    const std::optional<std::chrono::steady_clock::time_point> deadline =
        setup.bounds.deadline ? std::optional(std::chrono::steady_clock::now() + *setup.bounds.deadline)
                              : std::nullopt;
    const std::atomic<bool>* cancel = progress != nullptr ? &progress->cancelRequested : nullptr;
    // The signature first: without one the file is not worth fetching.
    std::string signature;
    if (const DownloadResult fetched =
            downloadText(command.address + ".minisig", signature,
                         {.maxBytes = kSignatureLimit, .deadline = timeLeft(deadline)}, cancel);
        !fetched.complete()) {
        return failed(
            fetched.end == http::DownloadEnd::Cancelled ? UpdateFailure::Download : UpdateFailure::SignatureMissing,
            fetched);
    }
    MinisignVerifier verifier(signature, *key);
    if (verifier.status() != SignatureCheck::Valid) {
        return failed(UpdateFailure::SignatureInvalid);
    }
    // Checked before the download so that a refused release is not fetched,
    // and again under the directory's lock before it is placed.
    if (UpdateResult refused = checkRelease(command, setup, *key, verifier.trustedComment());
        refused.failure != UpdateFailure::None) {
        return refused;
    }

    platform::TempFile temp(setup.directory, command.fileName);
    if (!temp.created().ok()) {
        return {.failure = UpdateFailure::WriteFailed, .detail = temp.created().reason()};
    }
    platform::FileResult written;
    const DownloadResult fetched = download(
        command.address,
        [&](std::string_view piece) {
            verifier.update(piece);
            written = temp.write(piece);
            return written.ok();
        },
        progress, {.maxBytes = setup.bounds.maxBytes, .deadline = timeLeft(deadline)});
    if (!fetched.complete()) {
        UpdateResult result = failed(UpdateFailure::Download, fetched);
        if (fetched.end == http::DownloadEnd::SinkRefused) {
            result.detail = written.reason();
        }
        return result;
    }
    if (verifier.finish() != SignatureCheck::Valid) {
        UpdateResult result = failed(UpdateFailure::SignatureInvalid);
        result.downloadRemoved = temp.discard();
        return result;
    }
    const std::filesystem::path target = setup.directory / command.fileName;
    platform::FileResult placed = temp.finish(placedMode(target));
    if (!placed.ok()) {
        return {.failure = UpdateFailure::WriteFailed, .detail = placed.reason()};
    }
    // Another updater may have placed a newer release during the download:
    // the check, the rename and the record of the version happen under the
    // directory's lock, one updater after the other.
    {
        const DirectoryLock lock(setup.directory);
        if (!lock.result().ok()) {
            return {.failure = UpdateFailure::WriteFailed, .detail = lock.result().reason()};
        }
        if (UpdateResult refused = checkRelease(command, setup, *key, verifier.trustedComment());
            refused.failure != UpdateFailure::None) {
            return refused;
        }
        placed = temp.moveOver(target);
        if (!placed.ok()) {
            return {.failure = UpdateFailure::WriteFailed, .detail = placed.reason()};
        }
        // The record of the placed version; without it only the build's version
        // holds back an older release, so a failure here does not undo the update.
        static_cast<void>(platform::replaceFile(keptSignaturePath(setup.directory, command.fileName), signature));
    }
    if (command.action == kOpenAction && !platform::startProgram(target, {})) {
        return {.failure = UpdateFailure::StartFailed, .installed = target};
    }
    return {.installed = target};
}

text::Text describeUpdateResult(const UpdateResult& result, const text::Text& fileName) {
    const text::Text untouched = "，" + fileName + " 未改动。";
    const text::Text detail = result.detail.empty() ? text::Text() : "（" + result.detail + "）";
    switch (result.failure) {
    case UpdateFailure::None:
        return "下载完成：" + fileName;
    case UpdateFailure::NoKey:
        return "本程序没有内置签名公钥，无法确认下载的文件" + untouched;
    case UpdateFailure::SignatureMissing:
        return "无法取得签名文件" +
               (result.httpStatus >= 400 ? "（HTTP " + std::to_string(result.httpStatus) + "）" : detail) + untouched;
    case UpdateFailure::Download:
        return downloadEndText(result, detail) + untouched;
    case UpdateFailure::SignatureInvalid:
        return (result.downloadRemoved ? "签名校验失败：下载的文件不是正式发布的版本，已删除"
                                       : "签名校验失败：签名不是正式发布的签名") +
               untouched;
    case UpdateFailure::ReleaseUnnamed:
        return "签名没有注明文件名和版本，无法确认是哪个发布" + untouched;
    case UpdateFailure::OtherFile:
        return "签名属于另一个文件（" + result.detail + "），不是 " + fileName + untouched;
    case UpdateFailure::OlderVersion:
        return "下载的版本比已安装的旧，不予安装" + untouched;
    case UpdateFailure::WriteFailed:
        return "无法写入文件" + detail + untouched;
    case UpdateFailure::StartFailed:
        return fileName + " 已更新，但无法启动。";
    case UpdateFailure::PackageManaged:
        return "本版本由系统的软件包管理器安装，请在终端运行 " + text::Text(kPackageUpdateCommand) + " 更新" + untouched;
    }
    return {};
}

}  // namespace trevolan::update
