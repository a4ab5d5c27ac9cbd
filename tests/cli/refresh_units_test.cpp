#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/day.h"
#include "tests/analysis/fake_radar_api.h"
#include "tests/notify/private_bus.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::cli {
namespace {

namespace fs = std::filesystem;
using trevolan::test::readFile;

// The daily refresh units as shipped, checked by systemd-analyze as a user
// manager would load them: HOME is a temporary home whose ~/.local/bin holds
// the built trevolan-cli, where the service looks for it.
class RefreshUnitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "home" / ".local" / "bin");
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all);
    }

    struct Verdict {
        int status = -1;
        std::string messages;
    };

    Verdict verify() {
        std::vector<std::string> argv = {"env",
                                         "HOME=" + (m_dir / "home").string(),
                                         "XDG_RUNTIME_DIR=" + (m_dir / "run").string(),
                                         "systemd-analyze",
                                         "verify",
                                         "--user"};
        for (const char* unit : {"trevolan-refresh.service", "trevolan-refresh.timer"}) {
            argv.push_back((fs::path(TREVOLAN_SYSTEMD_UNITS) / unit).string());
        }
        Verdict verdict;
        verdict.status = trevolan::test::runProcess(argv, {.stdoutTo = m_dir / "out", .stderrTo = m_dir / "err"});
        verdict.messages = readFile(m_dir / "out") + readFile(m_dir / "err");
        return verdict;
    }

    // systemd-analyze needs a user manager it can set up; where it cannot
    // (no systemd, no runtime folder), the test says so and is skipped.
    bool cannotRun(const Verdict& verdict) const {
        return verdict.status == -1 || verdict.status == 127 ||
               verdict.messages.find("Failed to initialize manager") != std::string::npos;
    }

    // The service's ExecStart as the user manager runs it: %h the home
    // folder, no XDG_DATA_HOME.
    std::vector<std::string> serviceCommand() const {
        const fs::path home = m_dir / "home";
        std::string execStart;
        std::istringstream unit(readFile(fs::path(TREVOLAN_SYSTEMD_UNITS) / "trevolan-refresh.service"));
        for (std::string line; std::getline(unit, line);) {
            if (line.starts_with("ExecStart=")) {
                execStart = line.substr(10);
            }
        }
        std::vector<std::string> argv = {"env", "-u", "XDG_DATA_HOME", "HOME=" + home.string()};
        std::istringstream words(execStart);
        for (std::string word; words >> word;) {
            if (const auto at = word.find("%h"); at != std::string::npos) {
                word.replace(at, 2, home.string());
            }
            argv.push_back(word);
        }
        return argv;
    }

    trevolan::test::TempDir m_dir;
};

TEST_F(RefreshUnitsTest, VerifyWithoutAWord) {
    fs::create_symlink(TREVOLAN_CLI, m_dir / "home" / ".local" / "bin" / "trevolan-cli");
    const Verdict verdict = verify();
    if (cannotRun(verdict)) {
        GTEST_SKIP() << "systemd-analyze cannot run here: " << verdict.messages;
    }
    EXPECT_EQ(verdict.status, 0) << verdict.messages;
    EXPECT_EQ(verdict.messages, "") << "warnings (unknown keys, say) count too";
}

// The check is real: without the tool where the service starts it, it fails.
TEST_F(RefreshUnitsTest, FailWithoutTheTool) {
    const Verdict verdict = verify();
    if (cannotRun(verdict)) {
        GTEST_SKIP() << "systemd-analyze cannot run here: " << verdict.messages;
    }
    EXPECT_NE(verdict.status, 0);
    EXPECT_NE(verdict.messages.find(".local/bin/trevolan-cli is not executable"), std::string::npos)
        << verdict.messages;
}

