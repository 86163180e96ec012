/*
 * Runs index ranges in parallel: a job hands out its chunks through an atomic counter, and workers
 * as well as the waiting caller draw from it until none is left. Submitted jobs stand in a queue
 * guarded by the pool's mutex, beside an atomic count of them that idle workers can poll without
 * locking.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace vxai::gpu::cpu {

WorkerJob::WorkerJob(int64_t count, std::function<void(int64_t)> fn) : _count(count), _fn(std::move(fn)) {
    // With no chunks chunkDone() would never run, so an empty job has to start out finished.
    if (_count <= 0) _finished.store(true, std::memory_order_release);
}

bool WorkerJob::runAvailable() {
    bool ran = false;
    for (;;) {
        // Each index goes to exactly one thread. With a count of 3 and two threads, 0, 1 and 2 are
        // run, and the draws of 3 and 4 end the loops.
        const int64_t i = _next.fetch_add(1, std::memory_order_relaxed);
        if (i >= _count) break;
        ran = true;
        try {
            _fn(i);
        } catch (const std::exception& e) {
            std::lock_guard lock(_errorMutex);
            if (_error.empty()) _error = e.what();
        } catch (...) {
            std::lock_guard lock(_errorMutex);
            if (_error.empty()) _error = "unknown exception in a kernel";
        }
        // Reached after an exception too; otherwise waiters would never wake. The other chunks
        // still run.
        chunkDone();
    }
    return ran;
}

void WorkerJob::chunkDone() {
    // Only the last chunk sees the full count, and the ordering makes the writes of all chunks
    // visible to whoever sees the job finished.
    if (_done.fetch_add(1, std::memory_order_acq_rel) + 1 == _count) {
        _finished.store(true, std::memory_order_release);
        _finished.notify_all();
    }
}

void WorkerJob::waitFinished() const {
    while (!_finished.load(std::memory_order_acquire)) _finished.wait(false, std::memory_order_acquire);
}

std::string WorkerJob::error() const {
    std::lock_guard lock(_errorMutex);
    return _error;
}

WorkerPool::WorkerPool(int workers) {
    _threads.reserve(static_cast<size_t>(std::max(0, workers)));
    for (int i = 0; i < workers; ++i) _threads.emplace_back([this] { workerLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that a worker about to sleep cannot miss it.
        _stop = true;
    }
    _wake.notify_all();
    for (auto& t : _threads) t.join();
}

std::shared_ptr<WorkerJob> WorkerPool::submit(int64_t count, std::function<void(int64_t)> fn) {
    auto job = std::make_shared<WorkerJob>(count, std::move(fn));
    if (count <= 0) return job;
    // Without workers the job is not queued and runs inside wait().
    if (!_threads.empty()) {
        {
            std::lock_guard lock(_mutex);
            _queue.push_back(job);
            _queued.fetch_add(1, std::memory_order_release);
        }
        _wake.notify_all();
    }
    return job;
}

void WorkerPool::wait(WorkerJob& job) {
    job.runAvailable();
    job.waitFinished();
}

std::string WorkerPool::parallelFor(int64_t count, std::function<void(int64_t)> fn) {
    auto job = submit(count, std::move(fn));
    wait(*job);
    return job->error();
}

// Call with _mutex held. The job stays at the front so that other workers can join it.
std::shared_ptr<WorkerJob> WorkerPool::nextJob() {
    while (!_queue.empty()) {
        auto job = _queue.front();
        if (!job->exhausted()) return job;
        _queue.pop_front();
        _queued.fetch_sub(1, std::memory_order_relaxed);
    }
    return nullptr;
}

void WorkerPool::retire(const std::shared_ptr<WorkerJob>& job) {
    std::lock_guard lock(_mutex);
    auto it = std::find(_queue.begin(), _queue.end(), job);
    // Another worker may have removed the job already; the count then must not drop twice.
    if (it != _queue.end()) {
        _queue.erase(it);
        _queued.fetch_sub(1, std::memory_order_relaxed);
    }
}

void WorkerPool::workerLoop() {
    using Clock = std::chrono::steady_clock;
    // How long an idle worker stays ready before it sleeps: long enough to
    // bridge the gap between the dispatches of a frame, short enough not to
    // burn a core when the program is idle.
    constexpr auto kSpin = std::chrono::microseconds(200);
    for (;;) {
        std::shared_ptr<WorkerJob> job;
        const auto spinUntil = Clock::now() + kSpin;
        while (_queued.load(std::memory_order_acquire) == 0 && Clock::now() < spinUntil) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [&] {
                // Looked up before _stop counts, so queued jobs are still drained at shutdown.
                job = nextJob();
                return _stop || job != nullptr;
            });
            if (!job) return;  // stopping with nothing left
        }
        job->runAvailable();
        retire(job);
    }
}

}  // namespace vxai::gpu::cpu
