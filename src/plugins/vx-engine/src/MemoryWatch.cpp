/*
 * Gives back the reclaimable memory of registered devices when the system runs short or a device
 * has stopped rendering. Registering the first device starts a background thread, which wakes at
 * the set interval, or at once when settings change, and runs a poll. A poll copies the device
 * list and settings under the mutex and does the slow work without it. The shortage test reads two
 * kernel text files unless the settings supply their own test. Devices are held weakly, so being
 * watched does not keep one alive.
 */
#include "VXEngine/MemoryWatch.h"

#include "VXEngine/MetalDevice.h"
#include "Util/Log.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vxai::vxengine {

namespace {

using Clock = std::chrono::steady_clock;

// The number after `key` in `text` (the first occurrence at a line start when
// `lineStart`), or none.
std::optional<double> NumberAfter(std::string_view text, std::string_view key, bool lineStart) {
    std::size_t at = 0;
    for (;;) {
        at = text.find(key, at);
        if (at == std::string_view::npos) return std::nullopt;
        // A match in mid-line is skipped when a line start is asked for, so a longer name that
        // merely ends in the key is not taken for it.
        if (!lineStart || at == 0 || text[at - 1] == '\n') break;
        at += key.size();
    }
    // from_chars does not skip blanks, so they are stepped over first: "MemTotal:   16384 kB"
    // gives 16384, and parsing stops before the unit.
    std::size_t from = at + key.size();
    while (from < text.size() && text[from] == ' ') ++from;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + from, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + from) return std::nullopt;
    return value;
}

// An unreadable file gives empty text, which MemoryIsShort takes as no sign of shortage.
std::string ReadSmallFile(const char* path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Watcher {
public:
    ~Watcher() {
        {
            // The flag is set under the mutex so that run() cannot miss the wake between its test
            // and its wait.
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        if (_thread.joinable()) _thread.join();
    }

    void watch(const std::shared_ptr<MetalDevice>& device) {
        std::lock_guard lock(_mutex);
        // Entries of destroyed devices are dropped here, which keeps the list from growing as
        // devices come and go.
        std::erase_if(_devices, [](const std::weak_ptr<MetalDevice>& d) { return d.expired(); });
        _devices.push_back(device);
        if (!_thread.joinable() && !_stopping) {
            try {
                _thread = std::thread([this] { run(); });
            } catch (const std::system_error& e) {
                // Without its thread the device keeps its bound; volatile memory
                // is then given back only as the bound requires.
                Log()->error("ERR: VX Engine could not start its memory watcher: {}", e.what());
            }
        }
    }

    void setSettings(MemoryWatchSettings settings) {
        {
            std::lock_guard lock(_mutex);
            _settings = std::move(settings);
        }
        _wake.notify_all();
    }

    // Returns the bytes freed. The mutex covers only the copying: a shortage test that changed the
    // settings would otherwise deadlock, and registering a device would wait for the discards.
    std::size_t poll(Clock::time_point now) {
        std::vector<std::shared_ptr<MetalDevice>> devices;
        std::function<bool()> memoryIsShort;
        std::chrono::milliseconds idleDelay;
        {
            std::lock_guard lock(_mutex);
            for (const auto& d : _devices) {
                if (auto device = d.lock()) devices.push_back(std::move(device));
            }
            memoryIsShort = _settings.memoryIsShort;
            idleDelay = _settings.idleDelay;
        }
        if (devices.empty()) return 0;
        const bool isShort = memoryIsShort ? memoryIsShort() : SystemMemoryIsShort();
        std::size_t freed = 0;
        for (const auto& device : devices) {
            const auto last = device->lastRender();
            // A device that has not rendered yet has no last time and does not count as idle; only
            // a shortage makes it give memory back.
            const bool idle = last && now - *last >= idleDelay;
            if ((isShort || idle) && device->volatileBytes() > 0) freed += device->discardVolatileResources();
        }
        if (freed > 0) {
            // Large blocks go back to the system when freed; the heap's own
            // free pages only when asked.
            malloc_trim(0);
            Log()->info("VX Engine gave back {} bytes of idle GPU memory ({})", freed,
                        isShort ? "memory is short" : "no render for a while");
        }
        return freed;
    }

private:
    void run() {
        std::unique_lock lock(_mutex);
        while (!_stopping) {
            // There is no predicate, so an early wake just polls sooner.
            _wake.wait_for(lock, _settings.pollInterval);
            if (_stopping) break;
            lock.unlock();
            poll(Clock::now());
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    MemoryWatchSettings _settings;
    std::vector<std::weak_ptr<MetalDevice>> _devices;
    bool _stopping = false;
    std::thread _thread;  // last: started once the members above exist
};

Watcher& TheWatcher() {
    // Built on first use; its destructor at program exit stops and joins the thread.
    static Watcher watcher;
    return watcher;
}

}  // namespace

void SetMemoryWatchSettings(MemoryWatchSettings settings) {
    TheWatcher().setSettings(std::move(settings));
}

// Runs one check on the caller's thread, with idle time measured against the given `now`.
std::size_t PollMemoryWatch(std::chrono::steady_clock::time_point now) {
    return TheWatcher().poll(now);
}

void WatchDeviceMemory(const std::shared_ptr<MetalDevice>& device) {
    if (device) TheWatcher().watch(device);
}

bool MemoryIsShort(std::string_view pressure, std::string_view meminfo) {
    // "some avg10=1.23 avg60=... total=...": the share of the last ten seconds
    // in which some task waited for memory.
    std::size_t line = pressure.rfind("some ", 0) == 0 ? 0 : pressure.find("\nsome ");
    if (line != std::string_view::npos) {
        // The search found the newline before "some ", so one step forward reaches the line
        // itself.
        if (line != 0) ++line;
        const std::string_view some = pressure.substr(line, pressure.find('\n', line) - line);
        if (const auto avg10 = NumberAfter(some, "avg10=", false); avg10 && *avg10 >= kStallShare) return true;
    }
    const auto total = NumberAfter(meminfo, "MemTotal:", true);
    const auto available = NumberAfter(meminfo, "MemAvailable:", true);
    // The share is a percentage: 800 available of 16000 counts as short only for a share above 5.
    // A missing figure means not short.
    return total && available && *total > 0 && *available * 100.0 < *total * kAvailableShare;
}

bool SystemMemoryIsShort() {
    return MemoryIsShort(ReadSmallFile("/proc/pressure/memory"), ReadSmallFile("/proc/meminfo"));
}

}  // namespace vxai::vxengine
