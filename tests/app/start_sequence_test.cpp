#include "app/start_sequence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "app/desktop_folder.h"
#include "app/desktop_shortcut.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"
#include "update/component_check.h"

namespace trevolan::app {
namespace {

using trevolan::test::readFile;
using trevolan::test::runProcess;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A run directory and a desktop directory side by side, the start sequence
// with a recorder for its boxes and no notice server.
class StartSequenceTest : public ::testing::Test {
protected:
    StartSequenceTest() {
        std::filesystem::create_directories(m_desktop);
        std::filesystem::create_directories(m_run);
        writeFile(m_run / "node.so", "");
        writeFile(m_run / "Trevolan", "program");
    }
    update::StartOutcome start(const std::filesystem::path& run) {
        return runStartSequence({.runDirectory = run, .programFile = run / "Trevolan", .desktopDirectory = m_desktop},
                                {.files = {.program = "Trevolan", .updater = "update", .component = "node.so"},
                                 .shortcutFileName = "Trevolan.desktop"},
                                kImage, m_boxes);
    }

    static constexpr std::string_view kImage =
        "\x7f"
        "ELF updater image";
    TempDir m_root;
    std::filesystem::path m_desktop = m_root / "Desktop";
    std::filesystem::path m_run = m_root / "tools";
    update::test::RecordingBoxes m_boxes;
};

TEST_F(StartSequenceTest, RefusesToRunFromTheDesktopAndWritesNothing) {
    writeFile(m_desktop / "Trevolan", "program");
    writeFile(m_desktop / "node.so", "");
    EXPECT_EQ(start(m_desktop), update::StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "本软件不支持在桌面运行 请移动到其他磁盘或者创建个文件夹放进去再打开");
    EXPECT_EQ(m_boxes.shown[0].caption, "信息：");
    EXPECT_EQ(m_boxes.shown[0].icon, update::MessageIcon::Exclamation);
    EXPECT_EQ(entriesOf(m_desktop), (std::vector<std::string>{"Trevolan", "node.so"}));
}

TEST(DesktopGuard, ComparesTheDirectoriesByteForByte) {
    struct Case {
        const char* desktop;
        const char* run;
        bool refused;
    };
    const Case cases[] = {
        {"/home/u/Desktop", "/home/u/Desktop", true},
        {"/home/u/Desktop", "/home/u/Desktop/tools", false},
        {"/home/u/Desktop", "/home/u/desktop", false},
        {"/home/u/Desktop", "/home/u/Desktop2", false},
        {"", "/home/u/Desktop", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDesktopRunDirectory({.runDirectory = c.run, .desktopDirectory = c.desktop}), c.refused)
            << c.desktop << " | " << c.run;
    }
}

TEST_F(StartSequenceTest, FirstStartWritesTheShortcutAndTheUpdater) {
    EXPECT_EQ(start(m_run), update::StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_EQ(readFile(m_run / "update"), kImage);
    EXPECT_EQ(modeOf(m_run / "update"), 0755u);
    EXPECT_EQ(readFile(m_desktop / "Trevolan.desktop"), desktopEntryText(m_run / "Trevolan"));
    EXPECT_EQ(modeOf(m_desktop / "Trevolan.desktop"), 0755u);
    EXPECT_EQ(entriesOf(m_run), (std::vector<std::string>{"Trevolan", "node.so", "update"}));
    EXPECT_EQ(entriesOf(m_desktop), (std::vector<std::string>{"Trevolan.desktop"}));
}

TEST_F(StartSequenceTest, ExistingFilesAreLeftAsTheyAre) {
    for (const char* updater : {"", "an old updater"}) {
        writeFile(m_run / "update", updater);
        writeFile(m_desktop / "Trevolan.desktop", "[Desktop Entry]\nExec=/elsewhere\n");
        EXPECT_EQ(start(m_run), update::StartOutcome::Continue);
        EXPECT_EQ(readFile(m_run / "update"), updater);
        EXPECT_EQ(readFile(m_desktop / "Trevolan.desktop"), "[Desktop Entry]\nExec=/elsewhere\n");
    }
}

TEST_F(StartSequenceTest, ASecondStartWritesNothing) {
    start(m_run);
    const auto updaterTime = std::filesystem::last_write_time(m_run / "update");
    const auto shortcutTime = std::filesystem::last_write_time(m_desktop / "Trevolan.desktop");
    EXPECT_EQ(start(m_run), update::StartOutcome::Continue);
    EXPECT_EQ(std::filesystem::last_write_time(m_run / "update"), updaterTime);
    EXPECT_EQ(std::filesystem::last_write_time(m_desktop / "Trevolan.desktop"), shortcutTime);
    EXPECT_EQ(entriesOf(m_run), (std::vector<std::string>{"Trevolan", "node.so", "update"}));
    EXPECT_EQ(entriesOf(m_desktop), (std::vector<std::string>{"Trevolan.desktop"}));
}

TEST_F(StartSequenceTest, FailuresToWriteAreSilent) {
    std::filesystem::permissions(m_run, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::filesystem::permissions(m_desktop, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool writable = ::access(m_run.c_str(), W_OK) == 0;  // root writes anyway
    EXPECT_EQ(start(m_run), update::StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
    if (!writable) {
        EXPECT_EQ(entriesOf(m_run), (std::vector<std::string>{"Trevolan", "node.so"}));
    }
    std::filesystem::permissions(m_run, std::filesystem::perms::owner_all);
    std::filesystem::permissions(m_desktop, std::filesystem::perms::owner_all);
}

TEST_F(StartSequenceTest, AMissingComponentEndsTheStartAfterTheFilesAreWritten) {
    std::filesystem::remove(m_run / "node.so");
    update::test::writeRecordingUpdater(m_run);
    EXPECT_EQ(start(m_run), update::StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "软件缺少必要运行组件 即将下载 请下载完毕之后重启本程序");
    EXPECT_EQ(update::test::waitForFile(m_run / "updater-args"), "xzdz=/////wjm=node.so&zxml=&");
    EXPECT_TRUE(std::filesystem::exists(m_desktop / "Trevolan.desktop"));
}

// The packaged program writes nothing beside itself nor into the package's
// folder: the package brings the updater. The component is looked for in the
// file directory; the desktop shortcut is made as in the portable form.
TEST_F(StartSequenceTest, PackagedWritesOnlyTheShortcut) {
    const std::filesystem::path bin = m_root / "usr" / "bin";
    const std::filesystem::path files = m_root / "usr" / "lib" / "trevolan";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(files);
    writeFile(bin / "trevolan", "program");
    writeFile(files / "node.so", "");
    const auto start = [&] {
        return runStartSequence({.runDirectory = bin,
                                 .programFile = bin / "trevolan",
                                 .desktopDirectory = m_desktop,
                                 .fileDirectory = files},
                                {.files = {.program = "trevolan", .updater = "update", .component = "node.so"},
                                 .shortcutFileName = "Trevolan.desktop",
                                 .form = platform::InstallForm::Packaged},
                                kImage, m_boxes);
    };
    EXPECT_EQ(start(), update::StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
    EXPECT_FALSE(std::filesystem::exists(bin / "update"));
    EXPECT_FALSE(std::filesystem::exists(files / "update"));
    EXPECT_NE(readFile(m_desktop / "Trevolan.desktop").find(desktopExecValue((bin / "trevolan").string())),
              std::string::npos);

    std::filesystem::remove(files / "node.so");
    EXPECT_EQ(start(), update::StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, update::kPackagedComponentMissingText);
    EXPECT_FALSE(std::filesystem::exists(files / "update"));
}

TEST(DesktopFolder, ReadsTheDesktopLineOfUserDirs) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "/home/u/桌面"},
        {"XDG_DESKTOP_DIR=\"/data/desk top\"\n", "/data/desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", "/home/u/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/say \\\"hi\\\"\"\n", "/home/u/say \"hi\""},
        {"#XDG_DESKTOP_DIR=\"$HOME/x\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=relative\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"relative\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopDirFromUserDirs(c.text, "/home/u"), c.expected) << c.text;
    }
}

// The environment of the process, put back when the test is done.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DesktopFolder, FollowsUserDirsThenFallsBackToHomeDesktop) {
    TempDir home;
    const ScopedEnvironment homeVariable("HOME", home.path().string());
    const ScopedEnvironment configVariable("XDG_CONFIG_HOME", (home / "conf").string());
    EXPECT_EQ(desktopDirectory(), std::filesystem::path()) << "no desktop directory at all";
    std::filesystem::create_directory(home / "Desktop");
    EXPECT_EQ(desktopDirectory(), home / "Desktop");
    std::filesystem::create_directories(home / "conf");
    std::filesystem::create_directory(home / "桌面");
    writeFile(home / "conf" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(desktopDirectory(), home / "桌面");
    std::filesystem::create_directory_symlink(home / "桌面", home / "link");
    writeFile(home / "conf" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/link/\"\n");
    EXPECT_EQ(desktopDirectory(), home / "桌面") << "the real path";
}

// The desktop line of real user-dirs.dirs files, read by us and by
// xdg-user-dir (which sources the file with the shell), case by case. A
// desktop that is the home folder itself is read as the home folder, so a
// program started from there is refused.
TEST(DesktopFolder, ReadsUserDirsAsXdgUserDirDoes) {
    TempDir home;
    const ScopedEnvironment homeVariable("HOME", home.path().string());
    const ScopedEnvironment configVariable("XDG_CONFIG_HOME", (home / "conf").string());
    std::filesystem::create_directories(home / "conf");
    std::filesystem::create_directories(home / "桌面");
    std::filesystem::create_directories(home / "elsewhere");
    struct Case {
        std::string line;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME\"", home.path()},
        {"XDG_DESKTOP_DIR=\"$HOME/\"", home.path()},
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"", home / "桌面"},
        {"XDG_DESKTOP_DIR=\"" + (home / "elsewhere").string() + "\"", home / "elsewhere"},
    };
    for (const Case& c : cases) {
        writeFile(home / "conf" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n" + c.line + "\n");
        const std::filesystem::path ours = desktopDirectory();
        EXPECT_EQ(ours, c.expected) << c.line;
        ASSERT_EQ(runProcess({"xdg-user-dir", "DESKTOP"}, {.stdoutTo = home / "xdg.out"}), 0) << c.line;
        std::string theirs = readFile(home / "xdg.out");
        if (theirs.ends_with('\n')) {
            theirs.pop_back();
        }
        EXPECT_EQ(ours, std::filesystem::canonical(theirs)) << c.line;
    }
    writeFile(home / "conf" / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
    EXPECT_TRUE(isDesktopRunDirectory({.runDirectory = home.path(), .desktopDirectory = desktopDirectory()}));
}

TEST(DesktopShortcut, QuotesTheProgramPathByTheDesktopEntryRules) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/opt/Trevolan/Trevolan", R"("/opt/Trevolan/Trevolan")"},
        {"/home/u/my tools/Trevolan", R"("/home/u/my tools/Trevolan")"},
        {R"(/home/u/"q"/Trevolan)", R"("/home/u/\\"q\\"/Trevolan")"},
        {"/home/u/$HOME/Trevolan", R"("/home/u/\\$HOME/Trevolan")"},
        {"/home/u/a`b/Trevolan", R"("/home/u/a\\`b/Trevolan")"},
        {R"(/home/u/back\slash/Trevolan)", R"("/home/u/back\\\\slash/Trevolan")"},
        {"/home/u/100%/Trevolan", R"("/home/u/100%%/Trevolan")"},
        {"/home/u/工具/Trevolan", R"("/home/u/工具/Trevolan")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopExecValue(c.path), c.exec) << c.path;
    }
}

// Real programs in folders with awkward names: desktop-file-validate accepts
// the entry, and GLib's launcher (gio), which reads Exec by the same rules,
// starts it.
TEST(DesktopShortcut, TheEntryIsValidAndStartsTheProgram) {
    for (const char* folder : {"plain", "my tools", "say \"hi\"", "$HOME and `x`", "back\\slash", "100%", "工具"}) {
        TempDir root;
        const auto directory = root / folder;
        std::filesystem::create_directory(directory);
        const auto program = directory / "Trevolan";
        writeFile(program, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        ::chmod(program.c_str(), 0755);
        const auto shortcut = root / "Trevolan.desktop";
        ASSERT_TRUE(makeDesktopShortcut(shortcut, program));
        EXPECT_FALSE(makeDesktopShortcut(shortcut, "/elsewhere")) << "an existing entry is kept";
        EXPECT_EQ(runProcess({"desktop-file-validate", shortcut.string()}, {.stdoutTo = root / "validate.log"}), 0)
            << folder << ": " << readFile(root / "validate.log");
        // GLib looks for the program before it expands "%%", so a path with
        // "%" is only checked by the validator.
        if (std::string_view(folder).find('%') == std::string_view::npos) {
            runProcess({"gio", "launch", shortcut.string()},
                       {.stdoutTo = root / "gio.log", .stderrTo = root / "gio.err"});
            EXPECT_TRUE(update::test::waitForFile(directory / "started", std::chrono::seconds(10)))
                << folder << ": " << readFile(root / "gio.err");
        }
    }
}

}  // namespace
}  // namespace trevolan::app
