#include "update/update_install.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/http/loopback_server.h"
#include "tests/support/scoped_umask.h"
#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"
#include "update/program_files.h"

namespace trevolan::update {
namespace {

using http::test::httpResponse;
using http::test::RawServer;
using http::test::requestLineOf;
using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

const std::string kOld = "old component";
const std::string kNew = std::string(
                             "\x7f"
                             "ELF new component\0",
                             19) +
                         std::string(200000, 'z');

std::string ok(const std::string& body) {
    return httpResponse("200 OK", {}, body);
}

// A download server on loopback whose answers the tests set path by path;
// other paths get 404.
class UpdateInstallTest : public test::TwoKeysTest {
protected:
    UpdateInstallTest()
        : m_server([this](RawServer&, int socket, const std::string& request) {
              const std::string line = requestLineOf(request);
              const std::string path = line.substr(4, line.rfind(' ') - 4);
              std::lock_guard lock(m_mutex);
              const auto found = m_answers.find(path);
              RawServer::sendAll(
                  socket, found != m_answers.end() ? found->second : httpResponse("404 Not Found", {}, "missing"));
          }) {
        std::filesystem::create_directory(m_runDir);
        writeFile(m_runDir / "node.so", kOld);
    }

    void answer(const std::string& path, const std::string& response) {
        std::lock_guard lock(m_mutex);
        m_answers[path] = response;
    }
    // The signature of `bytes` made by `keys`, for the release its comment names.
    std::string signatureOf(const std::string& bytes, const test::MinisignKeys& keys,
                            const std::string& release = "file:node.so version:1.0") {
        const auto file = m_scratch / "to-sign";
        writeFile(file, bytes);
        return keys.sign(file, /*legacy=*/false, release);
    }
    void publish(const std::string& bytes, const std::string& signature) {
        answer("/c/node.so", ok(bytes));
        answer("/c/node.so.minisig", ok(signature));
    }
    UpdateResult install(const std::string& action = "", const std::string& name = "node.so",
                         DownloadProgress* progress = nullptr) {
        return installUpdate({.address = m_server.url("/c/" + name), .fileName = name, .action = action},
                             {.directory = m_runDir, .publicKeyLine = signer->publicKeyLine(), .builtVersion = "1.0"},
                             progress);
    }
    std::vector<std::string> runDirEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_runDir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectUntouched(const UpdateResult& result) {
        EXPECT_EQ(readFile(m_runDir / "node.so"), kOld);
        EXPECT_EQ(runDirEntries(), std::vector<std::string>{"node.so"}) << "no temporary file is left";
        EXPECT_FALSE(describeUpdateResult(result, "node.so").empty());
    }

