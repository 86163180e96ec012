#pragma once
// A locked first-in-first-out queue for handing messages between threads.
//
// Thread safety: every operation may be called from any thread. Each queue has
// one consumer: only it calls front/pop_front (after testing empty), so a
// reference from front stays valid while other threads append.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace vxai::net {

template <class T>
class tsqueue {
public:
    tsqueue() = default;
    tsqueue(const tsqueue&) = delete;
    tsqueue& operator=(const tsqueue&) = delete;
    virtual ~tsqueue() { clear(); }

    // The oldest element; the queue must not be empty.
    T& front() {
        std::scoped_lock lock(_queueMutex);
        return _items.front();
    }

    void push_back(const T& item) { emplace(item); }
    void push_back(T&& item) { emplace(std::move(item)); }

    // Removes and returns the oldest element; the queue must not be empty.
    T pop_front() {
        std::scoped_lock lock(_queueMutex);
        T item = std::move(_items.front());
        _items.pop_front();
        return item;
    }

    bool empty() const {
        std::scoped_lock lock(_queueMutex);
        return _items.empty();
    }

    std::size_t count() const {
        std::scoped_lock lock(_queueMutex);
        return _items.size();
    }

    void clear() {
        std::scoped_lock lock(_queueMutex);
        _items.clear();
    }

    // Returns as soon as the queue holds an element, sleeping until a push_back.
    // The emptiness test runs under _wakeMutex and push_back signals under it, so
    // an element pushed between the test and the sleep still ends the wait.
    void wait() {
        std::unique_lock wakeLock(_wakeMutex);
        _wakeCondition.wait(wakeLock, [this] { return !empty(); });
    }

    // wait() for at most `timeout`; true when the queue holds an element.
    template <class Rep, class Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& timeout) {
        std::unique_lock wakeLock(_wakeMutex);
        return _wakeCondition.wait_for(wakeLock, timeout, [this] { return !empty(); });
    }

private:
    template <class U>
    void emplace(U&& item) {
        {
            std::scoped_lock lock(_queueMutex);
            _items.push_back(std::forward<U>(item));
        }
        // Taken after _queueMutex is released, never inside it: wait() nests the
        // other way round.
        std::scoped_lock wakeLock(_wakeMutex);
        _wakeCondition.notify_one();
    }

    mutable std::mutex _queueMutex;
    std::deque<T> _items;
    std::condition_variable _wakeCondition;
    std::mutex _wakeMutex;
};

}  // namespace vxai::net
