#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "history/store_thread.h"

namespace trevolan::app {

// A window's side of a store thread: it posts the window's jobs and hands
// their answers to the window on the GUI thread, as queued calls to this
// object, a child of the window. An answer that comes after the window (and
// so this object) went is dropped: the store's thread reaches this object
// only under a lock its destructor takes. The store thread outlives it.
class StoreClient : public QObject {
public:
    StoreClient(history::StoreThread& thread, QObject* parent);
    ~StoreClient() override;
    StoreClient(const StoreClient&) = delete;
    StoreClient& operator=(const StoreClient&) = delete;

    // Runs `work` on the store's thread and `answer` here with its result; a
    // job overtaken by a newer one of its tag is not answered.
    template <typename T>
    void ask(std::function<T(history::AnalysisHistory&)> work, std::function<void(T)> answer, std::string tag = {}) {
        ++m_pending;
        m_thread.post<T>(
            std::move(work),
            [mailbox = m_mailbox, answer = std::move(answer)](std::optional<T> result) {
                const std::lock_guard lock(mailbox->mutex);
                if (mailbox->client != nullptr) {
                    QMetaObject::invokeMethod(
                        mailbox->client,
                        [client = mailbox->client, answer, result = std::move(result)]() mutable {
                            --client->m_pending;
                            if (result) {
                                answer(std::move(*result));
                            }
                        },
                        Qt::QueuedConnection);
                }
            },
            std::move(tag));
    }

    // Asks and waits for the answer in a loop of events, as the analysis
    // waits for the network: nothing when stopWaiting() came first.
    template <typename T>
    std::optional<T> askAndWait(std::function<T(history::AnalysisHistory&)> work) {
        auto wait = std::make_shared<Wait<T>>();
        QEventLoop loop;
        wait->loop = &loop;
        ask<T>(std::move(work), [wait](T result) {
            wait->result = std::move(result);
            if (wait->loop != nullptr) {
                wait->loop->quit();
            }
        });
        m_stopWait = [wait] {
            if (wait->loop != nullptr) {
                wait->loop->quit();
            }
        };
        loop.exec();
        wait->loop = nullptr;
        m_stopWait = nullptr;
        return std::move(wait->result);
    }
    void stopWaiting();

    // Jobs asked for and not answered (or dropped) yet.
    int pending() const { return m_pending; }

private:
    struct Mailbox {
        std::mutex mutex;
        StoreClient* client = nullptr;
    };
    template <typename T>
    struct Wait {
        std::optional<T> result;
        QEventLoop* loop = nullptr;
    };

    history::StoreThread& m_thread;
    std::shared_ptr<Mailbox> m_mailbox;
    int m_pending = 0;
    std::function<void()> m_stopWait;
};

}  // namespace trevolan::app
