// The updater program on the test's X display: a loopback download server,
// files signed with the build's test key, boxes closed with the keyboard.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "tests/http/loopback_server.h"
#include "tests/support/desktop_session.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"

namespace trevolan::updater {
namespace {

using http::test::httpResponse;
using http::test::RawServer;
using http::test::requestLineOf;
using trevolan::test::DesktopProgram;
using trevolan::test::pressReturn;
using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

const std::string kOld = "old component";
const std::string kNew = "new component " + std::string(100000, 'n');

class UpdaterProgramTest : public ::testing::Test {
protected:
    UpdaterProgramTest()
        : m_server([this](RawServer& server, int socket, const std::string& request) {
              const std::string line = requestLineOf(request);
              const std::string path = line.substr(4, line.rfind(' ') - 4);
              if (path == "/stall/node.so") {
                  // Headers and a first piece, then nothing until the test ends.
                  RawServer::sendAll(socket,
                                     "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + kNew.substr(0, 1000));
                  while (!server.stopping()) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
                  return;
              }
              std::lock_guard lock(m_mutex);
              const auto found = m_files.find(path);
              RawServer::sendAll(socket, found != m_files.end() ? httpResponse("200 OK", {}, found->second)
                                                                : httpResponse("404 Not Found", {}, ""));
          }) {
        std::filesystem::create_directory(m_run);
        std::filesystem::copy_file(TREVOLAN_TEST_UPDATER, m_run / "update");
        writeFile(m_run / "node.so", kOld);
    }

    // Serves `bytes` at `path` with a signature made by the build's test key,
    // naming the file and the test updater's version as a release does.
    void publish(const std::string& path, const std::string& bytes) {
        const auto file = m_scratch / "to-sign";
        const auto signature = m_scratch / "to-sign.minisig";
        writeFile(file, bytes);
        const std::string release =
            "file:" + std::filesystem::path(path).filename().string() + " version:" TREVOLAN_TEST_VERSION;
        ASSERT_EQ(trevolan::test::runProcess(
                      {"minisign", "-S", "-s", TREVOLAN_TEST_SECRET_KEY, "-t", release, "-m", file.string()},
                      {.stdinFrom = "/dev/null", .stdoutTo = m_scratch / "minisign.log"}),
                  0);
        serve(path, bytes);
        serve(path + ".minisig", readFile(signature));
    }
    void serve(const std::string& path, const std::string& bytes) {
        std::lock_guard lock(m_mutex);
        m_files[path] = bytes;
    }
    std::unique_ptr<DesktopProgram> startUpdater(const std::string& commandLine) {
        return std::make_unique<DesktopProgram>(std::vector<std::string>{(m_run / "update").string(), commandLine},
                                                std::map<std::string, std::string>{}, m_scratch / "updater.log");
    }
    std::string command(const std::string& path, const std::string& name, const std::string& action = "") {
        return "xzdz=" + m_server.url(path) + "/////wjm=" + name + "&zxml=" + action + "&";
    }
    // Closes the box the updater ends with; its exit code.
    int closeFinalBox(DesktopProgram& updater) {
        const auto box = updater.waitForWindow("信息：");
        EXPECT_TRUE(box) << readFile(m_scratch / "updater.log");
        if (box) {
            pressReturn(*box);
        }
        const auto status = updater.waitForExit();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    std::vector<std::string> runEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_run)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_scratch;
    std::filesystem::path m_run = m_scratch / "run";
    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    RawServer m_server;
};

TEST_F(UpdaterProgramTest, PutsASignedComponentInPlace) {
    publish("/c/node.so", kNew);
    const auto updater = startUpdater(command("/c/node.so", "node.so"));
    EXPECT_EQ(closeFinalBox(*updater), 0);
    EXPECT_EQ(readFile(m_run / "node.so"), kNew);
    // The signature stays beside the file, hidden, as the record of its version.
    EXPECT_EQ(runEntries(), (std::vector<std::string>{".node.so.minisig", "node.so", "update"}));
}

TEST_F(UpdaterProgramTest, KeepsTheOldFileWhenTheSignatureIsNotTheReleaseKeys) {
    const update::test::MinisignKeys other;
    writeFile(m_scratch / "new", kNew);
    serve("/c/node.so", kNew);
    serve("/c/node.so.minisig", other.sign(m_scratch / "new"));
    const auto updater = startUpdater(command("/c/node.so", "node.so"));
    EXPECT_EQ(closeFinalBox(*updater), 1);
    EXPECT_EQ(readFile(m_run / "node.so"), kOld);
    EXPECT_EQ(runEntries(), (std::vector<std::string>{"node.so", "update"}));
}

TEST_F(UpdaterProgramTest, RefusesABadCommandLineAndFetchesNothing) {
    publish("/c/node.so", kNew);
    for (const std::string& line : {command("/c/node.so", "../node.so"), command("/c/node.so", ".profile"),
                                    std::string("xzdz=file:///etc/passwd/////wjm=node.so&zxml=&"), std::string("")}) {
        const auto updater = startUpdater(line);
        EXPECT_EQ(closeFinalBox(*updater), 2) << line;
    }
    EXPECT_TRUE(m_server.requests().empty());
    EXPECT_EQ(readFile(m_run / "node.so"), kOld);
    EXPECT_EQ(runEntries(), (std::vector<std::string>{"node.so", "update"}));
}

TEST_F(UpdaterProgramTest, StartsTheSignedProgramForOpen) {
    publish("/p/Trevolan", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    const auto updater = startUpdater(command("/p/Trevolan", "Trevolan", "打开"));
    EXPECT_TRUE(update::test::waitForFile(m_run / "started"));
    const auto status = updater->waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST_F(UpdaterProgramTest, CancelInTheProgressWindowKeepsTheOldFile) {
    publish("/stall/node.so", kNew);  // the signature; the file itself stalls
    const auto updater = startUpdater(command("/stall/node.so", "node.so"));
    const auto window = updater->waitForWindow("正在下载 node.so");
    ASSERT_TRUE(window) << readFile(m_scratch / "updater.log");
    // The cancel button is the window's one control that takes focus.
    ASSERT_EQ(trevolan::test::runProcess({"xdotool", "windowfocus", "--sync", *window, "key", "space"}), 0);
    EXPECT_EQ(closeFinalBox(*updater), 1);
    EXPECT_EQ(readFile(m_run / "node.so"), kOld);
    EXPECT_EQ(runEntries(), (std::vector<std::string>{"node.so", "update"}));
}

TEST_F(UpdaterProgramTest, EndedDuringADownloadItLeavesNoTemporaryFile) {
    publish("/stall/node.so", kNew);
    const auto updater = startUpdater(command("/stall/node.so", "node.so"));
    ASSERT_TRUE(updater->waitForWindow("正在下载 node.so")) << readFile(m_scratch / "updater.log");
    ASSERT_EQ(::kill(updater->pid(), SIGTERM), 0);
    const auto status = updater->waitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    EXPECT_EQ(readFile(m_run / "node.so"), kOld);
    EXPECT_EQ(runEntries(), (std::vector<std::string>{"node.so", "update"}));
}

TEST_F(UpdaterProgramTest, RemovesTheTemporaryFilesAKilledRunLeft) {
    // A run killed outright (SIGKILL) leaves ".node.so.XXXXXX"; names of
    // another shape or for another file are not the updater's to remove.
    for (const char* name : {".node.so.a1B2c3", ".node.so.short", ".Trevolan.a1B2c3", "node.so.a1B2c3"}) {
        writeFile(m_run / name, "left behind");
    }
    publish("/c/node.so", kNew);
    const auto updater = startUpdater(command("/c/node.so", "node.so"));
    EXPECT_EQ(closeFinalBox(*updater), 0);
    EXPECT_EQ(runEntries(), (std::vector<std::string>{".Trevolan.a1B2c3", ".node.so.minisig", ".node.so.short",
                                                      "node.so", "node.so.a1B2c3", "update"}));
}

}  // namespace
}  // namespace trevolan::updater
