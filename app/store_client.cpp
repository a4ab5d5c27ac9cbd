#include "app/store_client.h"

namespace trevolan::app {

StoreClient::StoreClient(history::StoreThread& thread, QObject* parent)
    : QObject(parent), m_thread(thread), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->client = this;
}

StoreClient::~StoreClient() {
    // Answers already posted to this object go with it (Qt drops the events
    // of a deleted object); none is posted after this.
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->client = nullptr;
}

void StoreClient::stopWaiting() {
    if (m_stopWait) {
        m_stopWait();
    }
}

}  // namespace trevolan::app
