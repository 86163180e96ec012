/*
 * Keeps a process-wide table of kernels by name and gives prepare functions checked access to the
 * arguments a pass has bound. The table is filled on first use with the built-in kernels; lookups
 * take the lock shared and registration takes it exclusively. The argument accessors share no
 * state with the table: they read one definition and one span of bound arguments, and turn a
 * mismatch into an error text naming the kernel and the argument.
 */
#include "KernelRegistry.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <shared_mutex>

namespace vxai::gpu::cpu {

namespace {

// The name table is built before the definition is moved from, as the loop reads its argument
// list. Arguments {"a", "b", "a"} give a = 0 and b = 1.
std::unique_ptr<RegisteredKernel> Register(KernelDef def) {
    auto kernel = std::make_unique<RegisteredKernel>();
    for (size_t i = 0; i < def.arguments.size(); ++i) {
        kernel->layout.emplace(def.arguments[i], static_cast<int>(i));  // the first index stays
    }
    kernel->def = std::move(def);
    return kernel;
}

struct Registry {
    std::shared_mutex mutex;
    std::map<std::string, std::unique_ptr<RegisteredKernel>> kernels;
    std::vector<std::string> builtInNames;

    Registry() {
        // Built in explicitly (not by static registrars), so that the linker
        // cannot drop a kernel source of the static library.
        std::vector<KernelDef> defs;
        AddColorKernels(defs);
        AddImageKernels(defs);
        AddConversionKernels(defs);
        AddCompositionKernels(defs);
        AddScopeKernels(defs);
        for (auto& def : defs) {
            builtInNames.push_back(def.name);
            // Copied because the assignment below evaluates its right side first, which moves the
            // name out of def before the key is looked up.
            const std::string name = def.name;
            kernels[name] = Register(std::move(def));
        }
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

const RegisteredKernel* FindKernel(const std::string& name) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.kernels.find(name);
    // The pointer outlives the lock: the map owns each kernel through a unique_ptr, so later
    // insertions do not move it.
    return it == r.kernels.end() ? nullptr : it->second.get();
}

void RegisterKernel(KernelDef def) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mutex);
    // Definitions are never freed: passes may hold a pointer to a replaced one.
    static std::vector<std::unique_ptr<RegisteredKernel>> retired;
    const std::string name = def.name;
    auto& slot = r.kernels[name];
    if (slot) retired.push_back(std::move(slot));
    slot = Register(std::move(def));
}

// Needs no lock, since the list is written only while the registry is constructed. Kernels added
// through RegisterKernel do not appear in it.
std::vector<std::string> BuiltInKernelNames() { return TheRegistry().builtInNames; }

const std::string& KernelArgs::name(int index) const { return _def.arguments[static_cast<size_t>(index)]; }

bool KernelArgs::isBound(int index) const {
    // A negative index becomes a huge size_t and so counts as not bound.
    return static_cast<size_t>(index) < _args.size() && _args[static_cast<size_t>(index)].kind != ArgKind::None;
}

tl::expected<HostTexture*, std::string> KernelArgs::texture(int index) const {
    if (!isBound(index) || _args[static_cast<size_t>(index)].kind != ArgKind::Texture)
        return tl::unexpected(fmt::format("kernel \"{}\": no texture bound to \"{}\"", _def.name, name(index)));
    return _args[static_cast<size_t>(index)].texture.get();
}

tl::expected<HostTexture*, std::string> KernelArgs::rgba32Texture(int index) const {
    auto t = texture(index);
    // A failed lookup skips the format check, so its own error is what the caller gets.
    if (t && (*t)->format != PixelFormat::RGBA32Float)
        return tl::unexpected(
            fmt::format("kernel \"{}\": texture \"{}\" is not RGBA32F", _def.name, name(index)));
    return t;
}

tl::expected<HostBuffer*, std::string> KernelArgs::buffer(int index, size_t minSize) const {
    if (!isBound(index) || _args[static_cast<size_t>(index)].kind != ArgKind::Buffer ||
        !_args[static_cast<size_t>(index)].buffer)
        return tl::unexpected(fmt::format("kernel \"{}\": no buffer bound to \"{}\"", _def.name, name(index)));
    HostBuffer* b = _args[static_cast<size_t>(index)].buffer.get();
    if (b->size < minSize)
        return tl::unexpected(fmt::format("kernel \"{}\": buffer \"{}\" has {} bytes, needs {}", _def.name,
                                          name(index), b->size, minSize));
    return b;
}

tl::expected<std::span<const std::byte>, std::string> KernelArgs::bytes(int index, size_t minSize) const {
    std::span<const std::byte> data;
    if (isBound(index)) {
        const BoundArg& arg = _args[static_cast<size_t>(index)];
        if (arg.kind == ArgKind::Bytes) data = arg.bytes;
        if (arg.kind == ArgKind::Buffer && arg.buffer) data = {arg.buffer->data.get(), arg.buffer->size};
    }
    // With minSize 0 an absent block is accepted and comes back as an empty span. With minSize 16,
    // nothing bound or an empty buffer gives this error, while 12 bound bytes give the size error
    // below. The span returned is a view into the bound argument or its buffer, so it must not
    // outlive them.
    if (data.empty() && minSize > 0)
        return tl::unexpected(fmt::format("kernel \"{}\": no parameter block bound to \"{}\"", _def.name, name(index)));
    if (data.size() < minSize)
        return tl::unexpected(fmt::format("kernel \"{}\": parameter block \"{}\" has {} bytes, needs {}", _def.name,
                                          name(index), data.size(), minSize));
    return data;
}

}  // namespace vxai::gpu::cpu