    TempDir m_scratch;
    std::filesystem::path m_runDir = m_scratch / "run";
    std::mutex m_mutex;
    std::map<std::string, std::string> m_answers;
    RawServer m_server;
};

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(UpdateInstallTest, PutsASignedFileInPlaceWithTheOldFilesMode) {
    const trevolan::test::ScopedUmask everything(0);  // a mode left to the umask would show
    for (const mode_t mode : {mode_t{0755}, mode_t{0700}, mode_t{0644}}) {
        writeFile(m_runDir / "node.so", kOld);
        ::chmod((m_runDir / "node.so").c_str(), mode);
        const std::string signature = signatureOf(kNew, *signer);
        publish(kNew, signature);
        const UpdateResult result = install();
        EXPECT_EQ(result.failure, UpdateFailure::None) << describeUpdateResult(result, "node.so");
        EXPECT_EQ(result.installed, m_runDir / "node.so");
        EXPECT_EQ(readFile(m_runDir / "node.so"), kNew);
        EXPECT_EQ(modeOf(m_runDir / "node.so"), mode);
        // The signature stays beside it, hidden, as the record of its version.
        EXPECT_EQ(readFile(keptSignaturePath(m_runDir, "node.so")), signature);
        EXPECT_EQ(runDirEntries(), (std::vector<std::string>{".node.so.minisig", "node.so"}));
    }
}

TEST_F(UpdateInstallTest, ANewFileIsAProgram) {
    const trevolan::test::ScopedUmask everything(0);  // a mode left to the umask would show
    std::filesystem::remove(m_runDir / "node.so");
    publish(kNew, signatureOf(kNew, *signer));
    EXPECT_EQ(install().failure, UpdateFailure::None);
    EXPECT_EQ(modeOf(m_runDir / "node.so"), 0755u);
}

// The release a signature names, against the file asked for, the build's
// version (1.0) and the version placed before; minisign takes every one of
// these signatures, so only the comment can tell.
struct ReleaseCase {
    const char* name;
    const char* placedBefore;  // the comment of the release installed first, or null
    const char* release;
    UpdateFailure failure;
};

class UpdateInstallRelease : public UpdateInstallTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(UpdateInstallRelease, PlacesOnlyTheReleaseItWasAskedFor) {
    const ReleaseCase& c = GetParam();
    std::string placed = kOld;
    if (c.placedBefore != nullptr) {
        placed = kNew + "before";
        publish(placed, signatureOf(placed, *signer, c.placedBefore));
        ASSERT_EQ(install().failure, UpdateFailure::None);
    }
    const std::string signature = signatureOf(kNew, *signer, c.release);
    const auto file = m_scratch / "offered";
    writeFile(file, kNew);
    EXPECT_TRUE(signer->minisignAccepts(file, signature));
    publish(kNew, signature);
    const UpdateResult result = install();
    EXPECT_EQ(result.failure, c.failure) << describeUpdateResult(result, "node.so");
    EXPECT_FALSE(describeUpdateResult(result, "node.so").empty());
    EXPECT_EQ(readFile(m_runDir / "node.so"), c.failure == UpdateFailure::None ? kNew : placed);
}

INSTANTIATE_TEST_SUITE_P(
    Releases, UpdateInstallRelease,
    ::testing::Values(
        ReleaseCase{"SameVersion", nullptr, "file:node.so version:1.0", UpdateFailure::None},
        ReleaseCase{"Newer", nullptr, "file:node.so version:1.10", UpdateFailure::None},
        ReleaseCase{"OtherFieldsIgnored", nullptr, "timestamp:1700000000\tfile:node.so\tversion:2.0\thashed",
                    UpdateFailure::None},
        ReleaseCase{"OtherFile", nullptr, "file:Trevolan version:2.0", UpdateFailure::OtherFile},
        ReleaseCase{"OlderThanTheBuild", nullptr, "file:node.so version:0.9.9", UpdateFailure::OlderVersion},
        ReleaseCase{"OlderThanPlaced", "file:node.so version:1.10", "file:node.so version:1.9",
                    UpdateFailure::OlderVersion},
        ReleaseCase{"NewerThanPlaced", "file:node.so version:1.2", "file:node.so version:1.2.1", UpdateFailure::None},
        ReleaseCase{"NoRelease", nullptr, "release", UpdateFailure::ReleaseUnnamed},
        ReleaseCase{"NoVersion", nullptr, "file:node.so", UpdateFailure::ReleaseUnnamed},
        ReleaseCase{"BadVersion", nullptr, "file:node.so version:1.x", UpdateFailure::ReleaseUnnamed},
        ReleaseCase{"TwoFiles", nullptr, "file:node.so file:Trevolan version:2.0", UpdateFailure::ReleaseUnnamed}),
    [](const ::testing::TestParamInfo<ReleaseCase>& param) { return std::string(param.param.name); });

TEST_F(UpdateInstallTest, ReportsTheBytesItReceived) {
    publish(kNew, signatureOf(kNew, *signer));
    DownloadProgress progress;
    EXPECT_EQ(install("", "node.so", &progress).failure, UpdateFailure::None);
    EXPECT_EQ(progress.received, kNew.size());
    EXPECT_EQ(progress.total, kNew.size());
}

// What the server does wrong.
enum class Fault {
    SignedByAnotherKey,
    SignatureOfOtherBytes,
    PlainForm,
    GarbageSignature,
    NoSignature,
    FileNotFound,
    CutOff
};

struct FailureCase {
    const char* name;
    Fault fault;
    UpdateFailure failure;
    http::DownloadEnd downloadEnd = http::DownloadEnd::Complete;
    bool downloadRemoved = false;  // the file was downloaded, then deleted
};

class UpdateInstallFailure : public UpdateInstallTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void serveWith(Fault fault) {
        switch (fault) {
        case Fault::SignedByAnotherKey:
            publish(kNew, signatureOf(kNew, *stranger));
            break;
        case Fault::SignatureOfOtherBytes:
            publish(kNew, signatureOf(kNew + "x", *signer));
            break;
        case Fault::PlainForm: {
            const auto file = m_scratch / "to-sign";
            writeFile(file, kNew);
            publish(kNew, signer->sign(file, /*legacy=*/true, "file:node.so version:1.0"));
            break;
        }
        case Fault::GarbageSignature:
            publish(kNew, "<html>hello</html>");
            break;
        case Fault::NoSignature:
            answer("/c/node.so", ok(kNew));
            break;
        case Fault::FileNotFound:
            answer("/c/node.so.minisig", ok(signatureOf(kNew, *signer)));
            break;
        case Fault::CutOff:
            answer("/c/node.so.minisig", ok(signatureOf(kNew, *signer)));
            answer("/c/node.so", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kNew.size()) + "\r\n\r\n" +
                                     kNew.substr(0, 1000));
            break;
        }
    }
};

