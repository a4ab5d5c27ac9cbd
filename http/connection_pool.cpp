#include "http/connection_pool.h"

namespace trevolan::http {

ConnectionPool& ConnectionPool::forThisThread() {
    thread_local ConnectionPool pool;
    return pool;
}

ConnectionPool::ConnectionPool() : m_share(curl_share_init()) {
    if (m_share == nullptr) {
        return;
    }
    const bool ok = curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
                    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) {
        curl_share_cleanup(m_share);
        m_share = nullptr;
    }
}

ConnectionPool::~ConnectionPool() {
    if (m_share != nullptr) {
        // Closes the pooled connections; every handle using the pool is gone by now.
        curl_share_cleanup(m_share);
    }
}

}  // namespace trevolan::http
