#pragma once
// The kernels compiled into the engine, by name. A compute pipeline state is
// made for a kernel that both the device's manifest lists and this registry
// holds. A kernel runs over a range of grid rows; a dispatch splits the grid
// (width, height) into row ranges run on the command queue's worker threads.

#include "VXEngine/MetalDevice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vxai::vxengine {

struct KernelBindings {
    std::array<std::shared_ptr<MetalBuffer>, 12> buffers{};
    std::array<std::shared_ptr<MetalTexture>, 16> textures{};
};

using RowFunction = std::function<void(std::uint32_t rowBegin, std::uint32_t rowEnd)>;
struct PreparedKernel {
    RowFunction rows;   // empty on error
    std::string error;  // why nothing runs
};
using KernelFunction =
    std::function<PreparedKernel(const KernelBindings& bindings, std::uint32_t width, std::uint32_t height)>;

// Adds or replaces a kernel (the engine registers its own at start-up; tests
// may add theirs).
void RegisterKernel(const std::string& name, KernelFunction function);
// The kernel, or none.
[[nodiscard]] std::optional<KernelFunction> FindKernel(const std::string& name);

}  // namespace vxai::vxengine
