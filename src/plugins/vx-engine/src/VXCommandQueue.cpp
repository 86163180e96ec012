#include "VXEngine/VXCommandQueue.h"

#include <algorithm>
#include <thread>

namespace vxai::vxengine {

namespace {

unsigned WorkerCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Runs one pass over its rows on up to WorkerCount() threads.
std::string RunPass(const VXCommandBuffer::Pass& pass) {
    PreparedKernel prepared = pass.pipeline.function(pass.bindings, pass.width, pass.height);
    if (!prepared.rows) {
        return prepared.error.empty() ? "the kernel " + pass.pipeline.name + " did not run" : prepared.error;
    }
    const unsigned workers = std::min<unsigned>(WorkerCount(), std::max<std::uint32_t>(pass.height, 1));
    const std::uint32_t step = (pass.height + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) {
        const std::uint32_t begin = std::min(pass.height, w * step);
        const std::uint32_t end = std::min(pass.height, begin + step);
        if (begin < end) {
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

void VXCommandBuffer::dispatch(Pass pass) {
    if (!_committed) {
        _passes.push_back(std::move(pass));
    }
}

void VXCommandBuffer::addCompletedHandler(std::function<void()> handler) {
    if (!_committed) {
        _handlers.push_back(std::move(handler));
    }
}

void VXCommandBuffer::commit() {
    if (_committed) {
        return;
    }
    _committed = true;
    std::thread([state = _state, passes = std::move(_passes), handlers = std::move(_handlers)]() mutable {
        std::string error;
        for (const auto& pass : passes) {
            std::string e = RunPass(pass);
            if (error.empty()) {
                error = std::move(e);
            }
        }
        passes.clear();  // lets go of what the passes bound
        for (auto& handler : handlers) {
            handler();
        }
        handlers.clear();
        std::lock_guard lock(state->mutex);
        state->error = std::move(error);
        state->completed = true;
        state->done.notify_all();
    }).detach();
}

void VXCommandBuffer::waitUntilCompleted() {
    if (!_committed) {
        return;
    }
    std::unique_lock lock(_state->mutex);
    _state->done.wait(lock, [&] { return _state->completed; });
}

std::string VXCommandBuffer::error() const {
    std::lock_guard lock(_state->mutex);
    return _state->error;
}

VXCommandQueue::VXCommandQueue(std::shared_ptr<MetalDevice> device, unsigned) : _device(std::move(device)) {}

}  // namespace vxai::vxengine
