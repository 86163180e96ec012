/*
 * Records compute passes and blits as closures, then runs them on a background thread once a
 * command buffer is committed. Buffers made by one queue share its Order: enqueue takes a place,
 * commit puts the job into that place, and one detached thread runs jobs from the front while the
 * front place is ready. Execution therefore follows the order of enqueue, not of commit. A buffer
 * without an Order gets a thread of its own. The job reports its end and its first error through
 * the state it shares with the buffer.
 */
#include "VXEngine/VXCommandQueue.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace vxai::vxengine {

namespace {

unsigned WorkerCount() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // worker.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
}

// Runs one pass over its rows on up to WorkerCount() threads.
std::string RunPass(const VXCommandBuffer::Pass& pass) {
    PreparedKernel prepared = pass.pipeline.function(pass.bindings, pass.width, pass.height);
    if (!prepared.rows) {
        return prepared.error.empty() ? "the kernel " + pass.pipeline.name + " did not run" : prepared.error;
    }
    // The lower bound of 1 keeps the division below valid for a pass of height 0, which then runs
    // rows(0, 0).
    const unsigned workers = std::min<unsigned>(WorkerCount(), std::max<std::uint32_t>(pass.height, 1));
    // Rounded up so that the ranges cover every row: 10 rows on 4 workers give a step of 3 and the
    // ranges 0-3, 3-6, 6-9 and 9-10. With 9 rows on 8 workers the step is 2, and the workers past
    // row 9 get an empty range and no thread.
    const std::uint32_t step = (pass.height + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) {
        const std::uint32_t begin = std::min(pass.height, w * step);
        const std::uint32_t end = std::min(pass.height, begin + step);
        if (begin < end) {
            // prepared is captured by reference, so the threads must be joined before this
            // function returns.
            threads.emplace_back([&prepared, begin, end] { prepared.rows(begin, end); });
        }
    }
    prepared.rows(0, std::min(pass.height, step));
    for (auto& t : threads) {
        t.join();
    }
    return {};
}

}  // namespace

// One queue's order: the places taken by its command buffers, run front to
// back by one thread at a time while the front place is committed.
class VXCommandBuffer::Order : public std::enable_shared_from_this<Order> {
public:
    struct Slot {
        std::function<void()> job;
        // While this is false at the front, the places behind it wait too, even those already
        // committed.
        bool ready = false;
    };

    std::shared_ptr<Slot> take() {
        auto slot = std::make_shared<Slot>();
        std::lock_guard lock(_mutex);
        _slots.push_back(slot);
        return slot;
    }

    void fill(const std::shared_ptr<Slot>& slot, std::function<void()> job) {
        std::lock_guard lock(_mutex);
        slot->job = std::move(job);
        slot->ready = true;
        if (!_running) {
            _running = true;
            // The thread holds a shared pointer to the Order, so pending jobs still run after the
            // queue itself is gone.
            std::thread([order = shared_from_this()] { order->drain(); }).detach();
        }
    }

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(_mutex);
                if (_slots.empty() || !_slots.front()->ready) {
                    // Cleared under the same lock that found nothing to run, so a concurrent fill
                    // either has its slot seen here or starts a new thread.
                    _running = false;
                    return;
                }
                job = std::move(_slots.front()->job);
                _slots.pop_front();
            }
            // Runs without the lock, so a job's handlers can enqueue or commit other buffers of
            // the same queue.
            job();
        }
    }

    std::mutex _mutex;
    std::deque<std::shared_ptr<Slot>> _slots;
    bool _running = false;
};

VXCommandBuffer::~VXCommandBuffer() {
    // A place taken but never committed would hold back the queue for good.
    if (_enqueued && !_committed) {
        _order->fill(std::static_pointer_cast<Order::Slot>(_slot), [] {});
    }
}

void VXCommandBuffer::dispatch(Pass pass) {
    if (!_committed) {
        _steps.push_back([pass = std::move(pass)] { return RunPass(pass); });
    }
}

void VXCommandBuffer::blit(Blit blit) {
    if (_committed) {
        return;
    }
    _steps.push_back([blit = std::move(blit)]() -> std::string {
        const auto fits = [](const std::shared_ptr<MetalBuffer>& b, std::size_t offset, std::size_t size) {
            // The size is compared with what is left after the offset, because offset + size could
            // wrap. For a length of 100 and an offset of 90, a size of 20 fails against the
            // remaining 10.
            return b && b->contents() && offset <= b->length() && size <= b->length() - offset;
        };
        if (!fits(blit.source, blit.sourceOffset, blit.size) ||
            !fits(blit.destination, blit.destinationOffset, blit.size)) {
            return "a blit of " + std::to_string(blit.size) + " bytes reaches outside its buffers";
        }
        // Source and destination may be the same buffer with overlapping ranges, which memcpy does
        // not allow.
        std::memmove(blit.destination->contents() + blit.destinationOffset,
                     blit.source->contents() + blit.sourceOffset, blit.size);
        return {};
    });
}

void VXCommandBuffer::addCompletedHandler(std::function<void()> handler) {
    if (!_committed) {
        _handlers.push_back(std::move(handler));
    }
}

void VXCommandBuffer::enqueue() {
    if (_order && !_enqueued && !_committed) {
        _slot = _order->take();
        _enqueued = true;
    }
}

void VXCommandBuffer::commit() {
    if (_committed) {
        return;
    }
    // Must come before _committed is set, since enqueue does nothing on a committed buffer.
    enqueue();
    _committed = true;
    auto job = [state = _state, steps = std::move(_steps), handlers = std::move(_handlers)]() mutable {
        std::string error;
        for (const auto& step : steps) {
            // Later steps still run after one fails; only the first error is kept.
            std::string e = step();
            if (error.empty()) {
                error = std::move(e);
            }
        }
        steps.clear();  // lets go of what the passes bound
        for (auto& handler : handlers) {
            // Handlers run before completed is set, so a waiter wakes after them, and a handler
            // must not wait for its own buffer.
            handler();
        }
        handlers.clear();
        std::lock_guard lock(state->mutex);
        state->error = std::move(error);
        state->completed = true;
        state->done.notify_all();
    };
    if (_order) {
        _order->fill(std::static_pointer_cast<Order::Slot>(_slot), std::move(job));
    } else {
        std::thread(std::move(job)).detach();
    }
}

void VXCommandBuffer::waitUntilCompleted() {
    // Nothing would ever signal an uncommitted buffer, so the wait returns at once.
    if (!_committed) {
        return;
    }
    std::unique_lock lock(_state->mutex);
    _state->done.wait(lock, [&] { return _state->completed; });
}

// Stays empty until the job has finished, so an empty result means success only after
// waitUntilCompleted on a committed buffer.
std::string VXCommandBuffer::error() const {
    std::lock_guard lock(_state->mutex);
    return _state->error;
}

VXCommandQueue::VXCommandQueue(std::shared_ptr<MetalDevice> device, unsigned)
    : _device(std::move(device)), _order(std::make_shared<VXCommandBuffer::Order>()) {}

std::shared_ptr<VXCommandBuffer> VXCommandQueue::commandBuffer() const {
    if (_device) _device->noteRender();
    return std::make_shared<VXCommandBuffer>(_order);
}

}  // namespace vxai::vxengine
