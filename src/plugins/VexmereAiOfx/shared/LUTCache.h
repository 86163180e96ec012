#pragma once
// The process-wide LUT tables of renders: the stage and look LUTs by path
// (getCachedLUT) and the built-in display LUTs by code (internalLUT), each
// loaded once per process and kept, unchanged, until it ends; so a pointer
// handed out stays valid.
//
// Both are reached from render threads and from instance creation at once:
// each serialises its check-and-insert with a lock of its own, so a table
// asked for by several threads is loaded once. Nothing here throws: a table
// that cannot be loaded gives no table (and one error line per path), and
// the render that needed it fails.

#include "LUTLoader.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The bundle's path (set by the plug-in's describe action).
extern std::string g_pluginPath;
// The resource archive of the bundle: g_pluginPath + this.
inline constexpr const char* kArchiveInBundle = "/Contents/Resources/data.bin";

// The table of path: a look document (".x01"/".x02", any letter case) or an
// entry of the resource archive (.cube text). nullptr when the archive cannot
// be opened, the table cannot be loaded, or it is not of the kind the stage
// samples (a 1D table is never handed to a 3D stage).
const LUTLoader* getCachedLUT(const std::string& path, ELUTType kind = LUT_3D);
// The pre-process table of the show look at path (LUTLoader::loadPreProcessX01),
// loaded once and kept as getCachedLUT's tables; nullptr when it cannot be loaded.
const LUTLoader* getCachedPreProcessLUT(const std::string& path);

struct ioLUT {
    std::vector<float> data;
    std::uint32_t resolution = 0;
    // The table's shaper (ShaperEntryOf), 3 floats an entry; empty: none.
    std::vector<float> shaper;
    std::uint32_t shaperSize = 0;
};

class internalLUT {
public:
    // Loads the built-in LUT of code once (see ColorSpaceMappings.h's LUTs);
    // a code without a built-in table gets an empty one. False (logged once)
    // when the code has a table that cannot be read: the archive is missing
    // or the entry is absent or unreadable.
    static bool loadLUT(std::int32_t code);
    // Loads the LUTs of `codes` on a thread of its own, so that the caller
    // (instance creation, on the host's thread) does not wait for the
    // parsing; a render that needs one meanwhile waits for it in loadLUT.
    // One preload thread runs at a time; codes asked for meanwhile join its queue.
    static void preload(std::vector<std::int32_t> codes);
    // Waits for a running preload (the plug-in's unload).
    static void finishPreload();
    // Never add an entry.
    const float* getPtr(std::int32_t code) const;
    std::uint32_t getRes(std::int32_t code) const;
    // The shaper of the code's table: null and 0 when it has none.
    const float* getShaperPtr(std::int32_t code) const;
    std::uint32_t getShaperRes(std::int32_t code) const;

    static std::map<std::int32_t, ioLUT> _LUTs;
};
