#pragma once
// The command queue and command buffers of the CPU compute backend. A command
// buffer records compute passes (a pipeline state, its bindings and a grid)
// and blits (buffer-to-buffer copies) in order; once committed they run on a
// thread of the queue's, each pass split into row ranges over worker
// threads, then the completion handlers run on that thread.
//
// The command buffers of one queue run one after another in queue order: the
// order in which they were enqueued (committing enqueues a buffer that was
// not), so work committed without waiting is ordered after the queue's
// earlier work. A buffer enqueued but not yet committed holds back those
// behind it. waitUntilCompleted() is optional: a committed buffer finishes on
// its own and keeps what its passes bound alive until then.
//
// Thread safety: a queue may be used from any thread; one command buffer is
// recorded by one thread at a time.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/VXFXMetalLibrary.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxai::vxengine {

class VXCommandBuffer {
public:
    struct Pass {
        ComputePipelineState pipeline;
        KernelBindings bindings;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // Copies `size` bytes between buffers; a range outside either buffer
    // copies nothing and is the buffer's error.
    struct Blit {
        std::shared_ptr<MetalBuffer> source;
        std::size_t sourceOffset = 0;
        std::shared_ptr<MetalBuffer> destination;
        std::size_t destinationOffset = 0;
        std::size_t size = 0;
    };
    class Order;  // the queue order a buffer belongs to

    VXCommandBuffer() = default;  // a buffer of no queue: it runs alone
    explicit VXCommandBuffer(std::shared_ptr<Order> order) : _order(std::move(order)) {}
    ~VXCommandBuffer();
    VXCommandBuffer(const VXCommandBuffer&) = delete;
    VXCommandBuffer& operator=(const VXCommandBuffer&) = delete;

    void setLabel(std::string label) { _label = std::move(label); }
    const std::string& label() const { return _label; }
    // Records a pass or a blit (before commit only).
    void dispatch(Pass pass);
    void blit(Blit blit);
    std::size_t passCount() const { return _steps.size(); }  // passes and blits recorded, before commit
    void addCompletedHandler(std::function<void()> handler);
    // Takes the buffer's place in its queue's order (once; before commit).
    void enqueue();
    void commit();
    void waitUntilCompleted();
    // The first error a step reported (after completion).
    std::string error() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool completed = false;
        std::string error;
    };
    std::string _label;
    std::vector<std::function<std::string()>> _steps;
    std::vector<std::function<void()>> _handlers;
    bool _enqueued = false;
    bool _committed = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
    std::shared_ptr<Order> _order;
    std::shared_ptr<void> _slot;  // the place taken by enqueue()
};

class VXCommandQueue {
public:
    explicit VXCommandQueue(std::shared_ptr<MetalDevice> device, unsigned workerThreads = 0);
    // A new buffer; the device notes that it renders (MetalDevice::noteRender()).
    std::shared_ptr<VXCommandBuffer> commandBuffer() const;
    const std::shared_ptr<MetalDevice>& device() const { return _device; }

private:
    std::shared_ptr<MetalDevice> _device;
    std::shared_ptr<VXCommandBuffer::Order> _order;
};

}  // namespace vxai::vxengine
