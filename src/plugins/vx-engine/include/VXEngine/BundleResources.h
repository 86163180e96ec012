#pragma once
// The plug-in bundle's resources: one folder holding the resource archive
// "data.bin" and the texture asset catalogue "Assets" (one image file per
// texture asset, "<asset name>.png").
//
// The folder is the one the effect's entry sets (beside the loaded plug-in);
// until then "$VXAI_RESOURCE_DIR/VXEngine" when that variable is set, else
// the build's resource folder. Safe to call from any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace vxai::vxengine {

inline constexpr const char* kBundleResourceFolderName = "VXEngine";
inline constexpr const char* kAssetCatalogueFolderName = "Assets";

[[nodiscard]] std::filesystem::path BundleResourceDirectory();
void SetBundleResourceDirectory(std::filesystem::path folder);

// The bundle file "<name>.<type>" when it exists as a regular file.
[[nodiscard]] std::optional<std::filesystem::path> PathForResource(const std::string& name, const std::string& type);
// The image file of a texture asset, when the catalogue holds one.
[[nodiscard]] std::optional<std::filesystem::path> PathForTextureAsset(const std::string& name);

}  // namespace vxai::vxengine
