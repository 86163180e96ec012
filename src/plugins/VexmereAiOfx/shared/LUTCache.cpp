#include "LUTCache.h"

#include "ColorSpaceMappings.h"
#include "FileArchive.h"
#include "LookMatching.h"
#include "PluginLog.h"

#include <algorithm>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

std::string g_pluginPath;

namespace {

std::map<std::string, std::unique_ptr<LUTLoader>> g_cachedLUTs;
std::set<std::string> g_reportedLUTs;  // failures logged already (one line each)
std::mutex g_cacheMutex;
std::mutex g_internalMutex;

std::string ArchivePath() { return g_pluginPath + kArchiveInBundle; }

// The last path element's extension, from its final full stop.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

}  // namespace

std::map<std::int32_t, ioLUT> internalLUT::_LUTs;

namespace {
std::mutex g_preloadMutex;
std::thread g_preload;
std::vector<std::int32_t> g_preloadQueue;  // codes waiting for the preload thread
bool g_preloadRunning = false;             // the thread has not yet found its queue empty

// A host may end the process without the unload action (MLT's melt does, a
// moment after its last frame). The preload is then finished at exit, before
// anything the thread uses is destroyed: the object that finishes it is made
// after the archive and the log exist, so it is destroyed before them and
// before the queue and the thread above. Being an object of this library, it
// is destroyed when the library is unloaded too (a handler of std::atexit may
// be kept by the process past that, as the sanitizers' runtimes keep it, and
// then called into unmapped code).
void FinishPreloadAtExit() {
    struct FinishesThePreload {
        ~FinishesThePreload() { internalLUT::finishPreload(); }
    };
    static const bool made = [] {
        FileArchive::getInstance();
        glLog::GetLogger();
        static const FinishesThePreload finisher;
        return true;
    }();
    (void)made;
}
}  // namespace

