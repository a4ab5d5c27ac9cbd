#pragma once

#include <curl/curl.h>

namespace trevolan::http {

// Kept-alive connections, DNS answers and TLS sessions shared by the request
// objects of one thread, so that an object made for a single call still finds
// the connection that the call before it left open. Cookies are not shared:
// each object keeps its own store. One pool per thread, because libcurl's
// shared connection cache must not be used by two threads at once.
class ConnectionPool {
public:
    static ConnectionPool& forThisThread();

    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Nothing when libcurl could not make the share; requests then connect afresh.
    CURLSH* share() const { return m_share; }

private:
    ConnectionPool();
    CURLSH* m_share = nullptr;
};

}  // namespace trevolan::http
