// trevolan-cli given what others can plant: rows and texts in a team's
// database (on the tests' own PostgreSQL server, planted with psql),
// references typed or pasted. No address but a short link is asked, no id
// of another form than the service's is used, and nothing of a planted text
// acts on the terminal it is shown on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/analysis/fake_radar_api.h"
#include "tests/cli/tmux_terminal.h"
#include "tests/history/dated_radar.h"
#include "tests/history/postgres_server.h"
#include "tests/http/loopback_server.h"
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

// trevolan-cli against the dated fake API, its short links on a loopback
// server, with a home of its own in a temporary folder; beside them a
// loopback listener that a planted address points at.
class CliHostileTest : public ::testing::Test {
protected:
    CliHostileTest() {
        m_shortLinks.addShortLink("/AbCd123/", "https://www.share.test/share/video/" + std::string(kVideos[0]) + "/?a");
        ::setenv("TREVOLAN_TEST_RADAR_ORIGIN", m_radar.origin().c_str(), 1);
        ::setenv("TREVOLAN_TEST_SHORT_LINK_HOST", m_shortHost.c_str(), 1);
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

    // Whatever the two servers received; nothing, in every test here.
    std::vector<std::string> receivedElsewhere() const {
        std::vector<std::string> requests = m_listener.requests();
        const std::vector<std::string> links = m_shortLinks.requests();
        requests.insert(requests.end(), links.begin(), links.end());
        return requests;
    }

    // The trend requests the API received for a video.
    int trendRequestsOf(const std::string& id) const {
        const std::vector<std::string> lines = m_radar.requestLines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("/trend?item_id=" + id + "&") != std::string::npos;
        }));
    }

    DatedRadar m_radar{{kVideos.begin(), kVideos.end()}};
    analysis::test::FakeRadarApi m_shortLinks;
    const std::string m_shortHost = "127.0.0.1:" + std::to_string(m_shortLinks.port());
    http::test::RawServer m_listener{http::test::RawServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")};
    // The issue's address: a page on a member's own machine, the short-link
    // host's name in its query.
    const std::string m_planted =
        "http://127.0.0.1:" + std::to_string(m_listener.port()) + "/internal-admin?action=x&" + m_shortHost;
    TempDir m_dir;
};

// References typed or pasted that carry the short-link host's name and port
// but are no short links: in an analysis, read from standard input and in
// watch add alike, each is one line, and neither the address it names nor the
// short-link server is asked anything.
TEST_F(CliHostileTest, ReferencesThatOnlyCarryTheShortLinkHostAreNeverAsked) {
    const std::string history = (m_dir / "history.sqlite3").string();
    const std::vector<std::string> references = {
        m_planted,
        "复制打开抖音 " + m_planted + " 看看",
        "http://" + m_shortHost + "@127.0.0.1:" + std::to_string(m_listener.port()) + "/AbCd123/",
    };
    std::string lines;
    for (const std::string& reference : references) {
        lines += reference + "\n";
    }
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"typed", references, ""},
        {"from standard input", {"-"}, lines},
        {"to be watched", {"watch", "add", references[0], references[1], references[2]}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--history", history};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Run r = run(args, c.input);
        EXPECT_EQ(r.status, 1);
        for (const std::string& reference : references) {
            EXPECT_NE(r.err.find("trevolan-cli: " + reference + ": 无法从地址中读出视频"), std::string::npos)
                << reference << "\n"
                << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    }
    EXPECT_EQ(receivedElsewhere(), std::vector<std::string>{});
}

// Ids of another form than the service's, planted in the team's database as
// watched videos: the issue's address, a short link, a share-page address of
// a known video, a number too short. refresh skips each with one line and
// refreshes the rest; every command that takes stored ids, given them, skips
// them the same way and changes nothing; nothing is asked of the listener or
// the short-link server.
TEST_F(CliHostileTest, IdsOfAnotherFormAreSkippedAndNeverAsked) {
    TREVOLAN_POSTGRES_SERVER(server);
    m_radar.setToday(30);
    const std::string database = server->newDatabase();
    const std::string team = server->tcpAddress(database);
    const auto psql = [&](const std::string& sql) {
        return server->psql(server->socketAddress(database), sql).value_or("(psql failed)");
    };
    ASSERT_EQ(run({"--history", team, "watch", "add", kVideos[0]}).status, 0);
    const std::vector<std::string> planted = {
        m_planted,
        "http://" + m_shortHost + "/AbCd123/",
        "https://www.share.test/share/video/" + std::string(kVideos[1]) + "/?x=1",
        "7301",
    };
    for (const std::string& id : planted) {
        ASSERT_EQ(psql("INSERT INTO video (video_id, watched) VALUES ('" + id + "', true)"), "") << id;
    }
    const std::string watched = psql("SELECT count(*) FROM video WHERE watched");
    const std::string skipped = "不是视频id：抖音的视频id是 19 位左右的数字（15 到 20 位），跳过\n";

    const auto followedBy = [](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> skipped;
    } cases[] = {
        {"refresh", {"refresh"}, planted},
        {"history ID", followedBy({"history"}, planted), planted},
        {"compare", followedBy({"compare", kVideos[0]}, planted), planted},
        {"watch remove", followedBy({"watch", "remove"}, planted), planted},
        {"watch set", {"watch", "set", planted[0], "spike=4"}, {planted[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Run r = run(followedBy({"--history", team}, c.args));
        EXPECT_EQ(r.status, 1) << r.err;
        for (const std::string& id : c.skipped) {
            EXPECT_NE(r.err.find("trevolan-cli: " + id + ": " + skipped), std::string::npos) << id << "\n" << r.err;
        }
        std::size_t lines = 0;
        for (std::size_t at = r.err.find(skipped); at != std::string::npos; at = r.err.find(skipped, at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.skipped.size()) << r.err;
    }
    EXPECT_EQ(trendRequestsOf(kVideos[0]), 1) << "the refresh took the watched video";
    EXPECT_EQ(trendRequestsOf(kVideos[1]), 0);
    EXPECT_EQ(psql("SELECT count(*) FROM video WHERE watched"), watched);
    EXPECT_EQ(psql("SELECT count(*) FROM rule_setting"), "0");
    EXPECT_EQ(receivedElsewhere(), std::vector<std::string>{});
}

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
