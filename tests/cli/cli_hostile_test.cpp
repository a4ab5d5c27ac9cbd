// trevolan-cli given what others can plant: texts in a team's database (on
// the tests' own PostgreSQL server, planted with psql), references typed or
// pasted. Nothing of a planted text acts on the terminal it is shown on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/tmux_terminal.h"
#include "tests/history/dated_radar.h"
#include "tests/history/postgres_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace trevolan::cli {
namespace {

namespace fs = std::filesystem;
using history::test::DatedRadar;
using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

constexpr std::array<const char*, 3> kVideos = {"7309876543210987654", "7309876543210987655", "7309876543210987656"};

// What a terminal would act on, were it given raw: a clipboard write, a clear
// screen, a window title and a right-to-left override. PostgreSQL's escape
// string syntax (E'…'), and the form every line shows it in.
constexpr const char* kPlantedSql = R"(E'\x1b]52;c;ZXZpbA==\x07\x1b[2J\x1b]0;PLANTED\x07\u202e')";
constexpr const char* kPlanted = "\x1b]52;c;ZXZpbA==\x07\x1b[2J\x1b]0;PLANTED\x07\xe2\x80\xae";
constexpr const char* kShown = R"(\x1b]52;c;ZXZpbA==\x07\x1b[2J\x1b]0;PLANTED\x07\u202e)";

// trevolan-cli against the dated fake API, with a home of its own in a
// temporary folder, and a team database on the tests' server.
class CliHostileTest : public ::testing::Test {
protected:
    CliHostileTest() {
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", m_radar.origin().c_str(), 1);
        ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", "short.invalid", 1);
        ::setenv("TREVOLAN_TEST_REFRESH_PAUSE_MS", "0", 1);
        ::setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        ::setenv("TZ", "UTC", 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };

    Run run(const std::vector<std::string>& args, const std::string& input = {}) {
        std::vector<std::string> argv{TREVOLAN_LOOPBACK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        writeFile(m_dir / "in", input);
        const int status =
            runProcess(argv, {.stdinFrom = m_dir / "in", .stdoutTo = m_dir / "out", .stderrTo = m_dir / "err"});
        return {status, readFile(m_dir / "out"), readFile(m_dir / "err")};
    }

    // The same command on a terminal (tmux), the input from a file, after a
    // line that a clear screen would take away.
    test::TerminalScreen runOnTerminal(const std::vector<std::string>& args, const std::string& input = {}) {
        writeFile(m_dir / "in", input);
        std::string command = "echo before the command; " + test::shellQuoted(TREVOLAN_LOOPBACK_CLI);
        for (const std::string& arg : args) {
            command += " " + test::shellQuoted(arg);
        }
        return test::runOnTerminal(command + " < " + test::shellQuoted((m_dir / "in").string()));
    }

    DatedRadar m_radar{{kVideos.begin(), kVideos.end()}};
    TempDir m_dir;
};

// Texts others wrote reach standard error in lines that show them escaped: a
// member's name as the one who refreshed a video, the error a trigger planted
// in the team's database raises, a reference pasted with escapes (in its line
// and in the progress line), an option's name. On a terminal nothing of them
// writes the clipboard, clears the screen, sets the title or turns a line
// around; in a file the line has no control character either.
TEST_F(CliHostileTest, PlantedTextsOnStandardErrorAreShownEscaped) {
    TREVOLAN_POSTGRES_SERVER(server);
    m_radar.setToday(30);
    struct Case {
        const char* what;
        std::vector<std::string> plantSql;  // run on a new team database before the command
        std::vector<std::string> args;      // "TEAM" stands for the team database
        std::string input;
        int status;
        std::string line;  // a line of standard error, as it is shown
    };
    const std::vector<Case> cases = {
        {"who refreshed a video",
         {std::string("UPDATE video SET refreshed_at = now(), refreshed_by = 'member' || ") + kPlantedSql},
         {"--history", "TEAM", "refresh"},
         "",
         0,
         std::string("trevolan-cli: ") + kVideos[0] + ": 跳过：member" + kShown + " 已在 "},
        {"a trigger's error",
         {"CREATE FUNCTION planted() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION " +
              std::string(kPlantedSql) + "; END$$",
          "CREATE TRIGGER planted BEFORE INSERT OR UPDATE ON day FOR EACH ROW EXECUTE FUNCTION planted()"},
         {"--history", "TEAM", "--period", "7", kVideos[1]},
         "",
         0,
         std::string("trevolan-cli: ") + kVideos[1] + ": 历史记录未保存：" + kShown + "\n"},
        {"a pasted reference",
         {},
         {"--history", "TEAM", "--period", "7", "-"},
         std::string("复制打开抖音 ") + kPlanted + " 看看\n" + kVideos[2] + "\n",
         1,
         std::string("trevolan-cli: 复制打开抖音 ") + kShown + " 看看: 无法从地址中读出视频"},
        {"a usage error's id",
         {},
         {"compare", kPlanted, kPlanted},
         "",
         2,
         std::string("trevolan-cli: compare 的每个视频id只能给一次：") + kShown + " 给了不止一次\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string database = server->newDatabase();
        const std::string team = server->tcpAddress(database);
        // The team's first command makes its tables; the first video is watched.
        ASSERT_EQ(run({"--history", team, "watch", "add", kVideos[0]}).status, 0);
        for (const std::string& sql : c.plantSql) {
            ASSERT_EQ(server->psql(server->socketAddress(database), sql), "") << sql;
        }
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("TEAM"), team);

        const Run toFile = run(args, c.input);
        EXPECT_EQ(toFile.status, c.status);
        EXPECT_NE(toFile.err.find(c.line), std::string::npos) << toFile.err;
        EXPECT_EQ(toFile.err.find('\x1b'), std::string::npos) << toFile.err;
        EXPECT_EQ(toFile.err.find("\xe2\x80\xae"), std::string::npos) << toFile.err;

        const test::TerminalScreen screen = runOnTerminal(args, c.input);
        EXPECT_EQ(screen.status, c.status) << screen.text;
        EXPECT_TRUE(screen.text.starts_with("before the command\n")) << "the screen was cleared:\n" << screen.text;
        EXPECT_NE(screen.text.find(c.line), std::string::npos) << screen.text;
        EXPECT_EQ(screen.text.find("\xe2\x80\xae"), std::string::npos) << screen.text;
        EXPECT_EQ(screen.title.find("PLANTED"), std::string::npos) << screen.title;
        EXPECT_EQ(screen.buffers, "") << "the clipboard was written";
    }
}

}  // namespace
}  // namespace trevolan::cli
