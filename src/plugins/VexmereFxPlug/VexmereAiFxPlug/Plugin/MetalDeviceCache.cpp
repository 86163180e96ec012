/*
 * Hands out command queues and the ready effect pipeline by device registry ID. A request finds
 * the device's item, or builds one from the remembered and the current device list, and then takes
 * a queue from that item's fixed pool; the caller must return the queue afterwards or the pool
 * runs dry. _itemsLock guards the list of items and each item has its own lock for its queues.
 * When both are held, _itemsLock is taken first. Items are held by pointer and stay in the list,
 * so a raw item pointer remains usable after the list lock is released.
 */
#include "MetalDeviceCache.h"

#include "Util/Log.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vxai::fxplug {

using vxengine::MetalDevice;

namespace {

std::mutex gDevicesMutex;
// Optional, so that an empty list set by a test, meaning a machine without devices, differs from
// no list having been set.
std::optional<std::vector<std::shared_ptr<MetalDevice>>> gTestDevices;

}  // namespace

std::vector<std::shared_ptr<MetalDevice>> CopyAllDevices() {
    std::lock_guard lock(gDevicesMutex);
    if (gTestDevices) return *gTestDevices;
    // Made once, on the first call that needs it, so that repeated calls return the same device
    // object.
    static const std::shared_ptr<MetalDevice> cpuDevice = MetalDevice::create();
    return {cpuDevice};
}

// Affects later calls of CopyAllDevices only; a cache already built keeps its items and looks at
// the new list only for an ID it does not know.
void SetDevicesForTesting(std::vector<std::shared_ptr<MetalDevice>> devices) {
    std::lock_guard lock(gDevicesMutex);
    gTestDevices = std::move(devices);
}

std::unique_ptr<MetalDeviceCacheItem> MetalDeviceCacheItem::initWithDevice(std::shared_ptr<MetalDevice> device) {
    if (!device) return nullptr;
    std::optional<std::string> error;
    const auto library = vxengine::VXFXMetalLibrary::libraryForDevice(device, {{0, kEffectKernelName}}, &error);
    // The pipeline belongs to the library, which is gone when this function returns; that is why
    // the item below stores a copy.
    const ComputePipelineState* pipeline = library ? library->computePipelineState(0) : nullptr;
    if (!pipeline) {
        Log()->error("Error generating VexmereAi pipeline state: {}",
                     error && !error->empty() ? *error : std::string("no function ") + kEffectKernelName);
        return nullptr;
    }
    std::unique_ptr<MetalDeviceCacheItem> item(new MetalDeviceCacheItem);
    item->_device = device;
    item->_pipeline = *pipeline;
    for (Entry& e : item->_commandQueueCache) e.CommandQueue = std::make_shared<VXCommandQueue>(device);
    return item;
}

// Marks the queue as used under the lock, so two renders cannot get the same one. With all
// kMaxCommandQueues out, the answer is null at once; nothing waits.
std::shared_ptr<VXCommandQueue> MetalDeviceCacheItem::getNextFreeCommandQueue() {
    std::lock_guard lock(_commandQueueCacheLock);
    for (Entry& e : _commandQueueCache) {
        if (!e.InUse) {
            e.InUse = true;
            return e.CommandQueue;
        }
    }
    return nullptr;
}

void MetalDeviceCacheItem::returnCommandQueue(const std::shared_ptr<VXCommandQueue>& queue) {
    std::lock_guard lock(_commandQueueCacheLock);
    for (Entry& e : _commandQueueCache) {
        if (e.CommandQueue == queue) {
            e.InUse = false;
            return;
        }
    }
}

bool MetalDeviceCacheItem::containsCommandQueue(const std::shared_ptr<VXCommandQueue>& queue) const {
    // The queues are fixed at creation: no lock needed.
    return std::any_of(_commandQueueCache.begin(), _commandQueueCache.end(),
                       [&](const Entry& e) { return e.CommandQueue == queue; });
}

// A device whose item cannot be made gets no entry, but stays in _systemDevices, so a later
// request by its ID tries again.
MetalDeviceCache::MetalDeviceCache(const std::vector<std::shared_ptr<MetalDevice>>& devices) : _systemDevices(devices) {
    for (const auto& d : devices)
        if (auto item = MetalDeviceCacheItem::initWithDevice(d)) _deviceCaches.push_back(std::move(item));
}

