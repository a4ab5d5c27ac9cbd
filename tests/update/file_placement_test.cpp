#include "update/file_placement.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace trevolan::update {
namespace {

using trevolan::test::readFile;
using trevolan::test::TempDir;
using trevolan::test::writeFile;

TEST(ReplaceFileTest, SwapsInTheNewFileAndKeepsItsMode) {
    TempDir dir;
    const auto target = dir / "out.csv";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    const FileWriteResult written = replaceFile(target, "new");
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(readFile(target), "new");
    struct stat info {};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640U);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ReplaceFileTest, AFailureLeavesWhatWasThere) {
    TempDir dir;
    // A folder in the target's place cannot be replaced by a file.
    const auto target = dir / "taken";
    std::filesystem::create_directory(target);
    writeFile(target / "kept", "x");
    const FileWriteResult written = replaceFile(target, "new");
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.empty());
    EXPECT_EQ(readFile(target / "kept"), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";

    const FileWriteResult missing = replaceFile(dir / "no-such-folder" / "out.csv", "new");
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace trevolan::update
