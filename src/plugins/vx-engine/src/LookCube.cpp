#include "VXEngine/LookCube.h"

#include "Shared/EffectCube.h"

namespace vxai::vxengine {

tl::expected<void, std::string> WriteLookCube(const std::filesystem::path& look, const std::filesystem::path& cube,
                                              const std::string& description) {
    return ExportLookCube(look, cube, description, kCubeExportTitle);
}

}  // namespace vxai::vxengine
