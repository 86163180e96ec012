#include "concurrency/ThreadPoolImpl.h"

#include "Util/Assert.h"
#include "Util/Log.h"

#include <asio/post.hpp>

#include <exception>
#include <utility>

namespace vxai {

// ---- TaskController ----

TaskController::TaskController(long long taskId, std::atomic<bool>& poolStop,
                               std::shared_ptr<SharedTaskStopper> stopper)
    : _taskId(taskId), _poolStop(&poolStop), _stopper(std::move(stopper)) {}

bool TaskController::stopRequested() const {
    if (_stopper && _stopper->stop.load()) return true;
    return _poolStop->load();
}

// ---- TaskHandle ----

TaskHandle::TaskHandle(long long taskId, std::shared_ptr<SharedTaskStopper> stopper)
    : _taskId(taskId), _stopper(std::move(stopper)) {}

TaskHandle::~TaskHandle() { stop(); }

TaskHandle::TaskHandle(TaskHandle&& other) noexcept
    : _taskId(std::exchange(other._taskId, 0)), _stopper(std::move(other._stopper)) {}

TaskHandle& TaskHandle::operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
        // The task we held loses its only owner here: ask it to stop, as the
        // destructor would. Otherwise an owner that replaces its handle leaves
        // the old task running with nobody able to stop it.
        if (_stopper != other._stopper) stop();
        _taskId = std::exchange(other._taskId, 0);
        _stopper = std::move(other._stopper);
    }
    return *this;
}

void TaskHandle::stop() {
    if (_stopper) _stopper->stop.store(true);
}

// ---- ThreadPoolImpl ----

std::unique_ptr<ThreadPool> ThreadPool::create(int numThreads) {
    VXAI_ASSERT(numThreads >= 1);
    return std::make_unique<ThreadPoolImpl>(numThreads);
}

ThreadPoolImpl::ThreadPoolImpl(int numThreads) : _workers(static_cast<std::size_t>(numThreads)) {}

ThreadPoolImpl::~ThreadPoolImpl() {
    _stop.store(true);
    // join() drops the pool's keep-alive: workers end once the queue is empty,
    // including tasks that running tasks queue meanwhile.
    _workers.join();
}

void ThreadPoolImpl::enqueue(std::function<void(TaskController)> taskFn) {
    VXAI_RECOVERABLE_ASSERT(taskFn, return);
    const long long id = _nextTaskId.fetch_add(1);
    post(std::move(taskFn), TaskController(id, _stop, nullptr));
}

TaskHandle ThreadPoolImpl::enqueueStoppable(std::function<void(TaskController)> taskFn) {
    VXAI_RECOVERABLE_ASSERT(taskFn, return TaskHandle());
    const long long id = _nextTaskId.fetch_add(1);
    auto stopper = std::make_shared<SharedTaskStopper>();
    post(std::move(taskFn), TaskController(id, _stop, stopper));
    return TaskHandle(id, std::move(stopper));
}

void ThreadPoolImpl::post(std::function<void(TaskController)> taskFn, TaskController controller) {
    // asio::post never runs the handler inline, not even from one of our own
    // workers. The handler (with the function and the controller, and so maybe
    // the last reference to the stopper) dies on the worker right after it ran.
    asio::post(_workers, [fn = std::move(taskFn), controller = std::move(controller)]() mutable {
        const long long id = controller.taskId();
        // An exception escaping a handler would leave asio's worker thread and
        // end the process; a task's failure must not take the program down.
        try {
            fn(std::move(controller));
        } catch (const std::exception& e) {
            Log()->error("Task {} ended with an exception: {}", id, e.what());
        } catch (...) {
            Log()->error("Task {} ended with an unknown exception", id);
        }
    });
}

}  // namespace vxai
