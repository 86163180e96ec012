#pragma once
// Per-device scratch textures and buffers handed back by passes when the
// device has finished with them. Free resources are kept volatile, so the
// device's bound on volatile memory also bounds what the pool keeps; one whose
// contents were discarded is dropped from the pool at the next hand-back or
// take. Resources handed out belong to the caller. One lock per pool; completion handlers
// hand resources back from other threads.

#include "VXEngine/MetalDevice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vxai::vxengine {

// What the optics stage needs of a pool.
class VXMetalResourcePool {
public:
    virtual ~VXMetalResourcePool() = default;
    virtual std::shared_ptr<MetalTexture> textureWithDescriptor(const TextureDescriptor& descriptor) = 0;
    virtual void returnTexture(std::shared_ptr<MetalTexture> texture) = 0;
    virtual std::shared_ptr<MetalBuffer> bufferWithLength(std::size_t length, std::uint64_t options) = 0;
    virtual void returnBuffer(std::shared_ptr<MetalBuffer> buffer) = 0;
};

class VXFXMetalPool final : public VXMetalResourcePool {
public:
    // The pool registered for the device's registry ID, created on first request.
    [[nodiscard]] static std::shared_ptr<VXFXMetalPool> poolForDevice(const std::shared_ptr<MetalDevice>& device);
    explicit VXFXMetalPool(std::shared_ptr<MetalDevice> device);

    // A free texture requested with an equal descriptor, or a new one.
    std::shared_ptr<MetalTexture> textureWithDescriptor(const TextureDescriptor& descriptor) override;
    // Kept under the first descriptor ever requested whose width, height and
    // pixel format match; dropped when none does.
    void returnTexture(std::shared_ptr<MetalTexture> texture) override;
    // The first free buffer of length within [length, 2 x length) whose
    // options hold every requested bit (options 0 match any), or a new one of
    // exactly that length and those options.
    std::shared_ptr<MetalBuffer> bufferWithLength(std::size_t length, std::uint64_t options) override;
    void returnBuffer(std::shared_ptr<MetalBuffer> buffer) override;

    const std::shared_ptr<MetalDevice>& device() const { return _device; }
    std::size_t freeBufferCount() const;
    std::size_t freeTextureCount() const;
    // Memory held by the free resources.
    std::size_t freeBytes() const;

private:
    std::shared_ptr<MetalDevice> _device;
    mutable std::mutex _mutex;
    std::map<TextureDescriptor, std::vector<std::shared_ptr<MetalTexture>>> _textures;
    std::vector<std::shared_ptr<MetalBuffer>> _buffers;
};

}  // namespace vxai::vxengine
