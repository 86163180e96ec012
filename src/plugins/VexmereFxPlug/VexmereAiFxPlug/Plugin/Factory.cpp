// The plug-in's C factory, the only symbols the shared object exports.

#include "MetalDeviceCache.h"
#include "VexmereAiFxPlugPlugIn.h"

#include "Util/Log.h"

#include <exception>

extern "C" {

// Exceptions derived from std::exception are logged and turned into null here, so they do not
// cross the C boundary. The caller owns the effect and gives it back through
// VexmereAiFxPlugDestroyEffect.
__attribute__((visibility("default"))) vxai::fxplug::FxTileableEffect* VexmereAiFxPlugCreateEffect(
    vxai::fxplug::FxAPIManager* apiManager) {
    try {
        return new vxai::fxplug::VexmereAiFxPlugPlugIn(apiManager);
    } catch (const std::exception& e) {
        vxai::Log()->error("ERR: cannot create the effect: {}", e.what());
        return nullptr;
    }
}

__attribute__((visibility("default"))) void VexmereAiFxPlugDestroyEffect(vxai::fxplug::FxTileableEffect* effect) {
    delete effect;
}
// Returns the number of devices, not of IDs written: with 3 devices and a capacity of 2 it writes
// 2 and returns 3. A capacity of 0 writes nothing and just asks for the count.
__attribute__((visibility("default"))) std::size_t VexmereAiFxPlugDeviceRegistryIDs(std::uint64_t* ids,
                                                                                 std::size_t capacity) {
    const auto devices = vxai::fxplug::CopyAllDevices();
    for (std::size_t i = 0; i < devices.size() && i < capacity; ++i) ids[i] = devices[i]->registryID();
    return devices.size();
}
}
