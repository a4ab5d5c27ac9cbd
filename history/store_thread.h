#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "history/analysis_history.h"

namespace trevolan::history {

// The history's work on a thread of its own, for a front end that must never
// wait for the store (a team's server that does not answer holds a connect
// for its whole time-out). The thread owns the history, and with it the
// store and its connection; it takes the posted jobs from a queue under a
// mutex and a condition variable and runs them one at a time, in the order
// they were posted.
//
// Each job is answered once, on the store's thread, in the order the jobs
// were posted: with its result once it ran. A job posted with a tag drops the
// job of the same tag still waiting in the queue (a reload overtaken by a
// newer one): that one never runs and is answered with nothing in its turn.
// A job of the tag already under way runs to its end and is answered as usual.
// Work and answers must not throw (the store's operations never do).
//
// The destructor waits for nothing. Jobs still queued are dropped unanswered;
// a job under way (a connect to a server that does not answer) is left to end
// on the thread, which then ends by itself. Once the destructor has returned
// no answer is called, so an answer may use what the owner owns (answers run
// under a lock the destructor takes). Everything the thread itself touches —
// the queue, the history, that lock — it holds a share of, so none is freed
// under it. A program that ends while a thread is left running asks
// leftThreadsEnded (below) first.
class StoreThread {
public:
    explicit StoreThread(AnalysisHistory history);
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Queues `work` to run on the store's thread; `answer` gets its result,
    // or nothing when the job was dropped. An answer may post further jobs.
    template <typename T>
    void post(std::function<T(AnalysisHistory&)> work, std::function<void(std::optional<T>)> answer,
              std::string tag = {}) {
        enqueue(
            std::move(tag),
            [work = std::move(work), answer](AnalysisHistory& history) -> std::function<void()> {
                return [result = work(history), answer]() mutable { answer(std::move(result)); };
            },
            [answer] { answer(std::nullopt); });
    }

    // For a program's end, once the owners have gone: waits up to `grace` for
    // the threads left running a job to end; whether every one did. A program
    // that ends with one still running must end at once (std::_Exit), so that
    // no library's clean-up at exit (OpenSSL's, say) runs under it.
    static bool leftThreadsEnded(std::chrono::milliseconds grace);

private:
    struct Shared;
    // Runs a job's work; gives the call that answers it.
    using Work = std::function<std::function<void()>(AnalysisHistory&)>;

    void enqueue(std::string tag, Work work, std::function<void()> dropped);
    static void serve(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace trevolan::history
