/*
 * Resolves a table of kernel names into pipeline states and caches the result by device registry
 * ID and name table, so equal requests share one library. The mutex is held through lookup and
 * building, which keeps two threads from building the same library twice. Failures are not cached,
 * and a later call tries again.
 */
#include "VXEngine/VXFXMetalLibrary.h"

#include <mutex>

namespace vxai::vxengine {

namespace {

std::mutex gLibrariesMutex;
std::map<std::uint64_t, std::map<KernelNameTable, std::shared_ptr<VXFXMetalLibrary>>> gLibraries;

}  // namespace

std::shared_ptr<VXFXMetalLibrary> VXFXMetalLibrary::libraryForDevice(
    const std::shared_ptr<MetalDevice>& device, const KernelNameTable& names,
    std::optional<std::string>* error) {
    if (error) {
        error->reset();
    }
    if (!device) {
        return nullptr;
    }
    std::lock_guard lock(gLibrariesMutex);
    auto& perDevice = gLibraries[device->registryID()];
    if (const auto it = perDevice.find(names); it != perDevice.end()) {
        return it->second;
    }
    if (!device->hasLibrary()) {
        if (error) {
            *error = device->libraryError();
        }
        return nullptr;
    }
    auto library = std::make_shared<VXFXMetalLibrary>();
    for (const auto& [index, name] : names) {
        std::optional<KernelFunction> function;
        if (device->libraryHasFunction(name)) {
            function = FindKernel(name);
        }
        if (!function) {
            return nullptr;  // a missing kernel sets no error
        }
        library->_computeFunctions[index] = ComputePipelineState{name, std::move(*function)};
    }
    // Reached only when every name was resolved, so a partly filled library never enters the
    // cache.
    perDevice.emplace(names, library);
    return library;
}

// The pointer leads into this library's own map, so the caller must keep the library alive while
// using it.
const ComputePipelineState* VXFXMetalLibrary::computePipelineState(unsigned index) const {
    const auto it = _computeFunctions.find(index);
    return it == _computeFunctions.end() ? nullptr : &it->second;
}

}  // namespace vxai::vxengine
