#pragma once
// The kernel library of the CPU backend: kernels are C++ functions registered
// by name with their argument names, in argument order (the order is the
// argument index a pass binds at).
//
// A dispatch first asks the kernel to prepare a run from the bound arguments:
// it checks what it needs (bindings present, formats, sizes, parameter block
// lengths) and hoists every setting out of the pixel loop. A refusal is the
// dispatch's error ("Error during shader execution: {}."), never a crash. The
// run then processes boxes of threads on the worker threads; it must be safe to
// call from many threads at once (const, no shared writes but its output
// texels).

#include "HostResources.h"

#include <glm/vec3.hpp>
#include <glm/common.hpp>
#include <tl/expected.hpp>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vxai::gpu::cpu {

enum class ArgKind { None, Texture, Buffer, Sampler, Bytes };

struct BoundArg {
    ArgKind kind = ArgKind::None;
    std::shared_ptr<HostTexture> texture;
    std::shared_ptr<HostBuffer> buffer;
    std::shared_ptr<const HostSampler> sampler;
    std::vector<std::byte> bytes;
};

// Threads of the grid, end exclusive; kernels leave threads outside their
// output alone.
struct ThreadBox {
    glm::ivec3 begin{0};
    glm::ivec3 end{0};
};

class KernelRun {
public:
    virtual ~KernelRun() = default;
    // The extent of the kernel's output: threads beyond it do nothing.
    virtual glm::ivec3 domain() const = 0;
    virtual void run(const ThreadBox& box) const = 0;
};

struct KernelDef;

// Typed access to the bound arguments for prepare functions; errors name the
// argument.
class KernelArgs {
public:
    KernelArgs(const KernelDef& def, std::span<const BoundArg> args) : _def(def), _args(args) {}

    tl::expected<HostTexture*, std::string> texture(int index) const;
    // A texture of format RGBA32Float.
    tl::expected<HostTexture*, std::string> rgba32Texture(int index) const;
    // A buffer of at least `minSize` bytes.
    tl::expected<HostBuffer*, std::string> buffer(int index, size_t minSize) const;
    // Bytes bound with setBytes or a buffer, at least `minSize` long.
    tl::expected<std::span<const std::byte>, std::string> bytes(int index, size_t minSize) const;
    bool isBound(int index) const;
    const std::string& name(int index) const;

private:
    const KernelDef& _def;
    std::span<const BoundArg> _args;
};

using PrepareFn = tl::expected<std::unique_ptr<KernelRun>, std::string> (*)(const KernelArgs& args);

struct KernelDef {
    std::string name;
    std::vector<std::string> arguments;
    int maxThreadsPerThreadgroup = 1024;
    PrepareFn prepare = nullptr;
};

// A kernel as the registry holds it: the definition and its argument table
// (name to index, the first index where a name repeats), built once at
// registration so that a pass needs no table of its own. Never freed while the
// process runs: passes keep a pointer to it.
struct RegisteredKernel {
    KernelDef def;
    std::unordered_map<std::string, int> layout;
};

// Null when the binary has no kernel of that name.
const RegisteredKernel* FindKernel(const std::string& name);

// Adds or replaces a kernel (tests and extensions); thread-safe. A kernel so
// registered is found by passes of contexts whose manifest lists its name.
void RegisterKernel(KernelDef def);

std::vector<std::string> BuiltInKernelNames();

// Each kernel source adds its kernels here.
void AddColorKernels(std::vector<KernelDef>& kernels);
void AddImageKernels(std::vector<KernelDef>& kernels);
void AddConversionKernels(std::vector<KernelDef>& kernels);
void AddCompositionKernels(std::vector<KernelDef>& kernels);
void AddScopeKernels(std::vector<KernelDef>& kernels);

// A copy of n bytes at `offset` of a parameter block, as T.
template <class T>
T ReadBlock(std::span<const std::byte> block, size_t offset) {
    T v{};
    std::memcpy(&v, block.data() + offset, sizeof v);
    return v;
}

}  // namespace vxai::gpu::cpu
