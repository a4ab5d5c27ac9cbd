#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trevolan::history::test {

// A team's database server that has hung: it listens on 127.0.0.1 and an
// ephemeral port, accepts every connection and never sends a byte, so that a
// client's connect waits for its whole time-out. It tells how many
// connections it took and whether their clients still hold them. It stops
// listening and hangs up on every client when it goes (or at hangUp).
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return m_port; }
    // A connection URI of a database on it, with libpq options ("a=1&b=2") when given.
    std::string address(const std::string& options = {}) const;

    // Whether `count` connections have come within `timeout`.
    bool waitForConnections(int count, std::chrono::milliseconds timeout);
    // The connections taken so far.
    int connections();
    // The connections taken whose client has not closed them.
    int openConnections();
    // Stops listening and closes every connection.
    void hangUp();

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};  // written once to stop serve()
    std::mutex m_mutex;
    std::condition_variable m_accepted;
    std::vector<int> m_connections;
    bool m_hungUp = false;
    std::thread m_thread;
};

}  // namespace trevolan::history::test
