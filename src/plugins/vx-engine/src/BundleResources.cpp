/*
 * Locates the resource files and texture assets of the bundle. Both lookups ask for the folder
 * afresh, so a newly set folder applies from the next lookup on; they return a path only for a
 * plain name that is a regular file.
 */
#include "VXEngine/BundleResources.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace vxai::vxengine {

namespace fs = std::filesystem;

namespace {

std::mutex gFolderMutex;
std::optional<fs::path> gFolder;

// A name that stays inside the folder: no separators, no "." or "..".
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<fs::path> RegularFile(const fs::path& path) {
    // With the error code a failed check counts as "no such file" and does not throw.
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? std::optional<fs::path>(path) : std::nullopt;
}

}  // namespace

fs::path BundleResourceDirectory() {
    {
        std::lock_guard lock(gFolderMutex);
        if (gFolder) {
            return *gFolder;
        }
    }
    // The variable names the parent of the resource folder, whereas SetBundleResourceDirectory
    // takes the folder itself.
    if (const char* dir = std::getenv("VXAI_RESOURCE_DIR"); dir && *dir) {
        return fs::path(dir) / kBundleResourceFolderName;
    }
    return fs::path(VXAI_VXENGINE_RESOURCE_DIR);
}

void SetBundleResourceDirectory(fs::path folder) {
    std::lock_guard lock(gFolderMutex);
    gFolder = std::move(folder);
}

std::optional<fs::path> PathForResource(const std::string& name, const std::string& type) {
    const std::string file = type.empty() ? name : name + "." + type;
    // Checked after joining, so a separator in `type` is refused too.
    if (!IsPlainName(file)) {
        return std::nullopt;
    }
    return RegularFile(BundleResourceDirectory() / file);
}

std::optional<fs::path> PathForTextureAsset(const std::string& name) {
    if (!IsPlainName(name + ".png")) {
        return std::nullopt;
    }
    return RegularFile(BundleResourceDirectory() / kAssetCatalogueFolderName / (name + ".png"));
}

}  // namespace vxai::vxengine
