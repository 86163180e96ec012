#pragma once
// For every GPU of the machine, a small fixed pool of command queues and the
// effect kernel's compute pipeline, so that a render takes a free queue and a
// ready pipeline for the host's GPU without making either. One process-wide
// cache; items are never removed.
//
// The machine's device list is the CPU compute device of the effect engine;
// tests may stand a list of their own in its place.

#include "VXEngine/MetalDevice.h"
#include "VXEngine/VXCommandQueue.h"
#include "VXEngine/VXFXMetalLibrary.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vxai::fxplug {

using vxengine::ComputePipelineState;
using vxengine::VXCommandQueue;

inline constexpr std::size_t kMaxCommandQueues = 5;
inline constexpr char kEffectKernelName[] = "applyEffectKernelTex";

class MetalDeviceCacheItem {
public:
    // None when the device is missing or its pipeline cannot be made.
    [[nodiscard]] static std::unique_ptr<MetalDeviceCacheItem> initWithDevice(
        std::shared_ptr<vxengine::MetalDevice> device);

    const std::shared_ptr<vxengine::MetalDevice>& gpuDevice() const { return _device; }
    const ComputePipelineState& effectPipelineState() const { return _pipeline; }

    // The first free queue, now in use; null when all are in use.
    [[nodiscard]] std::shared_ptr<VXCommandQueue> getNextFreeCommandQueue();
    // Frees the entry holding the queue; a queue not held here changes nothing.
    void returnCommandQueue(const std::shared_ptr<VXCommandQueue>& queue);
    [[nodiscard]] bool containsCommandQueue(const std::shared_ptr<VXCommandQueue>& queue) const;

private:
    struct Entry {
        bool InUse = false;
        std::shared_ptr<VXCommandQueue> CommandQueue;
    };
    std::shared_ptr<vxengine::MetalDevice> _device;
    std::array<Entry, kMaxCommandQueues> _commandQueueCache;
    std::mutex _commandQueueCacheLock;
    ComputePipelineState _pipeline;
};

class MetalDeviceCache {
public:
    // The process-wide cache, made on first call.
    static MetalDeviceCache& deviceCache();

    std::shared_ptr<vxengine::MetalDevice> firstDevice();
    std::shared_ptr<VXCommandQueue> getCommandQueue();
    // The item of the device with this registry ID, made (from the machine's
    // device list) when there is none yet; null when no device has the ID.
    MetalDeviceCacheItem* cacheItemWithRegistryID(std::uint64_t registryID);
    std::shared_ptr<vxengine::MetalDevice> deviceWithRegistryID(std::uint64_t registryID);
    const ComputePipelineState* effectPipelineStateWithRegistryID(std::uint64_t registryID);
    std::shared_ptr<VXCommandQueue> commandQueueWithRegistryID(std::uint64_t registryID);
    void returnCommandQueueToCache(const std::shared_ptr<VXCommandQueue>& queue);

    // A cache over the given device list (tests; the process-wide one uses
    // the machine's list).
    explicit MetalDeviceCache(const std::vector<std::shared_ptr<vxengine::MetalDevice>>& devices);

private:
    MetalDeviceCacheItem* findItem(std::uint64_t registryID);
    std::mutex _itemsLock;
    std::vector<std::shared_ptr<vxengine::MetalDevice>> _systemDevices;
    std::vector<std::unique_ptr<MetalDeviceCacheItem>> _deviceCaches;
};

// The machine's devices: the engine's CPU compute device, or what the test
// hook set.
std::vector<std::shared_ptr<vxengine::MetalDevice>> CopyAllDevices();
void SetDevicesForTesting(std::vector<std::shared_ptr<vxengine::MetalDevice>> devices);

// The grid of a dispatch over a destination: threads per group (w, 1, 1) and
// ceil(width / w) by height groups.
struct DispatchSize {
    std::uint32_t threadsPerGroup = 1;
    std::uint32_t groupsX = 0, groupsY = 0;
};
[[nodiscard]] DispatchSize DispatchSizeFor(std::uint32_t width, std::uint32_t height, std::uint32_t executionWidth);

}  // namespace vxai::fxplug
