#include "update/component_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"
#include "tests/update/update_test_support.h"

namespace trevolan::update {
namespace {

using trevolan::test::TempDir;
using trevolan::test::writeFile;

class ComponentCheckTest : public ::testing::Test {
protected:
    ComponentCheckTest() { test::writeRecordingUpdater(m_dir.path()); }
    StartOutcome check(platform::InstallForm form = platform::InstallForm::Portable) {
        return checkRequiredComponent({.runDirectory = m_dir.path(),
                                       .componentDownloadUrl = "https://cdn.example.com/c/node.so",
                                       .files = {.updater = "update", .component = "node.so"},
                                       .boxes = m_boxes,
                                       .form = form});
    }
    std::filesystem::path component() const { return m_dir / "node.so"; }

    TempDir m_dir;
    test::RecordingBoxes m_boxes;
};

TEST_F(ComponentCheckTest, AnyEntryOfTheNameCounts) {
    const std::function<void(const std::filesystem::path&)> makers[] = {
        [](const auto& p) { writeFile(p, "\x7f" "ELF"); },
        [](const auto& p) { writeFile(p, ""); },
        [](const auto& p) { std::filesystem::create_directory(p); },
        [](const auto& p) { std::filesystem::create_symlink("nowhere", p); },
    };
    for (const auto& make : makers) {
        make(component());
        EXPECT_EQ(check(), StartOutcome::Continue);
        EXPECT_TRUE(m_boxes.shown.empty());
        std::filesystem::remove(component());
    }
}

TEST_F(ComponentCheckTest, WhenMissingSaysSoThenStartsTheUpdaterAndEnds) {
    EXPECT_EQ(check(), StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "软件缺少必要运行组件 即将下载 请下载完毕之后重启本程序");
    EXPECT_EQ(m_boxes.shown[0].caption, "信息：");
    EXPECT_EQ(m_boxes.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(test::waitForFile(m_dir / "updater-args"),
              "xzdz=https://cdn.example.com/c/node.so/////wjm=node.so&zxml=&");
    EXPECT_EQ(test::waitForFile(m_dir / "updater-argc"), "1");
}

// The package brings the component: a missing one is not downloaded (the
// updater would write into the package's folder); the box says how to
// reinstall, and the program ends.
TEST_F(ComponentCheckTest, PackagedWhenMissingNamesTheReinstall) {
    EXPECT_EQ(check(platform::InstallForm::Packaged), StartOutcome::EndProgram);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, kPackagedComponentMissingText);
    EXPECT_NE(m_boxes.shown[0].text.find(kPackageReinstallCommand), std::string::npos);
    EXPECT_EQ(m_boxes.shown[0].caption, "信息：");
    writeFile(component(), "");
    m_boxes.shown.clear();
    EXPECT_EQ(check(platform::InstallForm::Packaged), StartOutcome::Continue);
    EXPECT_TRUE(m_boxes.shown.empty());
}

}  // namespace
}  // namespace trevolan::update
