#include "tests/http/connect_tunnel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace trevolan::http::test {
namespace {

// The port of "CONNECT host:port HTTP/1.1", 0 when there is none.
int connectPort(const std::string& requestLine) {
    const auto end = requestLine.rfind(' ');
    const auto colon = requestLine.rfind(':', end);
    if (requestLine.rfind("CONNECT ", 0) != 0 || end == std::string::npos || colon == std::string::npos) {
        return 0;
    }
    int port = 0;
    for (std::size_t i = colon + 1; i < end; ++i) {
        const char c = requestLine[i];
        if (c < '0' || c > '9' || port > 65535) {
            return 0;
        }
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? port : 0;
}

int connectToLoopback(int port) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (upstream >= 0 && ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return upstream;
    }
    if (upstream >= 0) {
        ::close(upstream);
    }
    return -1;
}

// Copies what one side sends to the other; false when a side has closed.
bool pass(int from, int to) {
    char buffer[16384];
    const auto n = ::recv(from, buffer, sizeof buffer, 0);
    return n > 0 && RawServer::sendAll(to, std::string(buffer, static_cast<std::size_t>(n)));
}

void relay(const RawServer& server, int client, int upstream) {
    pollfd sides[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!server.stopping()) {
        sides[0].revents = sides[1].revents = 0;
        if (::poll(sides, 2, 20) <= 0) {
            continue;
        }
        if ((sides[0].revents != 0 && !pass(client, upstream)) || (sides[1].revents != 0 && !pass(upstream, client))) {
            return;
        }
    }
}

}  // namespace

RawServer::Handler connectTunnel() {
    return [](RawServer& server, int client, const std::string& request) {
        const int port = connectPort(requestLineOf(request));
        const int upstream = port > 0 ? connectToLoopback(port) : -1;
        if (upstream < 0) {
            RawServer::sendAll(client, httpResponse("502 Bad Gateway", {}, ""));
            return;
        }
        if (RawServer::sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
            relay(server, client, upstream);
        }
        ::close(upstream);
    };
}

}  // namespace trevolan::http::test
