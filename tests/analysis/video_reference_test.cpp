#include "analysis/video_reference.h"

#include <gtest/gtest.h>

namespace trevolan::analysis {
namespace {

struct ShareMessageCase {
    const char* what;
    const char* host;
    const char* reference;
    const char* address;  // what goes on to the short-link request
};

class ShareMessageAddressTest : public ::testing::TestWithParam<ShareMessageCase> {};

TEST_P(ShareMessageAddressTest, TakesTheFirstShortLinkOfTheMessage) {
    const ShareMessageCase& c = GetParam();
    EXPECT_EQ(shareMessageAddress(c.reference, c.host), c.address) << c.what;
}

const ShareMessageCase kShareMessages[] = {
    {"the phone app's message", "v.douyin.com",
     "8.76 复制打开抖音，看看【某某的作品】标题 #话题 https://v.douyin.com/AbCd123/ 02/18 eBt:/",
     "https://v.douyin.com/AbCd123/"},
    {"full-width comma right after", "v.douyin.com", "看看https://v.douyin.com/AbCd123/，复制此链接",
     "https://v.douyin.com/AbCd123/"},
    {"closing bracket right after", "v.douyin.com", "【作品 https://v.douyin.com/AbCd123/】",
     "https://v.douyin.com/AbCd123/"},
    {"full-width space right after", "v.douyin.com", "复制 https://v.douyin.com/AbCd123/\xE3\x80\x80打开",
     "https://v.douyin.com/AbCd123/"},
    {"line break right after", "v.douyin.com", "标题\nhttps://v.douyin.com/AbCd123/\n复制",
     "https://v.douyin.com/AbCd123/"},
    {"plain http, upper-case scheme", "v.douyin.com", "看看 HTTP://v.douyin.com/AbCd123/ 吧",
     "HTTP://v.douyin.com/AbCd123/"},
    {"a loopback host with a port", "127.0.0.1:8080", "复制 http://127.0.0.1:8080/iRNBho6u/ 打开",
     "http://127.0.0.1:8080/iRNBho6u/"},
    {"another host's link first", "v.douyin.com",
     "来自 https://www.example.com/a 的 https://v.douyin.com/First1/ 和 https://v.douyin.com/Second2/",
     "https://v.douyin.com/First1/"},
    {"two links of the host", "v.douyin.com", "https://v.douyin.com/First1/ https://v.douyin.com/Second2/",
     "https://v.douyin.com/First1/"},
    {"no http address: unchanged", "v.douyin.com", "复制打开抖音 v.douyin.com/AbCd123/ 看看",
     "复制打开抖音 v.douyin.com/AbCd123/ 看看"},
    {"a bare address: unchanged", "v.douyin.com", "https://v.douyin.com/AbCd123/?a=1&b=%20",
     "https://v.douyin.com/AbCd123/?a=1&b=%20"},
};

INSTANTIATE_TEST_SUITE_P(Messages, ShareMessageAddressTest, ::testing::ValuesIn(kShareMessages),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

}  // namespace
}  // namespace trevolan::analysis
