#pragma once
// The optics stage on one device: halation (limit at half size, blur,
// combine), longitudinal aberration (a blur per channel) and the final pass
// (scale, gate weave, lateral aberration, vignette, flicker). Scratch
// textures come from the pool and go back when the command buffer is done;
// the result belongs to the caller. Frames are RGBA32F 2D textures.

#include "VXEngine/VXCommandQueue.h"
#include "VXEngine/VXFXMetalLibrary.h"
#include "VXEngine/VXFXMetalPool.h"
#include "VXEngine/VXOpticsArguments.h"

#include <memory>
#include <optional>
#include <string>

namespace vxai::vxengine {

class VXOpticsProcessor {
public:
    // Always a processor; without its kernels it has no library, `error`
    // holds the reason, and apply() encodes nothing.
    VXOpticsProcessor(std::shared_ptr<MetalDevice> device, std::shared_ptr<VXMetalResourcePool> pool,
                      std::optional<std::string>* error);

    // The input itself, nothing encoded, for absent or identity settings or
    // without a library; otherwise the last pass's texture.
    std::shared_ptr<MetalTexture> apply(const std::optional<VXOpticsSettings>& settings,
                                        const std::shared_ptr<MetalTexture>& input, double time,
                                        VXCommandBuffer& commandBuffer);

    const std::shared_ptr<MetalDevice>& device() const { return _device; }
    const std::shared_ptr<VXMetalResourcePool>& pool() const { return _pool; }
    const std::shared_ptr<VXFXMetalLibrary>& library() const { return _library; }

private:
    std::shared_ptr<MetalDevice> _device;
    std::shared_ptr<VXMetalResourcePool> _pool;
    std::shared_ptr<VXFXMetalLibrary> _library;
};

}  // namespace vxai::vxengine