TEST_P(UpdateInstallFailure, LeavesTheOldFileAndSaysWhy) {
    serveWith(GetParam().fault);
    const UpdateResult result = install();
    EXPECT_EQ(result.failure, GetParam().failure) << describeUpdateResult(result, "node.so");
    EXPECT_EQ(result.downloadEnd, GetParam().downloadEnd) << describeUpdateResult(result, "node.so");
    // The box says a file was deleted only when one was downloaded and deleted.
    EXPECT_EQ(result.downloadRemoved, GetParam().downloadRemoved);
    EXPECT_EQ(describeUpdateResult(result, "node.so").find("已删除") != std::string::npos,
              GetParam().downloadRemoved)
        << describeUpdateResult(result, "node.so");
    const std::vector<std::string> requests = m_server.requests();
    EXPECT_EQ(std::any_of(requests.begin(), requests.end(),
                          [](const std::string& r) { return requestLineOf(r) == "GET /c/node.so HTTP/1.1"; }),
              GetParam().downloadRemoved || GetParam().failure == UpdateFailure::Download)
        << "the file is fetched only after its signature passed";
    expectUntouched(result);
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, UpdateInstallFailure,
    ::testing::Values(
        FailureCase{"SignedByAnotherKey", Fault::SignedByAnotherKey, UpdateFailure::SignatureInvalid},
        FailureCase{"SignatureOfOtherBytes", Fault::SignatureOfOtherBytes, UpdateFailure::SignatureInvalid,
                    http::DownloadEnd::Complete, /*downloadRemoved=*/true},
        FailureCase{"PlainForm", Fault::PlainForm, UpdateFailure::SignatureInvalid},
        FailureCase{"GarbageSignature", Fault::GarbageSignature, UpdateFailure::SignatureInvalid},
        FailureCase{"NoSignature", Fault::NoSignature, UpdateFailure::SignatureMissing, http::DownloadEnd::HttpStatus},
        FailureCase{"FileNotFound", Fault::FileNotFound, UpdateFailure::Download, http::DownloadEnd::HttpStatus},
        FailureCase{"CutOff", Fault::CutOff, UpdateFailure::Download, http::DownloadEnd::Network}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

TEST_F(UpdateInstallTest, WithoutAKeyNothingIsFetched) {
    publish(kNew, signatureOf(kNew, *signer));
    const UpdateResult result =
        installUpdate({.address = m_server.url("/c/node.so"), .fileName = "node.so", .action = ""},
                      {.directory = m_runDir, .publicKeyLine = "", .builtVersion = "1.0"});
    EXPECT_EQ(result.failure, UpdateFailure::NoKey);
    EXPECT_TRUE(m_server.requests().empty());
    expectUntouched(result);
}

// The packaged form's files belong to the package manager: even a signed,
// newer release is neither fetched nor placed, and the text names apt.
TEST_F(UpdateInstallTest, APackagedBuildPlacesNothing) {
    publish(kNew, signatureOf(kNew, *signer, "file:node.so version:9.0"));
    const UpdateResult result =
        installUpdate({.address = m_server.url("/c/node.so"), .fileName = "node.so", .action = "打开"},
                      {.directory = m_runDir,
                       .publicKeyLine = signer->publicKeyLine(),
                       .builtVersion = "1.0",
                       .form = platform::InstallForm::Packaged});
    EXPECT_EQ(result.failure, UpdateFailure::PackageManaged);
    EXPECT_TRUE(m_server.requests().empty());
    expectUntouched(result);
    EXPECT_NE(describeUpdateResult(result, "node.so").find(kPackageUpdateCommand), std::string::npos);
}

TEST_F(UpdateInstallTest, ACancelledDownloadLeavesNothing) {
    publish(kNew, signatureOf(kNew, *signer));
    DownloadProgress progress;
    progress.cancelRequested = true;
    const UpdateResult result = install("", "node.so", &progress);
    EXPECT_EQ(result.failure, UpdateFailure::Download);
    EXPECT_EQ(result.downloadEnd, http::DownloadEnd::Cancelled);
    expectUntouched(result);
}

TEST_F(UpdateInstallTest, AFullDiskLeavesNothing) {
    publish(kNew, signatureOf(kNew, *signer));
    // A file size limit makes writes fail as a full disk does (EFBIG
    // instead of ENOSPC), without a disk of its own.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const UpdateResult result = install();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(result.failure, UpdateFailure::Download);
    EXPECT_EQ(result.downloadEnd, http::DownloadEnd::SinkRefused);
    EXPECT_FALSE(result.detail.empty());
    expectUntouched(result);
}

// A server that will not stop: an endless body, a body that trickles too
// slowly to be a stall, or a signature that never comes. The download ends
// within its bounds and leaves nothing; a file size limit makes a regression
// fail on its write instead of filling the disk.
enum class Unending { Body, Trickle, SignatureNeverComes, SignatureTrickles };

struct BoundCase {
    const char* name;
    Unending server;
    UpdateFailure failure;
    http::DownloadEnd downloadEnd;
};

class UpdateInstallBounds : public UpdateInstallTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(UpdateInstallBounds, EndsWithinItsBoundsAndLeavesNothing) {
    const Unending kind = GetParam().server;
    const std::string signature = signatureOf(kNew, *signer);
    RawServer server([&](RawServer& self, int socket, const std::string& request) {
        const bool signatureAsked = requestLineOf(request).find(".minisig") != std::string::npos;
        if (signatureAsked && kind == Unending::SignatureTrickles) {
            // A byte every 10 ms: never a stall, and far below its size limit
            // when the deadline passes.
            RawServer::trickle("HTTP/1.1 200 OK\r\n\r\n", "s", std::chrono::milliseconds(10))(self, socket, request);
        } else if (signatureAsked && kind != Unending::SignatureNeverComes) {
            RawServer::sendAll(socket, ok(signature));
        } else if (kind == Unending::Body) {
            RawServer::trickle("HTTP/1.1 200 OK\r\n\r\n", std::string(64 * 1024, 'z'), std::chrono::milliseconds(0))(
                self, socket, request);
        } else if (kind == Unending::Trickle) {
            // Two bytes every half second: never under a byte a second.
            RawServer::trickle("HTTP/1.1 200 OK\r\n\r\n", "zz", std::chrono::milliseconds(500))(self, socket, request);
        } else {
            while (self.goesOn(std::chrono::steady_clock::now() - std::chrono::seconds(25))) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    DownloadProgress progress;
    std::thread canceller;
    if (kind == Unending::SignatureNeverComes) {
        canceller = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            progress.cancelRequested = true;
        });
    }
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit guard = old;
    guard.rlim_cur = 8 * 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &guard);
    const auto started = std::chrono::steady_clock::now();
    const UpdateResult result =
        installUpdate({.address = server.url("/c/node.so"), .fileName = "node.so", .action = ""},
                      {.directory = m_runDir,
                       .publicKeyLine = signer->publicKeyLine(),
                       .builtVersion = "1.0",
                       .bounds = {.maxBytes = 1024 * 1024, .deadline = std::chrono::milliseconds(1500)}},
                      &progress);
    const auto took = std::chrono::steady_clock::now() - started;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    if (canceller.joinable()) {
        canceller.join();
    }
    EXPECT_EQ(result.failure, GetParam().failure) << describeUpdateResult(result, "node.so");
    EXPECT_EQ(result.downloadEnd, GetParam().downloadEnd) << describeUpdateResult(result, "node.so");
    EXPECT_LT(took, std::chrono::seconds(15));
    expectUntouched(result);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UpdateInstallBounds,
    ::testing::Values(
        BoundCase{"EndlessBody", Unending::Body, UpdateFailure::Download, http::DownloadEnd::TooLarge},
        BoundCase{"SlowTrickle", Unending::Trickle, UpdateFailure::Download, http::DownloadEnd::DeadlinePassed},
        BoundCase{"SignatureNeverComes", Unending::SignatureNeverComes, UpdateFailure::Download,
                  http::DownloadEnd::Cancelled},
        BoundCase{"SignatureTrickles", Unending::SignatureTrickles, UpdateFailure::SignatureMissing,
                  http::DownloadEnd::DeadlinePassed}),
    [](const ::testing::TestParamInfo<BoundCase>& param) { return std::string(param.param.name); });

// Two updaters in one directory at once: the older release passed its first
// check before the newer one was placed, and its download ends only after
// that; the check again before its rename refuses it, so the newer release
// stays with the record of its version.
TEST_F(UpdateInstallTest, TheSlowerOlderOfTwoUpdatersDoesNotRollBack) {
    const std::string older = kNew + "1.5";
    const std::string olderSignature = signatureOf(older, *signer, "file:node.so version:1.5");
    std::promise<void> fileAsked;
    std::promise<void> placeNow;
    std::shared_future<void> mayAnswer = placeNow.get_future().share();
    RawServer slow([&](RawServer&, int socket, const std::string& request) {
        if (requestLineOf(request).find(".minisig") != std::string::npos) {
            RawServer::sendAll(socket, ok(olderSignature));
            return;
        }
        fileAsked.set_value();
        mayAnswer.wait();
        RawServer::sendAll(socket, ok(older));
    });
    std::future<UpdateResult> olderResult = std::async(std::launch::async, [&] {
        return installUpdate({.address = slow.url("/c/node.so"), .fileName = "node.so", .action = ""},
                             {.directory = m_runDir, .publicKeyLine = signer->publicKeyLine(), .builtVersion = "1.0"});
    });
    fileAsked.get_future().wait();

    const std::string newerSignature = signatureOf(kNew, *signer, "file:node.so version:2.0");
    publish(kNew, newerSignature);
    const UpdateResult newer = install();
    placeNow.set_value();
    const UpdateResult result = olderResult.get();

    EXPECT_EQ(newer.failure, UpdateFailure::None) << describeUpdateResult(newer, "node.so");
    EXPECT_EQ(result.failure, UpdateFailure::OlderVersion) << describeUpdateResult(result, "node.so");
    EXPECT_EQ(readFile(m_runDir / "node.so"), kNew);
    EXPECT_EQ(readFile(keptSignaturePath(m_runDir, "node.so")), newerSignature);
    EXPECT_EQ(runDirEntries(), (std::vector<std::string>{".node.so.minisig", "node.so"})) << "no temporary file is left";
}

TEST_F(UpdateInstallTest, StartsTheProgramItPutInPlaceForOpen) {
    const std::string program = "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";
    answer("/c/Trevolan", ok(program));
    answer("/c/Trevolan.minisig", ok(signatureOf(program, *signer, "file:Trevolan version:1.0")));
    const UpdateResult result = install("打开", "Trevolan");
    EXPECT_EQ(result.failure, UpdateFailure::None) << describeUpdateResult(result, "Trevolan");
    EXPECT_TRUE(test::waitForFile(m_runDir / "started"));
}

TEST_F(UpdateInstallTest, DoesNotStartAnUnsignedProgram) {
    const std::string program = "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n";
    answer("/c/Trevolan", ok(program));
    answer("/c/Trevolan.minisig", ok(signatureOf(program, *stranger, "file:Trevolan version:1.0")));
    EXPECT_EQ(install("打开", "Trevolan").failure, UpdateFailure::SignatureInvalid);
    EXPECT_FALSE(std::filesystem::exists(m_runDir / "Trevolan"));
    EXPECT_FALSE(std::filesystem::exists(m_runDir / "started"));
}

// Every way an update can end, in the words of the updater's box.
TEST(UpdateResultText, SaysHowTheUpdateEnded) {
    using http::DownloadEnd;
    struct Case {
        UpdateResult result;
        const char* text;
    };
    const Case cases[] = {
        {{}, "下载完成：node.so"},
        {{.failure = UpdateFailure::NoKey}, "本程序没有内置签名公钥，无法确认下载的文件，node.so 未改动。"},
        {{.failure = UpdateFailure::SignatureMissing, .downloadEnd = DownloadEnd::HttpStatus, .httpStatus = 404},
         "无法取得签名文件（HTTP 404），node.so 未改动。"},
        {{.failure = UpdateFailure::SignatureMissing, .downloadEnd = DownloadEnd::Network, .detail = "refused"},
         "无法取得签名文件（refused），node.so 未改动。"},
        {{.failure = UpdateFailure::SignatureMissing, .downloadEnd = DownloadEnd::TooLarge, .httpStatus = 200},
         "无法取得签名文件，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::Network, .detail = "cut off"},
         "下载失败：网络错误（cut off），node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::Refused},
         "下载失败：网络错误，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::Internal, .detail = "out of memory"},
         "下载失败：网络错误（out of memory），node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::TooLarge},
         "下载失败：文件超过大小上限，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::Stalled}, "下载失败：超时，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::DeadlinePassed},
         "下载失败：超时，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::HttpStatus, .httpStatus = 503},
         "下载失败：服务器返回 HTTP 503，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::Cancelled}, "下载已取消，node.so 未改动。"},
        {{.failure = UpdateFailure::Download, .downloadEnd = DownloadEnd::SinkRefused, .detail = "disk full"},
         "无法写入文件（disk full），node.so 未改动。"},
        {{.failure = UpdateFailure::SignatureInvalid}, "签名校验失败：签名不是正式发布的签名，node.so 未改动。"},
        {{.failure = UpdateFailure::SignatureInvalid, .downloadRemoved = true},
         "签名校验失败：下载的文件不是正式发布的版本，已删除，node.so 未改动。"},
        {{.failure = UpdateFailure::ReleaseUnnamed}, "签名没有注明文件名和版本，无法确认是哪个发布，node.so 未改动。"},
        {{.failure = UpdateFailure::OtherFile, .detail = "Trevolan"},
         "签名属于另一个文件（Trevolan），不是 node.so，node.so 未改动。"},
        {{.failure = UpdateFailure::OlderVersion}, "下载的版本比已安装的旧，不予安装，node.so 未改动。"},
        {{.failure = UpdateFailure::WriteFailed, .detail = "read-only"}, "无法写入文件（read-only），node.so 未改动。"},
        {{.failure = UpdateFailure::StartFailed}, "node.so 已更新，但无法启动。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeUpdateResult(c.result, "node.so"), c.text);
    }
}

}  // namespace
}  // namespace trevolan::update
