#include "update/version_check.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/http/loopback_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"

namespace trevolan::update {
namespace {

using http::test::ClosedPort;
using http::test::LibServer;
using trevolan::test::TempDir;

TEST(VersionRecord, ReadsTheFourMembersAsText) {
    struct Case {
        const char* body;
        VersionRecord expected;
    };
    const Case cases[] = {
        {R"({"Edition":"1.1","Download":"http://d/T","Forceupdate":"1","Notice":"hi"})",
         {"1.1", "http://d/T", "1", "hi"}},
        {R"({"Edition":2,"Forceupdate":1,"Notice":null})", {"2", "", "1", ""}},
        {R"({"Edition":1.0,"Forceupdate":1.0})", {"1", "", "1", ""}},
        {R"({"Forceupdate":0})", {"", "", "0", ""}},
        {R"({"Notice":"\u8f6f\u4ef6\u516c\u544a"})", {"", "", "", "软件公告"}},
        {R"({"Notice":"\\u8f6f\\u4ef6"})", {"", "", "", "软件"}},
        {R"({"Notice":"%u8F6F%u4EF6 ok"})", {"", "", "", "软件 ok"}},
        {"<html>502 Bad Gateway</html>", {}},
        {"", {}},
        {"[1,2]", {}},
    };
    for (const Case& c : cases) {
        const VersionRecord record = readVersionRecord(c.body);
        EXPECT_EQ(record.edition, c.expected.edition) << c.body;
        EXPECT_EQ(record.download, c.expected.download) << c.body;
        EXPECT_EQ(record.forceUpdate, c.expected.forceUpdate) << c.body;
        EXPECT_EQ(record.notice, c.expected.notice) << c.body;
    }
}

// The maker's server on loopback, answering the ping and the record.
class VersionCheckTest : public ::testing::Test {
protected:
    VersionCheckTest() {
        // One request per connection: a connection kept for later would hold
        // up the server's stop.
        m_server.set_keep_alive_max_count(1);
        m_server.Get("/douyin/fk.php", [this](const httplib::Request&, httplib::Response& response) {
            hit("ping");
            response.set_content("ok", "text/plain");
        });
        m_server.Get("/douyin/Bsi.php", [this](const httplib::Request&, httplib::Response& response) {
            hit("record");
            std::lock_guard lock(m_mutex);
            response.set_content(m_record, "text/html");
        });
        m_running = std::make_unique<LibServer>(m_server);
        test::writeRecordingUpdater(m_dir.path());
    }

    void serve(const std::string& record) {
        std::lock_guard lock(m_mutex);
        m_record = record;
    }
    StartOutcome check(const std::string& host, platform::InstallForm form = platform::InstallForm::Portable,
                       const std::string& programVersion = "1.0") {
        return checkVersionAndNotice({.noticeServerHost = host,
                                      .programVersion = programVersion,
                                      .runDirectory = m_dir.path(),
                                      .files = {.program = m_name, .updater = "update"},
                                      .boxes = m_boxes,
                                      .form = form});
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_running->port()); }
    StartOutcome check() { return check(host()); }
    std::vector<std::string> hits() {
        std::lock_guard lock(m_mutex);
        return m_hits;
    }

    TempDir m_dir;
    test::RecordingBoxes m_boxes;
    std::string m_name = trevolan::test::uniqueProgramName("TrevolanCopy");

private:
    void hit(const std::string& what) {
        std::lock_guard lock(m_mutex);
        m_hits.push_back(what);
    }

