#include "update/updater_command.h"

#include <gtest/gtest.h>

namespace trevolan::update {
namespace {

struct BuildCase {
    const char* address;
    const char* fileName;
    const char* action;
    const char* expected;
};

// The two command lines the program makes, and the pieces standing as they are.
constexpr BuildCase kBuildCases[] = {
    {"https://cdn.example.com/x/node.so", "node.so", "", "xzdz=https://cdn.example.com/x/node.so/////wjm=node.so&zxml=&"},
    {"http://h.example/Trevolan?v=2&x=1", "Trevolan", "打开",
     "xzdz=http://h.example/Trevolan?v=2&x=1/////wjm=Trevolan&zxml=打开&"},
    {"", "node.so", "", "xzdz=/////wjm=node.so&zxml=&"},
};

TEST(UpdaterCommand, BuildsThePiecesAsTheyStand) {
    for (const BuildCase& c : kBuildCases) {
        EXPECT_EQ(buildUpdaterCommand(c.address, c.fileName, c.action), c.expected) << c.address;
    }
}

TEST(UpdaterCommand, ReadsBackWhatItBuilds) {
    for (const BuildCase& c : kBuildCases) {
        const ParsedCommand parsed = parseUpdaterCommand(c.expected);
        if (std::string_view(c.address).empty()) {
            EXPECT_EQ(parsed.error, CommandError::BadAddress);
            continue;
        }
        ASSERT_TRUE(parsed.command) << c.expected;
        EXPECT_EQ(parsed.command->address, c.address);
        EXPECT_EQ(parsed.command->fileName, c.fileName);
        EXPECT_EQ(parsed.command->action, c.action);
    }
}

TEST(UpdaterCommand, TheLastSeparatorEndsTheAddress) {
    const ParsedCommand parsed = parseUpdaterCommand("xzdz=HTTPS://h/a/////wjm=b/////wjm=c&zxml=&");
    ASSERT_TRUE(parsed.command);
    EXPECT_EQ(parsed.command->address, "HTTPS://h/a/////wjm=b");
    EXPECT_EQ(parsed.command->fileName, "c");
}

struct RejectCase {
    const char* line;
    CommandError error;
};

class UpdaterCommandRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(UpdaterCommandRejects, WithTheReason) {
    const ParsedCommand parsed = parseUpdaterCommand(GetParam().line);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.error, GetParam().error);
    EXPECT_FALSE(describeCommandError(parsed.error).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UpdaterCommandRejects,
    ::testing::Values(RejectCase{"", CommandError::Malformed}, RejectCase{"xzdz=&", CommandError::Malformed},
                      RejectCase{"xzdz=http://h/f/////wjm=f&zxml=", CommandError::Malformed},
                      RejectCase{"http://h/f/////wjm=f&zxml=&", CommandError::Malformed},
                      RejectCase{"xzdz=http://h/f&zxml=&", CommandError::Malformed},
                      RejectCase{"xzdz=http://h/f/////wjm=f&", CommandError::Malformed},
                      RejectCase{"xzdz=ftp://h/f/////wjm=f&zxml=&", CommandError::BadAddress},
                      RejectCase{"xzdz=file:///etc/passwd/////wjm=f&zxml=&", CommandError::BadAddress},
                      RejectCase{"xzdz=http:///////wjm=f&zxml=&", CommandError::BadAddress},
                      RejectCase{"xzdz=http://h/a b/////wjm=f&zxml=&", CommandError::BadAddress},
                      RejectCase{"xzdz=http://h/f/////wjm=&zxml=&", CommandError::BadFileName},
                      RejectCase{"xzdz=http://h/f/////wjm=..&zxml=&", CommandError::BadFileName},
                      RejectCase{"xzdz=http://h/f/////wjm=.bashrc&zxml=&", CommandError::BadFileName},
                      RejectCase{"xzdz=http://h/f/////wjm=a\nb&zxml=&", CommandError::BadFileName},
                      RejectCase{"xzdz=http://h/f/////wjm=f&zxml=运行&", CommandError::BadAction}));

TEST(UpdaterCommand, ANameWithADirectoryIsNoName) {
    // "/" cannot be in the name: the separator before it belongs to the address,
    // and what follows is checked as the name.
    EXPECT_FALSE(parseUpdaterCommand("xzdz=http://h/f/////wjm=../x&zxml=&").command);
    EXPECT_FALSE(isBareFileName("a/b"));
    EXPECT_TRUE(isBareFileName("node.so"));
    EXPECT_TRUE(isBareFileName("Trevolan"));
}

}  // namespace
}  // namespace trevolan::update