void internalLUT::preload(std::vector<std::int32_t> codes) {
    std::lock_guard lock(g_preloadMutex);
    // Tables loaded already need no thread; while one is being parsed (the
    // table lock is held) the check is left to the thread.
    if (std::unique_lock tables(g_internalMutex, std::try_to_lock); tables.owns_lock())
        std::erase_if(codes, [](std::int32_t code) { return _LUTs.count(code) != 0; });
    if (codes.empty()) return;
    // A preload under way takes these too: the caller never waits for it.
    g_preloadQueue.insert(g_preloadQueue.end(), codes.begin(), codes.end());
    if (g_preloadRunning) return;
    if (g_preload.joinable()) g_preload.join();  // one that has emptied its queue: it is ending
    FinishPreloadAtExit();
    g_preloadRunning = true;
    try {
        g_preload = std::thread([] {
            while (true) {
                std::int32_t code = 0;
                {
                    std::lock_guard queue(g_preloadMutex);
                    if (g_preloadQueue.empty()) {
                        g_preloadRunning = false;
                        return;
                    }
                    code = g_preloadQueue.front();
                    g_preloadQueue.erase(g_preloadQueue.begin());
                }
                loadLUT(code);
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had: the renders load what they need themselves.
        g_preloadRunning = false;
        g_preloadQueue.clear();
    }
}

void internalLUT::finishPreload() {
    std::thread running;
    {
        // What is still queued is dropped; the table being parsed is finished.
        std::lock_guard lock(g_preloadMutex);
        g_preloadQueue.clear();
        running = std::move(g_preload);
    }
    if (running.joinable()) running.join();  // outside the lock, which the thread takes to end
}

const LUTLoader* getCachedLUT(const std::string& path, ELUTType kind) {
    std::lock_guard lock(g_cacheMutex);
    auto reportOnce = [&](const std::string& line) {
        if (g_reportedLUTs.insert(line).second) glLog::GetLogger()->error("{}", line);
    };
    FileArchive& archive = FileArchive::getInstance();
    if (!archive.isOpened() && !archive.openArchive(ArchivePath())) {
        reportOnce("Unable to load archive at: " + ArchivePath());
        return nullptr;
    }
    auto it = g_cachedLUTs.find(path);
    if (it == g_cachedLUTs.end()) {
        auto loader = std::make_unique<LUTLoader>();
        const std::string extension = Extension(path);
        const bool document = iequals(extension, std::string(".x01")) || iequals(extension, std::string(".x02"));
        const bool loaded = document ? loader->loadX01(path) : loader->load(&archive, path);
        if (!loaded) {
            reportOnce("Unable to load LUT: " + path);
            return nullptr;
        }
        it = g_cachedLUTs.emplace(path, std::move(loader)).first;
    }
    if (it->second->getLUTType() != kind) {
        reportOnce("Unable to load LUT: " + path + " (a " + (it->second->getLUTType() == LUT_3D ? "3D" : "1D") +
                   " table where a " + (kind == LUT_3D ? "3D" : "1D") + " one is needed)");
        return nullptr;
    }
    return it->second.get();
}

const LUTLoader* getCachedPreProcessLUT(const std::string& path) {
    std::lock_guard lock(g_cacheMutex);
    // Kept beside the tables by path, under a key no path has.
    const std::string key = std::string("\n pre-process\n") + path;
    auto it = g_cachedLUTs.find(key);
    if (it == g_cachedLUTs.end()) {
        auto loader = std::make_unique<LUTLoader>();
        if (!loader->loadPreProcessX01(path)) {
            if (g_reportedLUTs.insert(key).second)
                glLog::GetLogger()->error("Unable to load the pre-process table of: {}", path);
            return nullptr;
        }
        it = g_cachedLUTs.emplace(key, std::move(loader)).first;
    }
    return it->second.get();
}

bool internalLUT::loadLUT(std::int32_t code) {
    std::lock_guard lock(g_internalMutex);
    if (_LUTs.count(code)) return true;
    const std::string name = find_key_by_value(LUTs, code);
    if (name.empty()) {  // no built-in LUT of that code
        _LUTs[code] = ioLUT{};
        return true;
    }
    const std::string archivePath = ArchivePath();
    FileArchive& archive = FileArchive::getInstance();
    const auto reportOnce = [](const std::string& line) {
        std::lock_guard reported(g_cacheMutex);
        if (g_reportedLUTs.insert(line).second) glLog::GetLogger()->error("{}", line);
    };
    if (!archive.isOpened() && !archive.openArchive(archivePath)) {
        reportOnce("Unable to load archive at: " + archivePath);
        return false;
    }
    LUTLoader loader;
    if (!loader.load(&archive, name) || loader.getLUTType() != LUT_3D) {
        reportOnce("Unable to load built-in LUT: " + name);
        return false;
    }
    const std::uint32_t n = loader.getDimensions();
    const float* data = loader.getPtr();
    ioLUT table;
    table.data.assign(data, data + std::size_t(3) * n * n * n);
    table.resolution = n;
    // The shaper, where the archive has one for the table (an archive of
    // plain tables has none).
    const std::string shaperName = ShaperEntryOf(name);
    const std::vector<std::string> entries = archive.files();
    if (std::binary_search(entries.begin(), entries.end(), shaperName)) {
        LUTLoader shaper;
        if (!shaper.load(&archive, shaperName) || shaper.getLUTType() != LUT_1D || shaper.getDimensions() < 2) {
            reportOnce("Unable to load built-in LUT: " + shaperName);
            return false;
        }
        table.shaperSize = shaper.getDimensions();
        table.shaper.assign(shaper.getPtr(), shaper.getPtr() + std::size_t(3) * table.shaperSize);
    }
    _LUTs[code] = std::move(table);
    return true;
}

namespace {
// The code's table, or null; an entry, once made, never changes (so it may be
// read after the lock is let go).
const ioLUT* Loaded(const std::map<std::int32_t, ioLUT>& tables, std::int32_t code) {
    std::lock_guard lock(g_internalMutex);
    const auto it = tables.find(code);
    return it == tables.end() ? nullptr : &it->second;
}
}  // namespace

const float* internalLUT::getPtr(std::int32_t code) const {
    const ioLUT* t = Loaded(_LUTs, code);
    return t && !t->data.empty() ? t->data.data() : nullptr;
}

std::uint32_t internalLUT::getRes(std::int32_t code) const {
    const ioLUT* t = Loaded(_LUTs, code);
    return t ? t->resolution : 0;
}

const float* internalLUT::getShaperPtr(std::int32_t code) const {
    const ioLUT* t = Loaded(_LUTs, code);
    return t && !t->shaper.empty() ? t->shaper.data() : nullptr;
}

std::uint32_t internalLUT::getShaperRes(std::int32_t code) const {
    const ioLUT* t = Loaded(_LUTs, code);
    return t && !t->shaper.empty() ? t->shaperSize : 0;
}