    httplib::Server m_server;
    std::unique_ptr<LibServer> m_running;
    std::mutex m_mutex;
    std::string m_record;
    std::vector<std::string> m_hits;
};

struct DecisionCase {
    const char* record;
    bool forced;
    const char* notice;  // the notice box's text; nullptr: no notice box
    const char* programVersion = "1.0";  // the build's version
};

class VersionDecision : public VersionCheckTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(VersionDecision, ForcesOrShowsTheNotice) {
    serve(GetParam().record);
    const StartOutcome outcome = check(host(), platform::InstallForm::Portable, GetParam().programVersion);
    EXPECT_EQ(hits(), (std::vector<std::string>{"ping", "record"}));
    if (GetParam().forced) {
        EXPECT_EQ(outcome, StartOutcome::EndProgram);
        ASSERT_EQ(m_boxes.shown.size(), 1u);
        EXPECT_EQ(m_boxes.shown[0].text, "软件已更新 即将跳转更新 请更新后使用");
        EXPECT_EQ(m_boxes.shown[0].caption, "信息：");
        EXPECT_EQ(m_boxes.shown[0].icon, MessageIcon::None);
        const std::string download = readVersionRecord(GetParam().record).download;
        EXPECT_EQ(test::waitForFile(m_dir / "updater-args"), "xzdz=" + download + "/////wjm=" + m_name + "&zxml=打开&");
        return;
    }
    EXPECT_EQ(outcome, StartOutcome::Continue);
    if (GetParam().notice == nullptr) {
        EXPECT_TRUE(m_boxes.shown.empty());
    } else {
        ASSERT_EQ(m_boxes.shown.size(), 1u);
        EXPECT_EQ(m_boxes.shown[0].text, GetParam().notice);
        EXPECT_EQ(m_boxes.shown[0].caption, "软件公告");
        EXPECT_EQ(m_boxes.shown[0].icon, MessageIcon::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, VersionDecision,
    ::testing::Values(
        // The own version is never forced; the notice shows.
        DecisionCase{R"({"Edition":"1.0","Forceupdate":"1","Notice":"n"})", false, "n"},
        // Not forced: the flag reads 0, empty, missing, or anything but exactly "1".
        DecisionCase{R"({"Edition":"2.0","Forceupdate":0,"Notice":"n"})", false, "n"},
        DecisionCase{R"({"Edition":"2.0","Forceupdate":"","Notice":"n"})", false, "n"},
        DecisionCase{R"({"Edition":"2.0","Notice":"n"})", false, "n"},
        DecisionCase{R"({"Edition":"2.0","Forceupdate":" 1"})", false, nullptr},
        DecisionCase{R"({"Edition":"2.0","Forceupdate":"true"})", false, nullptr},
        // Forced: any edition but exactly "1.0", the missing one too.
        DecisionCase{R"({"Edition":"1.1","Forceupdate":"1","Download":"http://d.example/T"})", true, nullptr},
        DecisionCase{R"({"Edition":"2.0","Forceupdate":1,"Download":"http://d.example/T"})", true, nullptr},
        DecisionCase{R"({"Edition":"1.00","Forceupdate":"1"})", true, nullptr},
        DecisionCase{R"({"Edition":" 1.0","Forceupdate":"1"})", true, nullptr},
        DecisionCase{R"({"Forceupdate":"1","Download":"http://d.example/T"})", true, nullptr},
        // The notice never shows on the forced path.
        DecisionCase{R"({"Edition":"1.1","Forceupdate":"1","Notice":"n"})", true, nullptr},
        // The edition is compared with the build's version, whatever it is: a
        // release's record names the release, which is then not updated again.
        DecisionCase{R"({"Edition":"0.2.0","Forceupdate":"1","Notice":"n"})", false, "n", "0.2.0"},
        DecisionCase{R"({"Edition":"1.0","Forceupdate":"1","Download":"http://d.example/T"})", true, nullptr, "0.2.0"},
        DecisionCase{R"({"Edition":"0.2","Forceupdate":"1","Download":"http://d.example/T"})", true, nullptr, "0.2.0"},
        // Notices in their escaped forms; an empty one shows nothing.
        DecisionCase{R"({"Notice":"\\u4eca\\u65e5\\u7ef4\\u62a4"})", false, "今日维护"},
        DecisionCase{R"({"Notice":"%u4ECA%u65E5 %u7EF4%u62A4"})", false, "今日 维护"},
        DecisionCase{R"({"Notice":""})", false, nullptr}, DecisionCase{R"({"Notice":"%u0000"})", false, nullptr},
        DecisionCase{"not json", false, nullptr}));

TEST_F(VersionCheckTest, AnUnreachableServerLetsStartUpGoOnSilently) {
    const ClosedPort closed;
    EXPECT_EQ(check("127.0.0.1:" + std::to_string(closed.port())), StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
}

TEST_F(VersionCheckTest, AnEmptyHostAsksNobody) {
    serve(R"({"Edition":"2.0","Forceupdate":"1","Notice":"n"})");
    EXPECT_EQ(check(""), StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_TRUE(hits().empty());
}

TEST_F(VersionCheckTest, AForcedUpdateEndsTheOtherRunningCopies) {
    const int other = trevolan::test::startSleeper(m_dir.path(), m_name);
    const int unrelated = trevolan::test::startSleeper(m_dir.path(), m_name + "-other");
    serve(R"({"Edition":"1.1","Forceupdate":"1","Download":"http://d.example/T"})");
    EXPECT_EQ(check(), StartOutcome::EndProgram);
    const int status = trevolan::test::waitForChild(other);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(::kill(unrelated, 0), 0) << "a program of another name runs on";
    ::kill(unrelated, SIGKILL);
    trevolan::test::waitForChild(unrelated);
    EXPECT_EQ(test::waitForFile(m_dir / "updater-args"), "xzdz=http://d.example/T/////wjm=" + m_name + "&zxml=打开&");
}

// The packaged form is updated by the package manager: the forced update's
// box names its command, and the copies end as the forced update ends them,
// with no updater in the package's folder to start. A notice shows as in the
// portable form.
TEST_F(VersionCheckTest, PackagedAForcedUpdateNamesAptAndEndsTheCopies) {
    std::filesystem::remove(m_dir / "update");
    const int other = trevolan::test::startSleeper(m_dir.path(), m_name);
    serve(R"({"Edition":"1.1","Forceupdate":"1","Download":"http://d.example/T","Notice":"n"})");
    EXPECT_EQ(check(host(), platform::InstallForm::Packaged), StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, kPackagedForcedUpdateText);
    EXPECT_NE(m_boxes.shown[0].text.find(kPackageUpdateCommand), std::string::npos);
    EXPECT_EQ(m_boxes.shown[0].caption, "信息：");
    const int status = trevolan::test::waitForChild(other);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    serve(R"({"Edition":"1.0","Forceupdate":"1","Notice":"n"})");
    m_boxes.shown.clear();
    EXPECT_EQ(check(host(), platform::InstallForm::Packaged), StartOutcome::Continue);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "n");
    EXPECT_EQ(m_boxes.shown[0].caption, "软件公告");
}

TEST_F(VersionCheckTest, AForcedUpdateWhoseUpdaterCannotStartEndsNothing) {
    // No updater beside the program, and one that the system cannot start
    // with an address past the length of one argument (E2BIG).
    const std::string longAddress = "http://d.example/" + std::string(200 * 1024, 'a');
    for (const bool updaterThere : {false, true}) {
        SCOPED_TRACE(updaterThere);
        std::filesystem::remove(m_dir / "update");
        if (updaterThere) {
            test::writeRecordingUpdater(m_dir.path());
        }
        const int other = trevolan::test::startSleeper(m_dir.path(), m_name);
        serve(R"({"Edition":"1.1","Forceupdate":"1","Download":")" +
              (updaterThere ? longAddress : std::string("http://d.example/T")) + R"("})");
        m_boxes.shown.clear();
        EXPECT_EQ(check(), StartOutcome::Continue);
        ASSERT_EQ(m_boxes.shown.size(), 2u);
        EXPECT_EQ(m_boxes.shown[0].text, kForcedUpdateText);
        EXPECT_EQ(m_boxes.shown[1].text, kUpdaterNotStartedText);
        EXPECT_EQ(::kill(other, 0), 0) << "the other copy runs on";
        ::kill(other, SIGKILL);
        trevolan::test::waitForChild(other);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "updater-args"));
    }
}

TEST(VersionNotice, ALongNoticeIsCutAtACharacterForTheBox) {
    const std::string chinese = "公告";  // two characters, six bytes
    struct Case {
        std::string notice;
        std::string shown;
    };
    const Case cases[] = {
        {"", ""},
        {std::string(kNoticeLimit, 'a'), std::string(kNoticeLimit, 'a')},
        {std::string(kNoticeLimit + 1, 'a'), std::string(kNoticeLimit, 'a') + "…"},
        {std::string(kNoticeLimit - 1, 'a') + chinese, std::string(kNoticeLimit - 1, 'a') + "公…"},
        {std::string(kNoticeLimit - 2, 'a') + chinese, std::string(kNoticeLimit - 2, 'a') + chinese},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noticeForBox(c.notice), c.shown) << c.notice.size();
    }
}

// A notice server that holds the start: it trickles a byte now and then, or
// sends more than a record can be. Start-up goes on within the budget, as
// when the server cannot be reached (the bound here only tells a bounded
// check from one that waits out the servers' minutes).
enum class Holding { TrickledPing, TrickledRecord, HugeRecord };

class VersionCheckHeldUp : public ::testing::TestWithParam<Holding> {};

TEST_P(VersionCheckHeldUp, StartUpGoesOnWithinTheBudget) {
    const Holding holding = GetParam();
    const std::string huge = R"({"Notice":"n","Pad":[)" + std::string(3 * 1024 * 1024, ' ') + "{}]}";
    http::test::RawServer server([&](http::test::RawServer& self, int socket, const std::string& request) {
        const bool ping = request.find(std::string(kPingPath)) != std::string::npos;
        const bool trickle =
            (holding == Holding::TrickledPing && ping) || (holding == Holding::TrickledRecord && !ping);
        if (holding == Holding::HugeRecord && !ping) {
            http::test::RawServer::sendAll(socket, http::test::httpResponse("200 OK", {}, huge));
            return;
        }
        if (!trickle) {
            http::test::RawServer::sendAll(socket, http::test::httpResponse("200 OK", {}, R"({"Notice":"n"})"));
            return;
        }
        const std::string response = http::test::httpResponse("200 OK", {}, R"({"Notice":"n"})");
        for (const char c : response) {
            if (self.stopping() || !http::test::RawServer::sendAll(socket, std::string(1, c))) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    TempDir dir;
    test::RecordingBoxes boxes;
    const auto started = std::chrono::steady_clock::now();
    const StartOutcome outcome =
        checkVersionAndNotice({.noticeServerHost = "127.0.0.1:" + std::to_string(server.port()),
                               .programVersion = "1.0",
                               .runDirectory = dir.path(),
                               .files = {.program = "TrevolanHeld", .updater = "update"},
                               .boxes = boxes,
                               .budget = std::chrono::milliseconds(1500)});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome, StartOutcome::Continue);
    EXPECT_LT(took, std::chrono::seconds(15));
    // A held ping leaves no time for the record; a held or huge record gives none.
    EXPECT_TRUE(boxes.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, VersionCheckHeldUp,
                         ::testing::Values(Holding::TrickledPing, Holding::TrickledRecord, Holding::HugeRecord));

}  // namespace
}  // namespace trevolan::update
