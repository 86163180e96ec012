#pragma once
// The system's part in volatile memory. On the platform the system frees the
// memory of volatile resources when memory runs short; here a watcher of the
// process does it for every device made by MetalDevice::create():
//  - when memory is short (SystemMemoryIsShort()), all devices give up the
//    memory of their volatile resources;
//  - a device that has rendered (MetalDevice::noteRender()) and then rendered
//    nothing for the idle delay gives it up too, so that a host that stops
//    rendering gets its memory back below the device's volatile bound.
// What each cache entry kept rebuilds a discarded resource on its next use.
// The freed pages go back to the system (malloc_trim), not only to the heap.
//
// The watcher is a thread of its own, started with the first device, that
// looks every poll interval; it ends with the process (or the unloading of
// the plug-in). Thread safety: every function may be called from any thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace vxai::vxengine {

class MetalDevice;

struct MemoryWatchSettings {
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds idleDelay{30000};
    // Whether memory is short now: SystemMemoryIsShort() when empty.
    std::function<bool()> memoryIsShort;
};

// The settings of the process's watcher; tests put in their own pressure
// reading and idle delay, and take the defaults back with MemoryWatchSettings{}.
void SetMemoryWatchSettings(MemoryWatchSettings settings);

// One look at every device, as the watcher takes each poll interval, at the
// time `now`. Answers the bytes of volatile memory freed.
std::size_t PollMemoryWatch(std::chrono::steady_clock::time_point now);

// Puts a device under the watcher (MetalDevice::create() does).
void WatchDeviceMemory(const std::shared_ptr<MetalDevice>& device);

// The kernel's account of memory, from /proc/pressure/memory and /proc/meminfo.
[[nodiscard]] bool SystemMemoryIsShort();
// The rule over those two texts (either may be empty when unreadable): short
// when tasks stalled on memory for at least kStallShare % of the last 10 s
// ("some avg10="), or when MemAvailable is below kAvailableShare % of MemTotal.
inline constexpr double kStallShare = 10.0;
inline constexpr double kAvailableShare = 10.0;
[[nodiscard]] bool MemoryIsShort(std::string_view pressure, std::string_view meminfo);

}  // namespace vxai::vxengine
