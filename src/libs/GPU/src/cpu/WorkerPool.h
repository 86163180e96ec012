#pragma once
// The compute device's own worker threads.
//
// Threads are started with the context and kept ready: after a job they spin
// briefly for the next one before they sleep, so a stream of dispatches does
// not pay a wake-up per dispatch. A job is a count of independent chunks; the
// workers and the thread that waits for the job all take chunks from it, so a
// wait never idles while its own job has work left, and jobs from many threads
// run side by side (first come, first served).
//
// These are never the process thread pool's threads: that pool's tasks
// dispatch work here and wait for it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxai::gpu::cpu {

class WorkerJob {
public:
    WorkerJob(int64_t count, std::function<void(int64_t)> fn);

    // Runs chunks until none is left to claim; true if it ran any.
    bool runAvailable();
    bool exhausted() const { return _next.load(std::memory_order_relaxed) >= _count; }
    bool finished() const { return _finished.load(std::memory_order_acquire); }
    void waitFinished() const;
    // The first error a chunk raised (an exception's text); empty without one.
    std::string error() const;

private:
    void chunkDone();

    const int64_t _count;
    const std::function<void(int64_t)> _fn;
    std::atomic<int64_t> _next{0};
    std::atomic<int64_t> _done{0};
    std::atomic<bool> _finished{false};
    mutable std::mutex _errorMutex;
    std::string _error;
};

class WorkerPool {
public:
    explicit WorkerPool(int workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Workers plus the waiting thread.
    int concurrency() const { return static_cast<int>(_threads.size()) + 1; }

    // Starts a job of `count` chunks (count 0 is finished at once).
    std::shared_ptr<WorkerJob> submit(int64_t count, std::function<void(int64_t)> fn);
    // Helps with the job, then waits until all its chunks have finished.
    void wait(WorkerJob& job);
    // submit + wait; the error text of the first failed chunk, empty on success.
    std::string parallelFor(int64_t count, std::function<void(int64_t)> fn);

private:
    void workerLoop();
    std::shared_ptr<WorkerJob> nextJob();  // with _mutex held
    void retire(const std::shared_ptr<WorkerJob>& job);

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::shared_ptr<WorkerJob>> _queue;
    std::atomic<int> _queued{0};
    bool _stop = false;
    std::vector<std::thread> _threads;
};

}  // namespace vxai::gpu::cpu
