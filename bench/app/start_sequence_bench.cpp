// The start sequence before the window, in a fresh run directory each time
// (so the shortcut and the updater are written): with no notice server host,
// and with the notice server refusing connections.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/start_sequence.h"
#include "resources/updaterImage.h"

namespace {

using namespace trevolan;

class NoBoxes : public update::MessageBoxes {
public:
    void show(const update::MessageBoxText&) override {}
};

// A loopback port that is bound but not listening: connections are refused.
int refusingPort(int& socketOut) {
    socketOut = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socketOut, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(socketOut, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void runSequence(benchmark::State& state, const std::string& host) {
    std::string pattern = (std::filesystem::temp_directory_path() / "trevolan-bench-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data());
    std::filesystem::create_directory(root / "Desktop");
    NoBoxes boxes;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto run = root / ("run" + std::to_string(round++));
        std::filesystem::create_directory(run);
        std::ofstream(run / "node.so").put('\0');
        std::filesystem::remove(root / "Desktop" / "Trevolan.desktop");
        state.ResumeTiming();
        const auto outcome = app::runStartSequence(
            {.runDirectory = run, .programFile = run / "Trevolan", .desktopDirectory = root / "Desktop"},
            {.noticeServerHost = host,
             .files = {.program = "Trevolan", .updater = "update", .component = "node.so"},
             .shortcutFileName = "Trevolan.desktop"},
            resources::updaterImage(), boxes);
        benchmark::DoNotOptimize(outcome);
    }
    std::filesystem::remove_all(root);
}

void BM_StartSequenceNoNoticeHost(benchmark::State& state) {
    runSequence(state, "");
}
BENCHMARK(BM_StartSequenceNoNoticeHost)->Unit(benchmark::kMillisecond);

void BM_StartSequenceNoticeServerRefusing(benchmark::State& state) {
    int socket = -1;
    const int port = refusingPort(socket);
    runSequence(state, "127.0.0.1:" + std::to_string(port));
    ::close(socket);
}
BENCHMARK(BM_StartSequenceNoticeServerRefusing)->Unit(benchmark::kMillisecond);

}  // namespace
