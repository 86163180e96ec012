#include "Core/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vxai {
namespace {

using namespace std::chrono_literals;

// A one-shot signal with a bounded wait, so that a broken pool fails the test
// instead of hanging it.
class Signal {
public:
    void set() {
        std::lock_guard lock(_mutex);
        _set = true;
        _cv.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, timeout, [&] { return _set; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _set = false;
};

// Counts finished tasks and lets the test wait for a number of them.
class Countdown {
public:
    explicit Countdown(int n) : _left(n) {}
    void done() {
        std::lock_guard lock(_mutex);
        if (--_left <= 0) _cv.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 60s) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, timeout, [&] { return _left <= 0; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    int _left;
};

// Occupies the only worker of a one-thread pool until released, so that the
// tasks queued behind it are known not to have started.
void BlockWorker(ThreadPool& pool, Signal& started, Signal& release) {
    pool.enqueue([&](TaskController) {
        started.set();
        release.wait();
    });
    ASSERT_TRUE(started.wait());
}

TEST(ThreadPoolTest, TaskIdsCountFromOneAcrossBothKinds) {
    auto pool = ThreadPool::create(2);
    std::atomic<long long> plainId{-1};
    Countdown finished(2);
    pool->enqueue([&](TaskController c) {
        plainId = c.taskId();
        finished.done();
    });
    std::atomic<long long> stoppableId{-1};
    TaskHandle handle = pool->enqueueStoppable([&](TaskController c) {
        stoppableId = c.taskId();
        finished.done();
    });
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(plainId, 1);
    EXPECT_EQ(handle.taskId(), 2);
    EXPECT_EQ(stoppableId, 2);
}

TEST(ThreadPoolTest, EmptyFunctionQueuesNothing) {
    auto pool = ThreadPool::create(1);
    testing::internal::CaptureStderr();
    pool->enqueue({});
    TaskHandle empty = pool->enqueueStoppable({});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Recoverable assertion failed: taskFn in"), std::string::npos) << log;
    EXPECT_EQ(empty.taskId(), 0);
    empty.stop();  // does nothing
    // No id was used up by the empty calls.
    std::atomic<long long> id{-1};
    Signal ran;
    pool->enqueue([&](TaskController c) {
        id = c.taskId();
        ran.set();
    });
    ASSERT_TRUE(ran.wait());
    EXPECT_EQ(id, 1);
}

TEST(ThreadPoolTest, PlainTaskSeesNoStopRequest) {
    auto pool = ThreadPool::create(1);
    std::atomic<int> seen{-1};
    Signal ran;
    pool->enqueue([&](TaskController c) {
        seen = c.stopRequested() ? 1 : 0;
        ran.set();
    });
    ASSERT_TRUE(ran.wait());
    EXPECT_EQ(seen, 0);
}

TEST(ThreadPoolTest, StopReachesRunningTask) {
    auto pool = ThreadPool::create(1);
    Signal started, ended;
    std::atomic<bool> sawStop{false};
    TaskHandle handle = pool->enqueueStoppable([&](TaskController c) {
        const bool early = c.stopRequested();
        started.set();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!c.stopRequested() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        sawStop = !early && c.stopRequested();
        ended.set();
    });
    ASSERT_TRUE(started.wait());
    handle.stop();
    handle.stop();  // repeated calls are harmless
    ASSERT_TRUE(ended.wait());
    EXPECT_TRUE(sawStop);
    handle.stop();  // after the task finished: only sets a flag nobody reads
}

TEST(ThreadPoolTest, DroppedHandleStopsItsTaskWhichStillRuns) {
    auto pool = ThreadPool::create(1);
    Signal started, release, ran;
    BlockWorker(*pool, started, release);
    std::atomic<int> firstPoll{-1};
    {
        TaskHandle handle = pool->enqueueStoppable([&](TaskController c) {
            firstPoll = c.stopRequested() ? 1 : 0;
            ran.set();
        });
    }
    release.set();
    ASSERT_TRUE(ran.wait());
    EXPECT_EQ(firstPoll, 1);
}

// Which of four queued tasks see a stop request after the handles were moved
// around while the tasks waited behind a blocked worker.
TEST(ThreadPoolTest, HandleMoves) {
    auto pool = ThreadPool::create(1);
    Signal started, release;
    BlockWorker(*pool, started, release);
    Countdown finished(4);
    std::atomic<int> stopSeen[4] = {-1, -1, -1, -1};
    auto task = [&](int i) {
        return [&, i](TaskController c) {
            stopSeen[i] = c.stopRequested() ? 1 : 0;
            finished.done();
        };
    };

    TaskHandle kept;
    {
        TaskHandle source = pool->enqueueStoppable(task(0));
        TaskHandle target(std::move(source));
        EXPECT_EQ(source.taskId(), 0);
        EXPECT_EQ(target.taskId(), 2);  // the blocking task took id 1
        kept = std::move(target);  // kept was empty: nothing to stop
    }  // destroying the moved-from handles stops nothing

    TaskHandle slot = pool->enqueueStoppable(task(1));
    slot = pool->enqueueStoppable(task(2));  // replaces task 1's handle: task 1 is asked to stop
    TaskHandle& alias = slot;
    slot = std::move(alias);  // self-assignment keeps task 2 going

    TaskHandle dropped = pool->enqueueStoppable(task(3));
    dropped = TaskHandle();  // assigning an empty handle over it also stops it

    release.set();
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(stopSeen[0], 0) << "moved handle";
    EXPECT_EQ(stopSeen[1], 1) << "handle replaced by move-assignment";
    EXPECT_EQ(stopSeen[2], 0) << "handle that was moved in";
    EXPECT_EQ(stopSeen[3], 1) << "handle overwritten with an empty one";
    EXPECT_EQ(slot.taskId(), 4);
}

TEST(ThreadPoolTest, EnqueueNeverRunsInline) {
    // On a one-thread pool a task queued from a task can only run after the
    // queuing task returned.
    auto pool = ThreadPool::create(1);
    std::atomic<bool> innerRan{false};
    std::atomic<int> ranBeforeReturn{-1};
    Signal innerDone;
    pool->enqueue([&](TaskController) {
        pool->enqueue([&](TaskController) {
            innerRan = true;
            innerDone.set();
        });
        ranBeforeReturn = innerRan ? 1 : 0;
    });
    ASSERT_TRUE(innerDone.wait());
    EXPECT_EQ(ranBeforeReturn, 0);
}

TEST(ThreadPoolTest, RunsAsManyTasksAtOnceAsItHasThreads) {
    constexpr int kThreads = 4;
    auto pool = ThreadPool::create(kThreads);
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> metAll{0};
    Countdown finished(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        pool->enqueue([&](TaskController) {
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            if (cv.wait_for(lock, 20s, [&] { return arrived == kThreads; })) ++metAll;
            lock.unlock();
            finished.done();
        });
    }
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(metAll, kThreads);
}

TEST(ThreadPoolTest, SurvivesTenThousandTasksFromSeveralThreads) {
    constexpr int kProducers = 8, kPerProducer = 1250, kTotal = kProducers * kPerProducer;
    auto pool = ThreadPool::create(4);
    std::vector<std::atomic<int>> idSeen(kTotal + 1);
    std::atomic<int> stopSeen{0};
    Countdown finished(kTotal);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            std::vector<TaskHandle> handles;
            for (int i = 0; i < kPerProducer; ++i) {
                auto fn = [&](TaskController c) {
                    if (c.taskId() >= 1 && c.taskId() <= kTotal) ++idSeen[std::size_t(c.taskId())];
                    if (c.stopRequested()) ++stopSeen;
                    finished.done();
                };
                if ((i + p) % 2) {
                    pool->enqueue(fn);
                } else {
                    handles.push_back(pool->enqueueStoppable(fn));
                }
            }
            // Keep the handles until the pool has run everything: dropping them
            // would ask the tasks to stop.
            finished.wait();
        });
    }
    ASSERT_TRUE(finished.wait());
    for (auto& t : producers) t.join();
    for (int id = 1; id <= kTotal; ++id) ASSERT_EQ(idSeen[std::size_t(id)], 1) << "task id " << id;
    EXPECT_EQ(stopSeen, 0);
}

TEST(ThreadPoolTest, ThrowingTaskDoesNotEndTheProcess) {
    auto pool = ThreadPool::create(2);
    Countdown finished(4);
    pool->enqueue([](TaskController) { throw std::runtime_error("task failed on purpose"); });
    TaskHandle h = pool->enqueueStoppable([](TaskController) { throw 42; });
    for (int i = 0; i < 4; ++i) pool->enqueue([&](TaskController) { finished.done(); });
    ASSERT_TRUE(finished.wait());
    // Both workers are still alive: two tasks that wait for each other can run.
    Signal a, b;
    pool->enqueue([&](TaskController) {
        a.set();
        b.wait();
    });
    pool->enqueue([&](TaskController) {
        b.set();
        a.wait();
    });
    EXPECT_TRUE(a.wait());
    EXPECT_TRUE(b.wait());
}

// Destruction runs every queued task to its end, each seeing the stop request,
// including a task queued by a running one meanwhile, and a throwing one.
TEST(ThreadPoolTest, DestructionStopsAndDrainsTheQueue) {
    constexpr int kQueued = 40;
    auto pool = ThreadPool::create(1);
    ThreadPool* raw = pool.get();
    Signal started;
    std::atomic<bool> blockerSawStop{false};
    pool->enqueue([&](TaskController c) {
        started.set();
        // Released by the destructor's stop request itself.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!c.stopRequested() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        blockerSawStop = c.stopRequested();
    });
    ASSERT_TRUE(started.wait());

    std::atomic<int> ran{0}, sawStop{0};
    std::atomic<bool> lateRan{false}, lateSawStop{false};
    std::vector<TaskHandle> handles;  // live handles: only the pool asks these to stop
    for (int i = 0; i < kQueued; ++i) {
        auto fn = [&](TaskController c) {
            ++ran;
            if (c.stopRequested()) ++sawStop;
        };
        if (i % 2) {
            pool->enqueue(fn);
        } else {
            handles.push_back(pool->enqueueStoppable(fn));
        }
    }
    pool->enqueue([](TaskController) { throw std::runtime_error("thrown while draining"); });
    pool->enqueue([&, raw](TaskController) {
        raw->enqueue([&](TaskController c) {
            lateSawStop = c.stopRequested();
            lateRan = true;
        });
    });

    std::thread destroyer([&] { pool.reset(); });
    destroyer.join();

    EXPECT_TRUE(blockerSawStop);
    EXPECT_EQ(ran, kQueued);
    EXPECT_EQ(sawStop, kQueued);
    EXPECT_TRUE(lateRan);
    EXPECT_TRUE(lateSawStop);
}

}  // namespace
}  // namespace vxai
