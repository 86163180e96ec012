#pragma once
// The look folder and the shot of the two shot-export benchmarks: the
// built-in identity and gamut-limit documents, an input transform and an
// output transform (both 33^3 warps), and a shot graded with a CDL and
// look-building saturation through that input transform.

#include "project-state/ProjectState.h"

#include "Core/LUTCache.h"
#include "Shared/X01LUT.h"

#include "BaseLooks.h"
#include "../BenchLooks.h"

#include <filesystem>
#include <string>

namespace vxai::bench {

inline constexpr char kExportIdt[] = "BENCH-IDT";
inline constexpr char kExportOdt[] = "BENCH-ODT";

// Writes the folder below `dir`; its path (`dir`/Vexmere_X01s).
inline std::filesystem::path WriteExportLookFolder(const std::filesystem::path& dir) {
    const std::filesystem::path base = dir / kLookFolderName;
    WriteBaseLooks(base);
    WriteDoc(base / "IDT", kExportIdt, Warp(33, 0.2f));
    WriteDoc(base / "ODT", kExportOdt, Warp(33, 0.3f));
    return base;
}

inline Shot ExportShot(const std::string& uuid) {
    Shot shot(uuid, "bench shot");
    shot.idtUUID = kExportIdt;
    shot.CDL.saturation = 1.2;
    shot.CDL.contrast = 1.1;
    shot.cmParam.edit().satFlag = true;
    shot.cmParam.edit().sat = 0.2f;
    return shot;
}

}  // namespace vxai::bench
