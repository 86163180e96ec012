#pragma once
// The Impl classes of the public objects on the CPU compute backend.

#include "GPU/Buffer.h"
#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Sampler.h"
#include "GPU/Texture.h"
#include "HostResources.h"
#include "KernelRegistry.h"
#include "WorkerPool.h"

#include <glm/ext/vector_int3_sized.hpp>

#include <filesystem>
#include <set>
#include <unordered_map>

namespace vxai::gpu {

namespace cpu {
// The kernel manifest: the kernel names the build provides.
struct KernelLibrary {
    std::filesystem::path path;
    std::set<std::string> names;
};

// Reads a manifest; the reason as error text when it cannot be used.
tl::expected<std::shared_ptr<const KernelLibrary>, std::string> LoadKernelLibrary(
    const std::filesystem::path& path);
}  // namespace cpu

class Context::Impl {
public:
    // Declared in the order of creation; destroyed library first, device last.
    std::shared_ptr<cpu::WorkerPool> device;
    std::string deviceName;
    std::shared_ptr<const cpu::KernelLibrary> library;  // null when loading failed
};

class Texture::Impl {
public:
    std::shared_ptr<cpu::HostTexture> nativeTexture;
    glm::i64vec3 extents{0};
    glm::i64vec3 strides{0};  // bytes per texel, per row, per image
    cpu::TextureType type = cpu::TextureType::Type2D;
};

class Buffer::Impl {
public:
    std::shared_ptr<cpu::HostBuffer> nativeBuffer;
};

class Sampler::Impl {
public:
    std::shared_ptr<const cpu::HostSampler> nativeSampler;
};

class ComputePass::Impl {
public:
    Context::Impl* context = nullptr;
    const cpu::RegisteredKernel* kernel = nullptr;  // its definition and argument table
    std::vector<cpu::BoundArg> arguments;
    glm::ivec3 blockSize{1, 1, 1};
    bool dispatched = false;
    std::shared_ptr<cpu::WorkerJob> job;
    std::string error;  // a refusal of the kernel at dispatch
};

}  // namespace vxai::gpu
