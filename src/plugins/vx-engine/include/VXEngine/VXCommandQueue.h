#pragma once
// The command queue and command buffers of the CPU compute backend. A command
// buffer records compute passes (a pipeline state, its bindings and a grid)
// in order; commit() runs them on a thread of their own, each pass split into
// row ranges over worker threads, then runs the completion handlers on that
// thread. waitUntilCompleted() is optional: a committed buffer finishes on
// its own and keeps what its passes bound alive until then.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/VXFXMetalLibrary.h"

#include <condition_variable>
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

    void setLabel(std::string label) { _label = std::move(label); }
    const std::string& label() const { return _label; }
    // Records a pass (before commit only).
    void dispatch(Pass pass);
    std::size_t passCount() const { return _passes.size(); }  // recorded, before commit
    void addCompletedHandler(std::function<void()> handler);
    void commit();
    void waitUntilCompleted();
    // The first error a pass's kernel reported (after completion).
    std::string error() const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool completed = false;
        std::string error;
    };
    std::string _label;
    std::vector<Pass> _passes;
    std::vector<std::function<void()>> _handlers;
    bool _committed = false;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

class VXCommandQueue {
public:
    explicit VXCommandQueue(std::shared_ptr<MetalDevice> device, unsigned workerThreads = 0);
    std::shared_ptr<VXCommandBuffer> commandBuffer() const { return std::make_shared<VXCommandBuffer>(); }
    const std::shared_ptr<MetalDevice>& device() const { return _device; }

private:
    std::shared_ptr<MetalDevice> _device;
};

}  // namespace vxai::vxengine