// The service's command line, run as the user manager runs it (%h the home
// folder, no XDG_DATA_HOME), is one trevolan-cli takes: with nothing watched
// it asks no server, says so, and keeps its history under the home folder.
TEST_F(RefreshUnitsTest, TheServiceCommandIsARefreshOfTheDefaultHistory) {
    const fs::path home = m_dir / "home";
    fs::create_symlink(TREVOLAN_CLI, home / ".local" / "bin" / "trevolan-cli");
    const std::vector<std::string> argv = serviceCommand();
    ASSERT_EQ(argv.size(), 6u);
    const int status = trevolan::test::runProcess(argv, {.stdoutTo = m_dir / "out", .stderrTo = m_dir / "err"});
    EXPECT_EQ(status, 0) << readFile(m_dir / "err");
    EXPECT_EQ(readFile(m_dir / "out"), "");
    // One line that names the history it read and a moved history as a cause.
    const std::string err = readFile(m_dir / "err");
    const fs::path history = home / ".local" / "share" / "trevolan" / "history.sqlite3";
    EXPECT_TRUE(err.starts_with("trevolan-cli: refresh: 监控列表是空的（历史记录 " + history.string() + "）："))
        << err;
    EXPECT_NE(err.find("XDG_DATA_HOME"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(fs::exists(history));
}

// A refresh that hangs must not hold back the next days': the service has a
// finite start time-out (a oneshot service has none unless given).
TEST_F(RefreshUnitsTest, AHungRefreshIsEnded) {
    std::istringstream unit(readFile(fs::path(TREVOLAN_SYSTEMD_UNITS) / "trevolan-refresh.service"));
    std::vector<std::string> timeouts;
    for (std::string line; std::getline(unit, line);) {
        if (line.starts_with("TimeoutStartSec=")) {
            timeouts.push_back(line.substr(16));
        }
    }
    EXPECT_EQ(timeouts, std::vector<std::string>{"30min"});
}

// The daily refresh as the timer starts it, against the radar API on
// loopback: a first run records a week of steady plays, the next day's run
// finds the plays jumped, prints the spike and shows it on the desktop, once.
TEST_F(RefreshUnitsTest, TheTimersRefreshRaisesASpikeOnTheSecondDay) {
    using analysis::test::FakeRadarApi;
    const std::string id = "7301234567890123456";
    const auto week = [](int days, const char* lastPlays) {
        FakeRadarApi::Video video{.labels = {.title = "稳步上升"}, .days = {}};
        for (int day = 1; day <= days; ++day) {
            const std::string plays = day == days && lastPlays != nullptr ? lastPlays : std::to_string(1000 + day);
            video.days.push_back(analysis::makeDay("2024-02-0" + std::to_string(day), {plays, "1", "0", "0", "0", "0"}));
        }
        return video;
    };
    FakeRadarApi radar({{id, week(8, nullptr)}});
    notify::test::PrivateBus bus;
    notify::test::NotificationService notices(bus.address());
    const fs::path home = m_dir / "home";
    fs::create_symlink(TREVOLAN_LOOPBACK_CLI, home / ".local" / "bin" / "trevolan-cli");
    const std::vector<std::string> environment = {"TREVOLAN_TEST_RADAR_ORIGIN=" + radar.origin(),
                                                  "TREVOLAN_TEST_REFRESH_PAUSE_MS=0",
                                                  "DBUS_SESSION_BUS_ADDRESS=" + bus.address()};
    const auto runWith = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin() + 4, environment.begin(), environment.end());  // after env's -u and HOME
        return trevolan::test::runProcess(argv, {.stdoutTo = m_dir / "out", .stderrTo = m_dir / "err"});
    };
    std::vector<std::string> watch = serviceCommand();
    watch.back() = "watch";
    watch.insert(watch.end(), {"add", id});
    ASSERT_EQ(runWith(watch), 0) << readFile(m_dir / "err");

    ASSERT_EQ(runWith(serviceCommand()), 0) << readFile(m_dir / "err");
    const std::size_t firstDay = notices.received().size();  // a first peak, perhaps; no spike
    for (const auto& notice : notices.received()) {
        EXPECT_EQ(notice.body.find("播放激增"), std::string::npos) << notice.body;
    }

    radar.setVideo(id, week(9, "5000"));
    ASSERT_EQ(runWith(serviceCommand()), 0) << readFile(m_dir / "err");
    // 5000 plays against the median 1005 of the 7 days before.
    EXPECT_NE(readFile(m_dir / "out").find("播放激增 5.0 倍，创新高"), std::string::npos) << readFile(m_dir / "out");
    EXPECT_EQ(readFile(m_dir / "err"), "");
    ASSERT_EQ(notices.received().size(), firstDay + 1);
    EXPECT_EQ(notices.received().back().summary, "播放提醒：1 个视频（2024-02-09）");
    EXPECT_TRUE(notices.received().back().body.starts_with("「稳步上升」播放激增 5.0 倍，创新高\n" + id + " "))
        << notices.received().back().body;

    // The timer's catch-up run the same day: nothing new, nothing shown again.
    const std::size_t shown = notices.received().size();
    ASSERT_EQ(runWith(serviceCommand()), 0) << readFile(m_dir / "err");
    EXPECT_EQ(notices.received().size(), shown);
}

}  // namespace
}  // namespace trevolan::cli
