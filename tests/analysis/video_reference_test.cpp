#include "analysis/video_reference.h"

#include <gtest/gtest.h>

#include <optional>

namespace trevolan::analysis {
namespace {

struct ShortLinkCase {
    const char* what;
    const char* host;
    const char* reference;
    std::optional<Text> link;  // what goes on to the short-link request; none: nothing does
};

class ShortLinkInTest : public ::testing::TestWithParam<ShortLinkCase> {};

TEST_P(ShortLinkInTest, TakesTheFirstAddressOnTheShortLinkHostAlone) {
    const ShortLinkCase& c = GetParam();
    EXPECT_EQ(shortLinkIn(c.reference, c.host), c.link) << c.what;
}

const ShortLinkCase kReferences[] = {
    // Share messages as the phone app copies them.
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
     "http://v.douyin.com/AbCd123/"},
    {"upper-case host", "v.douyin.com", "https://V.DOUYIN.COM/AbCd123/", "https://V.DOUYIN.COM/AbCd123/"},
    {"a loopback host with a port", "127.0.0.1:8080", "复制 http://127.0.0.1:8080/iRNBho6u/ 打开",
     "http://127.0.0.1:8080/iRNBho6u/"},
    {"an IPv6 host with a port", "[::1]:8080", "http://[::1]:8080/iRNBho6u/", "http://[::1]:8080/iRNBho6u/"},
    {"the scheme's own port named", "v.douyin.com", "https://v.douyin.com:443/AbCd123/",
     "https://v.douyin.com:443/AbCd123/"},
    {"another host's link first", "v.douyin.com",
     "来自 https://www.example.com/a 的 https://v.douyin.com/First1/ 和 https://v.douyin.com/Second2/",
     "https://v.douyin.com/First1/"},
    {"two links of the host", "v.douyin.com", "https://v.douyin.com/First1/ https://v.douyin.com/Second2/",
     "https://v.douyin.com/First1/"},
    {"a bare address", "v.douyin.com", "https://v.douyin.com/AbCd123/?a=1&b=%20",
     "https://v.douyin.com/AbCd123/?a=1&b=%20"},
    {"a planted address before the link", "v.douyin.com",
     "看看 http://127.0.0.1:18950/a?v.douyin.com https://v.douyin.com/AbCd123/", "https://v.douyin.com/AbCd123/"},

    // Addresses that hold the host's name but go elsewhere: nothing is asked.
    {"the host in the query", "v.douyin.com", "http://127.0.0.1:18950/internal-admin?action=x&v.douyin.com",
     std::nullopt},
    {"the host in a share message's planted address", "v.douyin.com",
     "复制打开抖音 http://127.0.0.1:18950/internal-admin?action=x&v.douyin.com 看看", std::nullopt},
    {"the host in the path", "v.douyin.com", "https://evil.test/v.douyin.com/AbCd123/", std::nullopt},
    {"the host after #", "v.douyin.com", "http://127.0.0.1:18950/#v.douyin.com", std::nullopt},
    {"the host as the user name", "v.douyin.com", "https://v.douyin.com@127.0.0.1:18950/AbCd123/", std::nullopt},
    {"the host and a port as the user name", "127.0.0.1:8080", "http://127.0.0.1:8080@127.0.0.1:18950/", std::nullopt},
    {"a backslash before @", "v.douyin.com", "http://127.0.0.1:18950\\@v.douyin.com/AbCd123/", std::nullopt},
    {"a longer name ending in the host", "v.douyin.com", "https://xv.douyin.com/AbCd123/", std::nullopt},
    {"a name under the host", "v.douyin.com", "https://a.v.douyin.com/AbCd123/", std::nullopt},
    {"the host as the start of a name", "v.douyin.com", "https://v.douyin.com.evil.test/AbCd123/", std::nullopt},
    {"another port than the scheme's", "v.douyin.com", "https://v.douyin.com:8443/AbCd123/", std::nullopt},
    {"another port than the setting's", "127.0.0.1:8080", "http://127.0.0.1:18950/iRNBho6u/", std::nullopt},
    {"no port where the setting names one", "127.0.0.1:8080", "http://127.0.0.1/iRNBho6u/", std::nullopt},
    {"the setting's port in the path", "127.0.0.1:8080", "http://127.0.0.1:18950/127.0.0.1:8080/", std::nullopt},
    {"another scheme", "v.douyin.com", "ftp://v.douyin.com/AbCd123/", std::nullopt},
    {"no scheme", "v.douyin.com", "复制打开抖音 v.douyin.com/AbCd123/ 看看", std::nullopt},
    {"no host setting", "", "https://v.douyin.com/AbCd123/", std::nullopt},
    {"a video id", "v.douyin.com", "7301234567890123456", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(References, ShortLinkInTest, ::testing::ValuesIn(kReferences),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

}  // namespace
}  // namespace trevolan::analysis
