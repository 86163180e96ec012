#pragma once
// The process-wide pool of worker threads (handed out by GetThreadPool(),
// Core/ConcurrencyServices.h) and the two sides of a task.
//
// Stopping is cooperative only: a queued task is never removed or interrupted.
// A task polls TaskController::stopRequested() and returns early when it is
// true. The request comes from the task's own handle (stoppable tasks) or from
// its pool, once the pool's destruction has begun (every task).

#include <atomic>
#include <functional>
#include <memory>

namespace vxai {

// The stop flag of one stoppable task, shared by its controller and its handle.
struct SharedTaskStopper {
    std::atomic<bool> stop{false};
};

// What a running task receives (by value). Belongs to the task's thread.
class TaskController {
public:
    TaskController(long long taskId, std::atomic<bool>& poolStop,
                   std::shared_ptr<SharedTaskStopper> stopper);

    long long taskId() const { return _taskId; }

    // True once the task's handle asked it to stop (or was dropped), or once
    // its pool is being destroyed. Never goes back to false.
    bool stopRequested() const;

private:
    long long _taskId;
    std::atomic<bool>* _poolStop;
    std::shared_ptr<SharedTaskStopper> _stopper;  // empty for plain tasks
};

// What the owner of a stoppable task keeps. Dropping a handle, or assigning
// another handle over it, asks its task to stop. Move-only; the owner
// serialises its own use of one handle, different handles need no care.
class TaskHandle {
public:
    TaskHandle() = default;  // empty: id 0, stop() does nothing
    TaskHandle(long long taskId, std::shared_ptr<SharedTaskStopper> stopper);
    ~TaskHandle();

    TaskHandle(TaskHandle&& other) noexcept;
    TaskHandle& operator=(TaskHandle&& other) noexcept;
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    long long taskId() const { return _taskId; }

    // Asks the task to stop; returns at once and never waits for the task.
    // Harmless when repeated, on an empty handle or after the task finished.
    void stop();

private:
    long long _taskId = 0;
    std::shared_ptr<SharedTaskStopper> _stopper;
};

// Tasks get ids 1, 2, 3, ... from one counter per pool, in the order the
// enqueue calls take them. enqueue and enqueueStoppable may be called from any
// thread, tasks of the same pool included, while the pool exists; they return
// at once and never run the task inline.
//
// A task should handle its own failures; an exception that escapes it is
// caught by the pool and logged at error level, and never ends the process.
//
// Destroying the pool sets its stop flag, runs every queued task (and every
// task queued meanwhile by running ones) to its end, and returns after the
// last one has returned. Nothing outside the pool may use it once its
// destruction has begun.
class ThreadPool {
public:
    virtual ~ThreadPool() = default;

    // An empty function is a recoverable assertion: nothing is queued.
    virtual void enqueue(std::function<void(TaskController)> taskFn) = 0;

    // An empty function is a recoverable assertion: an empty handle is returned.
    [[nodiscard]] virtual TaskHandle enqueueStoppable(std::function<void(TaskController)> taskFn) = 0;

    // numThreads >= 1 workers, started at once.
    static std::unique_ptr<ThreadPool> create(int numThreads);
};

}  // namespace vxai
