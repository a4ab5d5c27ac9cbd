#include "update/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/http/loopback_server.h"

namespace trevolan::update {
namespace {

using http::DownloadEnd;
using http::test::httpResponse;
using http::test::RawServer;

// What the updater's two fetches make of each answer: the file streamed to
// its writer, the signature kept in memory up to a limit.
struct DownloadCase {
    const char* name;
    std::string response;
    bool writerRefuses;
    DownloadEnd fileEnd;
    DownloadEnd signatureEnd;  // with a limit of 100 bytes
    long httpStatus;
};

const DownloadCase kCases[] = {
    {"Fetched", httpResponse("200 OK", {}, "signed bytes"), false, DownloadEnd::Complete, DownloadEnd::Complete, 200},
    {"OverTheSignatureLimit", httpResponse("200 OK", {}, std::string(101, 's')), false, DownloadEnd::Complete,
     DownloadEnd::TooLarge, 200},
    {"NotFound", httpResponse("404 Not Found", {}, "missing"), false, DownloadEnd::HttpStatus, DownloadEnd::HttpStatus,
     404},
    {"CutOff", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort", false, DownloadEnd::Network,
     DownloadEnd::Network, 200},
    {"RedirectToFtp", httpResponse("302 Found", {"Location: ftp://127.0.0.1/x"}, ""), false, DownloadEnd::Refused,
     DownloadEnd::Refused, 302},
    {"WriterRefuses", httpResponse("200 OK", {}, "signed bytes"), true, DownloadEnd::SinkRefused, DownloadEnd::Complete,
     200},
};

void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.name;
}

class Download : public testing::TestWithParam<DownloadCase> {};

TEST_P(Download, ResultAsTheUpdaterReadsIt) {
    const DownloadCase& c = GetParam();
    RawServer server(RawServer::reply(c.response));

    std::string written;
    const DownloadResult file = download(server.url("/f"), [&](std::string_view piece) {
        written.append(piece);
        return !c.writerRefuses;
    });
    EXPECT_EQ(file.end, c.fileEnd) << file.detail;
    EXPECT_EQ(file.httpStatus, c.httpStatus);
    EXPECT_EQ(file.detail.empty(), !isNetworkFailure(file.end)) << file.detail;
    if (file.end == DownloadEnd::HttpStatus) {
        EXPECT_EQ(written, "") << "an error answer's body is no file";
    }

    // A plain GET, byte for byte as the updater has always sent it.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(http::test::requestLineOf(server.requests()[0]), "GET /f HTTP/1.1");
    EXPECT_EQ(http::test::headersAfterHost(server.requests()[0]), std::vector<std::string>{"Accept: */*"});

    std::string signature;
    const DownloadResult fetched = downloadText(server.url("/f.minisig"), signature, {.maxBytes = 100});
    EXPECT_EQ(fetched.end, c.signatureEnd) << fetched.detail;
    if (fetched.complete()) {
        EXPECT_EQ(signature, "signed bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Download, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DownloadCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(DownloadTest, ACancelRequestEndsIt) {
    RawServer server([](RawServer& self, int socket, const std::string&) {
        RawServer::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst");
        self.waitForStop();
    });
    DownloadProgress progress;
    const DownloadResult result = download(
        server.url("/f"),
        [&](std::string_view) {
            progress.cancelRequested = true;
            return true;
        },
        &progress);
    EXPECT_EQ(result.end, DownloadEnd::Cancelled);
    EXPECT_EQ(progress.received, 5U);
    EXPECT_EQ(progress.total, 1000U);
}

// A server that sends as fast as the client reads, for ever: the data never
// stops, so no stall check ends it; only the whole download's deadline can.
// (The server gives up by itself after 30 s, so that a regression ends as a
// complete download instead of hanging.)
TEST(DownloadTest, AnEndlessFastBodyEndsAtTheDeadline) {
    RawServer server(RawServer::trickle("HTTP/1.1 200 OK\r\n\r\n", std::string(64 * 1024, 'z'),
                                        std::chrono::milliseconds(0)));
    const DownloadBounds bounds{.deadline = std::chrono::milliseconds(300)};
    std::uint64_t received = 0;
    const DownloadResult file = download(
        server.url("/f"),
        [&](std::string_view piece) {
            received += piece.size();
            return true;
        },
        nullptr, bounds);
    EXPECT_EQ(file.end, DownloadEnd::DeadlinePassed) << file.detail;
    EXPECT_GT(received, 0U);

}

// A signature that trickles in, a byte every 10 ms: never a stall, and far
// from its size limit when the deadline passes.
TEST(DownloadTest, ATricklingSignatureEndsAtTheDeadline) {
    RawServer server(RawServer::trickle("HTTP/1.1 200 OK\r\n\r\n", "s", std::chrono::milliseconds(10)));
    std::string signature;
    const DownloadResult fetched = downloadText(server.url("/f.minisig"), signature,
                                                {.maxBytes = 16 * 1024, .deadline = std::chrono::milliseconds(300)});
    EXPECT_EQ(fetched.end, DownloadEnd::DeadlinePassed) << fetched.detail;
}

}  // namespace
}  // namespace trevolan::update
