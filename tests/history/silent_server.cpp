/*
 * Runs a loopback TCP listener that takes connections and leaves them unanswered. The constructor
 * opens the listener and the m_wake pipe, then starts serve() on its own thread. serve() stores
 * accepted descriptors in m_connections under m_mutex and wakes waitForConnections(). hangUp(),
 * which the destructor also calls, writes to the pipe, joins the thread and then closes the
 * listener and the connections.
 */
#include "tests/history/silent_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace trevolan::history::test {

SilentServer::SilentServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Port 0 let the system choose a free port; getsockname tells which one it took.
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last because serve() polls the listener and the pipe at once.
    m_thread = std::thread([this] { serve(); });
}

SilentServer::~SilentServer() {
    hangUp();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string SilentServer::address(const std::string& options) const {
    return "postgresql://127.0.0.1:" + std::to_string(m_port) + "/trevolan" + (options.empty() ? "" : "?" + options);
}

void SilentServer::serve() {
    for (;;) {
        pollfd waits[] = {{.fd = m_listener, .events = POLLIN, .revents = 0},
                          {.fd = m_wake[0], .events = POLLIN, .revents = 0}};
        if (::poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0) {
            return;
        }
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_connections.push_back(connection);
        }
        m_accepted.notify_all();
    }
}

bool SilentServer::waitForConnections(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_accepted.wait_for(lock, timeout, [&] { return static_cast<int>(m_connections.size()) >= count; });
}

int SilentServer::connections() {
    const std::lock_guard lock(m_mutex);
    return static_cast<int>(m_connections.size());
}

int SilentServer::openConnections() {
    const std::lock_guard lock(m_mutex);
    int open = 0;
    for (const int connection : m_connections) {
        // What the client sent (a start-up packet) is read and dropped; an end
        // of stream means it closed the connection.
        char bytes[512];
        ssize_t got = 0;
        while ((got = ::recv(connection, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
        }
        // An open, idle connection gives -1 with EAGAIN and counts; 0 is the end of the stream and
        // does not.
        open += got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 1 : 0;
    }
    return open;
}

void SilentServer::hangUp() {
    {
        const std::lock_guard lock(m_mutex);
        // A hangUp() by a test followed by the destructor's must join the thread once.
        if (m_hungUp) {
            return;
        }
        m_hungUp = true;
    }
    const char stop = 's';
    static_cast<void>(::write(m_wake[1], &stop, 1));
    // The join comes before the closes, so that serve() cannot poll a closed descriptor or add a
    // connection after the loop below.
    m_thread.join();
    ::close(m_listener);
    const std::lock_guard lock(m_mutex);
    for (const int connection : m_connections) {
        ::close(connection);
    }
}

}  // namespace trevolan::history::test