MetalDeviceCache& MetalDeviceCache::deviceCache() {
    static MetalDeviceCache cache(CopyAllDevices());
    return cache;
}

std::shared_ptr<MetalDevice> MetalDeviceCache::firstDevice() {
    std::lock_guard lock(_itemsLock);
    return _deviceCaches.empty() ? nullptr : _deviceCaches.front()->gpuDevice();
}

std::shared_ptr<VXCommandQueue> MetalDeviceCache::getCommandQueue() {
    MetalDeviceCacheItem* first = nullptr;
    {
        // The list lock covers only the lookup and is dropped before the item takes its own lock.
        std::lock_guard lock(_itemsLock);
        if (!_deviceCaches.empty()) first = _deviceCaches.front().get();
    }
    return first ? first->getNextFreeCommandQueue() : nullptr;
}

// The caller must hold _itemsLock.
MetalDeviceCacheItem* MetalDeviceCache::findItem(std::uint64_t registryID) {
    for (const auto& item : _deviceCaches)
        if (item->gpuDevice()->registryID() == registryID) return item.get();
    return nullptr;
}

MetalDeviceCacheItem* MetalDeviceCache::cacheItemWithRegistryID(std::uint64_t registryID) {
    // Held while a missing item is built too, so two threads asking for the same new device cannot
    // both add one.
    std::lock_guard lock(_itemsLock);
    if (MetalDeviceCacheItem* item = findItem(registryID)) return item;
    // A device that appeared after start: looked for in the machine's list now.
    std::vector<std::shared_ptr<MetalDevice>> devices = _systemDevices;
    // A device may now be in the list twice; the loop stops at the first match, so it still gets
    // one item.
    for (const auto& d : CopyAllDevices()) devices.push_back(d);
    for (const auto& d : devices) {
        if (!d || d->registryID() != registryID) continue;
        auto item = MetalDeviceCacheItem::initWithDevice(d);
        if (!item) return nullptr;
        _deviceCaches.push_back(std::move(item));
        return _deviceCaches.back().get();
    }
    return nullptr;
}

// Looks only among existing items and builds none, unlike cacheItemWithRegistryID.
std::shared_ptr<MetalDevice> MetalDeviceCache::deviceWithRegistryID(std::uint64_t registryID) {
    std::lock_guard lock(_itemsLock);
    MetalDeviceCacheItem* item = findItem(registryID);
    return item ? item->gpuDevice() : nullptr;
}

// The pointer leads into the cache's item and is valid as long as the cache.
const ComputePipelineState* MetalDeviceCache::effectPipelineStateWithRegistryID(std::uint64_t registryID) {
    MetalDeviceCacheItem* item = cacheItemWithRegistryID(registryID);
    return item ? &item->effectPipelineState() : nullptr;
}

// Null has two meanings here: no item for the device, or all its queues in use.
std::shared_ptr<VXCommandQueue> MetalDeviceCache::commandQueueWithRegistryID(std::uint64_t registryID) {
    MetalDeviceCacheItem* item = cacheItemWithRegistryID(registryID);
    return item ? item->getNextFreeCommandQueue() : nullptr;
}

// The owner is found by asking each item, so the caller need not remember the device. A queue that
// no item holds changes nothing.
void MetalDeviceCache::returnCommandQueueToCache(const std::shared_ptr<VXCommandQueue>& queue) {
    std::lock_guard lock(_itemsLock);
    for (const auto& item : _deviceCaches) {
        if (item->containsCommandQueue(queue)) {
            item->returnCommandQueue(queue);
            return;
        }
    }
}

DispatchSize DispatchSizeFor(std::uint32_t width, std::uint32_t height, std::uint32_t executionWidth) {
    const std::uint32_t w = std::max<std::uint32_t>(executionWidth, 1);
    // Rounds up by quotient and remainder, which cannot overflow as width + w - 1 could. A width
    // of 1921 with w = 32 gives 60 + 1 = 61 groups; an execution width of 0 counts as 1.
    return {w, width / w + (width % w != 0 ? 1 : 0), height};
}

}  // namespace vxai::fxplug
