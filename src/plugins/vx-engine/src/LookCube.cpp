#include "VXEngine/LookCube.h"

#include "Shared/EffectCube.h"
#include "Shared/X01Doc.h"
#include "VXEngine/VXFileDirectory.h"

#include <variant>

namespace vxai::vxengine {

tl::expected<void, std::string> WriteLookCube(const std::filesystem::path& look, const std::filesystem::path& cube,
                                              const std::string& description) {
    // A shaped transform's 3D table alone is another picture: no .cube holds
    // the shaper around it.
    auto read = X01Doc::fromFile(look, {}, false, X01Dialect::eEffect);
    if (auto* doc = std::get_if<X01Doc>(&read); doc && TablesOf(*doc, false).shaper)
        return tl::unexpected(look.string() + " is a shaped transform (a 1D shaper before and after its 3D table), "
                                              "which a .cube cannot hold: nothing written");
    return ExportLookCube(look, cube, description, kCubeExportTitle);
}

}  // namespace vxai::vxengine
