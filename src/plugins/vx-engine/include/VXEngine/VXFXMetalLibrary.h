#pragma once
// Per-device compute pipeline states for a table of kernel names, made once
// per (device, table) and kept until the process ends.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/MetalDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vxai::vxengine {

using KernelNameTable = std::map<unsigned, std::string>;

struct ComputePipelineState {
    std::string name;
    KernelFunction function;
    std::uint32_t threadExecutionWidth = 32;
    std::uint32_t maxTotalThreadsPerThreadgroup = 1024;
};

class VXFXMetalLibrary {
public:
    // The library registered for the device's registry ID and the table,
    // created on first request. None when the device has no kernel library
    // (`error` holds the reason) or a kernel is missing (`error` stays
    // empty); a failed creation is tried again on the next request.
    [[nodiscard]] static std::shared_ptr<VXFXMetalLibrary> libraryForDevice(
        const std::shared_ptr<MetalDevice>& device, const KernelNameTable& names,
        std::optional<std::string>* error);

    // The state for a table index, or null.
    [[nodiscard]] const ComputePipelineState* computePipelineState(unsigned index) const;

private:
    std::map<unsigned, ComputePipelineState> _computeFunctions;
};

}  // namespace vxai::vxengine
