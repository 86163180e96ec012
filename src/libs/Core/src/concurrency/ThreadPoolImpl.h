#pragma once
// The one implementation of vxai::ThreadPool, over asio's worker pool.
// Private to Core; tests may include it.

#include "Core/ThreadPool.h"

#include <asio/thread_pool.hpp>

#include <atomic>

namespace vxai {

class ThreadPoolImpl final : public ThreadPool {
public:
    explicit ThreadPoolImpl(int numThreads);
    ~ThreadPoolImpl() override;

    ThreadPoolImpl(const ThreadPoolImpl&) = delete;
    ThreadPoolImpl& operator=(const ThreadPoolImpl&) = delete;

    void enqueue(std::function<void(TaskController)> taskFn) override;
    TaskHandle enqueueStoppable(std::function<void(TaskController)> taskFn) override;

private:
    void post(std::function<void(TaskController)> taskFn, TaskController controller);

    std::atomic<long long> _nextTaskId{1};
    asio::thread_pool _workers;
    std::atomic<bool> _stop{false};
};

}  // namespace vxai
