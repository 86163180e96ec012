#pragma once
// The documents every grade reads from a look folder, for the benchmarks
// that grade through a look cache: the identity tables of the utility folder
// and the three gamut limits (smooth non-identity tables, so that lookups
// touch the whole table).

#include "Core/LUTCache.h"
#include "Shared/X01LUT.h"

#include "../BenchLooks.h"

#include <filesystem>

namespace vxai::bench {

inline void WriteBaseLooks(const std::filesystem::path& base) {
    WriteDoc(base / kUtilityFolderName, IDENTITY_1D_UID, X01LUT(1, 1024));
    WriteDoc(base / kUtilityFolderName, IDENTITY_3D_UID, X01LUT(3, 33));
    WriteDoc(base / kGamutLimitFolderName, GAMUT_LIMIT_R_UID, Warp(33, 0.1f));
    WriteDoc(base / kGamutLimitFolderName, GAMUT_LIMIT_G_UID, Warp(33, 0.15f));
    WriteDoc(base / kGamutLimitFolderName, GAMUT_LIMIT_B_UID, Warp(33, 0.12f));
}

}  // namespace vxai::bench
