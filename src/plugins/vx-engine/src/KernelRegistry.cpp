/*
 * Maps kernel names to their functions. The table is built on the first call of either function
 * and already holds the built-in kernels by then, so registering one of their names replaces the
 * built-in.
 */
#include "VXEngine/KernelRegistry.h"

#include <map>
#include <mutex>

namespace vxai::vxengine {

// The renderer's kernels (RenderKernels.cpp).
void RegisterRenderKernels(std::map<std::string, KernelFunction>& kernels);
// The optics stage's kernels (OpticsKernels.cpp).
void RegisterOpticsKernels(std::map<std::string, KernelFunction>& kernels);
// The Final Cut Pro effect's kernel (EffectTexKernel.cpp).
void RegisterEffectTexKernel(std::map<std::string, KernelFunction>& kernels);

namespace {

struct Registry {
    // The members are initialised before this body runs, although they are declared below it.
    Registry() {
        RegisterRenderKernels(kernels);
        RegisterOpticsKernels(kernels);
        RegisterEffectTexKernel(kernels);
    }
    std::mutex mutex;
    std::map<std::string, KernelFunction> kernels;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterKernel(const std::string& name, KernelFunction function) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.kernels[name] = std::move(function);
}

std::optional<KernelFunction> FindKernel(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    const auto it = r.kernels.find(name);
    if (it == r.kernels.end()) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller uses it without the lock and a later replacement does not
    // affect it.
    return it->second;
}

}  // namespace vxai::vxengine
