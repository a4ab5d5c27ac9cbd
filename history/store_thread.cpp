#include "history/store_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace trevolan::history {
namespace {

// The store threads that run, for the program's end. Made once and never
// freed: a thread left running may end while the program exits.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningThreads& runningThreads() {
    static auto* threads = new RunningThreads;
    return *threads;
}

}  // namespace

struct StoreThread::Shared {
    explicit Shared(AnalysisHistory owned) : history(std::move(owned)) {}

    struct Job {
        std::string tag;
        Work work;
        std::function<void()> dropped;
        bool overtaken = false;
    };

    // The queue and the flags below it.
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<Job> queue;
    bool ownerGone = false;
    bool running = false;  // a job is under way

    // Held while an answer runs; the owner's going takes it, so that no
    // answer runs after the destructor.
    std::mutex answering;
    bool answersGone = false;

    AnalysisHistory history;
};

StoreThread::StoreThread(AnalysisHistory history) : m_shared(std::make_shared<Shared>(std::move(history))) {
    {
        RunningThreads& threads = runningThreads();
        const std::lock_guard lock(threads.mutex);
        ++threads.count;
    }
    m_thread = std::thread(serve, m_shared);
}

StoreThread::~StoreThread() {
    {
        const std::lock_guard lock(m_shared->answering);
        m_shared->answersGone = true;
    }
    bool running = false;
    std::deque<Shared::Job> dropped;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->ownerGone = true;
        running = m_shared->running;
        dropped.swap(m_shared->queue);
    }
    m_shared->posted.notify_all();
    // An idle thread ends at once; one inside a job may be held for a
    // connect's whole time-out, and is left to end by itself.
    if (running) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

void StoreThread::enqueue(std::string tag, Work work, std::function<void()> dropped) {
    {
        const std::lock_guard lock(m_shared->mutex);
        if (!tag.empty()) {
            for (Shared::Job& queued : m_shared->queue) {
                queued.overtaken = queued.overtaken || queued.tag == tag;
            }
        }
        m_shared->queue.push_back(
            {.tag = std::move(tag), .work = std::move(work), .dropped = std::move(dropped), .overtaken = false});
    }
    m_shared->posted.notify_one();
}

void StoreThread::serve(std::shared_ptr<Shared> shared) {
    for (;;) {
        Shared::Job job;
        {
            std::unique_lock lock(shared->mutex);
            shared->running = false;
            shared->posted.wait(lock, [&] { return shared->ownerGone || !shared->queue.empty(); });
            if (shared->ownerGone) {
                break;
            }
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->running = true;
        }
        const std::function<void()> answer = job.overtaken ? std::move(job.dropped) : job.work(shared->history);
        const std::lock_guard lock(shared->answering);
        if (!shared->answersGone) {
            answer();
        }
    }
    // The history goes here when the owner has gone first: its connection is
    // closed on this thread, after the job that held it.
    shared.reset();
    RunningThreads& threads = runningThreads();
    {
        const std::lock_guard lock(threads.mutex);
        --threads.count;
    }
    threads.ended.notify_all();
}

bool StoreThread::leftThreadsEnded(std::chrono::milliseconds grace) {
    RunningThreads& threads = runningThreads();
    std::unique_lock lock(threads.mutex);
    return threads.ended.wait_for(lock, grace, [&] { return threads.count == 0; });
}

}  // namespace trevolan::history
