#include "history/store_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/history_store.h"
#include "tests/history/silent_server.h"
#include "tests/support/temp_dir.h"

namespace trevolan::history {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One answer of a store thread: the job's name, and its result (none for a
// dropped job).
using Answer = std::pair<Text, std::optional<Text>>;

// The answers a store thread gives, in the order they come.
class Answers {
public:
    std::function<void(std::optional<Text>)> to(Text job) {
        return [this, job = std::move(job)](std::optional<Text> result) {
            {
                const std::lock_guard lock(m_mutex);
                m_answers.emplace_back(job, std::move(result));
            }
            m_came.notify_all();
        };
    }

    // The answers once `count` came, or those that came within a minute.
    std::vector<Answer> wait(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_came.wait_for(lock, 60s, [&] { return m_answers.size() >= count; });
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_came;
    std::vector<Answer> m_answers;
};

// A job that adds its name to a setting of the store and gives what the
// setting then holds: the order the jobs ran in, as the store saw it.
std::function<Text(AnalysisHistory&)> addedToRan(const Text& name) {
    return [name](AnalysisHistory& history) {
        HistoryStore& store = history.store();
        const Text ran = store.setting("ran").value.value_or("") + name + " ";
        static_cast<void>(store.setSetting("ran", ran));
        return ran;
    };
}

// Holds the store's thread inside a job until opened, so that the jobs
// posted meanwhile wait in the queue.
class Gate {
public:
    std::function<Text(AnalysisHistory&)> job() {
        return [this](AnalysisHistory&) {
            m_entered.set_value();
            m_open.get_future().wait();
            return Text("gate");
        };
    }
    void waitEntered() { m_entered.get_future().wait(); }
    void open() { m_open.set_value(); }

private:
    std::promise<void> m_entered;
    std::promise<void> m_open;
};

class StoreThreadTest : public ::testing::Test {
protected:
    // What another program reads in the file: the jobs that ran, in order.
    static Text ranIn(const fs::path& file) {
        HistoryStore reader(file);
        return reader.setting("ran").value.value_or("");
    }

    trevolan::test::TempDir m_dir;
};

// Jobs run one at a time in the order they were posted, each seeing the
// writes of those before it, and are answered in that order. An answer may
// post a job, which takes its place after those already queued.
TEST_F(StoreThreadTest, RunsJobsInTheOrderPostedAndAnswersEach) {
    const fs::path file = m_dir / "history.sqlite3";
    Answers answers;
    Gate gate;
    StoreThread thread{AnalysisHistory(file)};
    thread.post<Text>(gate.job(), answers.to("gate"));
    gate.waitEntered();
    thread.post<Text>(addedToRan("a"), [&](std::optional<Text> result) {
        answers.to("a")(std::move(result));
        thread.post<Text>(addedToRan("from-a"), answers.to("from-a"));
    });
    for (const char* name : {"b", "c", "d"}) {
        thread.post<Text>(addedToRan(name), answers.to(name));
    }
    gate.open();

    EXPECT_EQ(answers.wait(6), (std::vector<Answer>{{"gate", "gate"},
                                                    {"a", "a "},
                                                    {"b", "a b "},
                                                    {"c", "a b c "},
                                                    {"d", "a b c d "},
                                                    {"from-a", "a b c d from-a "}}));
    EXPECT_EQ(ranIn(file), "a b c d from-a ");
}

// A job posted with a tag drops the job of its tag still in the queue, which
// never runs and is answered with nothing in its turn; a job of the tag
// already under way runs on.
TEST_F(StoreThreadTest, ANewerJobOfATagDropsTheOneStillQueued) {
    const struct {
        const char* what;
        Text gateTag;                // the tag of the job under way
        std::vector<Text> tags;      // of the jobs posted meanwhile, named 0, 1, …
        std::vector<bool> answered;  // with a result, or dropped
        Text ran;
    } cases[] = {
        {"untagged jobs all run", "", {"", "", ""}, {true, true, true}, "0 1 2 "},
        {"the newest of a tag runs", "", {"reload", "reload", "reload"}, {false, false, true}, "2 "},
        {"a write between two reloads keeps its place", "", {"reload", "", "reload"}, {false, true, true}, "1 2 "},
        {"a tag drops only its own",
         "",
         {"reload", "deliver", "reload", "deliver"},
         {false, false, true, true},
         "2 3 "},
        {"the job under way is never dropped", "reload", {"reload"}, {true}, "0 "},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = m_dir / ("history-" + std::to_string(number++) + ".sqlite3");
        Answers answers;
        Gate gate;
        {
            StoreThread thread{AnalysisHistory(file)};
            thread.post<Text>(gate.job(), answers.to("gate"), c.gateTag);
            gate.waitEntered();
            for (std::size_t job = 0; job < c.tags.size(); ++job) {
                thread.post<Text>(addedToRan(std::to_string(job)), answers.to(std::to_string(job)), c.tags[job]);
            }
            gate.open();
            const std::vector<Answer> got = answers.wait(1 + c.tags.size());
            ASSERT_EQ(got.size(), 1 + c.tags.size());
            EXPECT_EQ(got.front(), Answer("gate", "gate"));
            for (std::size_t job = 0; job < c.tags.size(); ++job) {
                EXPECT_EQ(got[1 + job].first, std::to_string(job));
                EXPECT_EQ(got[1 + job].second.has_value(), c.answered[job]) << "job " << job;
            }
        }
        EXPECT_EQ(ranIn(file), c.ran);
    }
}

// The owner goes while the thread is inside a connect to a server that
// accepts and never answers: it does not wait for the connect (the client
// still holds the connection when it is gone), the job queued behind never
// runs, and nothing is answered. The thread ends by itself once the connect
// does.
TEST_F(StoreThreadTest, TheOwnerGoingWaitsForNoJobNotEvenAConnect) {
    test::SilentServer server;
    struct Seen {
        std::atomic<int> answers{0};
        std::atomic<bool> queuedJobRan{false};
    };
    const auto seen = std::make_shared<Seen>();
    {
        // Well past the test's own time-out: a destructor that waited would hang.
        StoreThread thread{AnalysisHistory(
            parseStoreAddress(server.address("connect_timeout=3600&sslmode=disable&gssencmode=disable")))};
        thread.post<Result<>>([](AnalysisHistory& history) { return history.store().open(); },
                              [seen](std::optional<Result<>>) { ++seen->answers; });
        thread.post<bool>(
            [seen](AnalysisHistory&) {
                seen->queuedJobRan = true;
                return true;
            },
            [seen](std::optional<bool>) { ++seen->answers; });
        ASSERT_TRUE(server.waitForConnections(1, 60s));
    }
    EXPECT_EQ(server.openConnections(), 1) << "the connect ended before the owner went";
    EXPECT_FALSE(StoreThread::leftThreadsEnded(0ms));

    server.hangUp();
    EXPECT_TRUE(StoreThread::leftThreadsEnded(60s));
    EXPECT_EQ(seen->answers, 0);
    EXPECT_FALSE(seen->queuedJobRan);
}

}  // namespace
}  // namespace trevolan::history
