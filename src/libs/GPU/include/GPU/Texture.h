#pragma once
// A 1D, 2D or 3D image of one texel format on the compute device.
//
// Rows and images are tightly packed (bytes per row = bytes per texel x width,
// bytes per image = bytes per row x height), except in wrap2D's textures, whose
// rows lie where their owner put them. write() and read() move the whole
// texture (mip level 0) in one call and take spans of exactly the data size
// (a wrong size is a fatal assertion: it is a programming error, not bad
// input). Contents are undefined after creation until written.
//
// Operations that run on the device (blitFrom, clone, convertTo, syncWithHost)
// have finished when they return. A texture has no lock: different textures
// may be used on different threads at once; one texture must not be written
// while another thread reads or writes it.

#include "GPU/texel_format.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace vxai::gpu {

class Context;

class Texture {
public:
    class Impl;

    // Formats without a texture form (RGB8UB, NV12, P010, P016) or outside 1
    // to 14 are a fatal assertion ("Invaild TexelFormat"). Sizes the device
    // cannot hold (a component below 1 or above the device limit: 16384 for 1D
    // and 2D, 2048 for 3D) or memory that cannot be had give nothing after a
    // recoverable assertion ("Failed to create texture.").
    static std::optional<Texture> create1D(Context& context, TexelFormat format, int mipLevels, int width);
    static std::optional<Texture> create2D(Context& context, TexelFormat format, int mipLevels,
                                           const glm::ivec2& size);
    static std::optional<Texture> create3D(Context& context, TexelFormat format, int mipLevels,
                                           const glm::ivec3& size);

    // Wraps an existing 2D device texture, given as the integer value of the
    // pointer that getNativeTexture() hands out (a new reference is taken). A
    // null handle, or a texture that is not 2D or not of `format`, gives
    // nothing (after a log line).
    static std::optional<Texture> create2D(unsigned long nativeTexture, TexelFormat format);

    // A 2D texture over memory the caller already holds (a decoder's picture
    // planes, say), read and written in place: `size.y` rows of `size.x`
    // texels, `rowBytes` apart (at least the bytes of a row's texels). The
    // texture, and every pass that binds it, keep `owner` alive; the memory
    // must stay valid and unchanged by others until the last of them is gone.
    // write(), read() and blitFrom() take and give packed rows as for any
    // texture. Nothing for a format without a texture form, a size outside the
    // 2D limits, a short row or null memory.
    static std::optional<Texture> wrap2D(Context& context, TexelFormat format, const glm::ivec2& size,
                                         std::byte* texels, size_t rowBytes, std::shared_ptr<const void> owner);

    static std::unique_ptr<Texture> toUniquePtr(std::optional<Texture>&& texture);

    Texture(std::unique_ptr<Impl> impl, TexelFormat format, int mipLevels, const glm::ivec3& size);
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    const glm::ivec3& size() const { return _size; }
    int depth() const { return _size.z; }
    int mipLevels() const { return _mipLevels; }

    // The format of the device texture: R32F, RGBA32F, RGBA8UB, RGBA16UB,
    // RGBA16F or A2BGR10. Textures of the other formats are a fatal assertion here.
    TexelFormat texelFormat() const;

    void write(std::span<const std::byte> data);
    // The same, with the copy split over the device's threads: for large
    // uploads on a hot path (a decoded picture's planes, every frame).
    void write(Context& context, std::span<const std::byte> data);
    void read(std::span<std::byte> data) const;

    // Copies the whole source (same type, size and format) into this texture.
    bool blitFrom(Context& context, const Texture& source);
    std::optional<Texture> clone(Context& context) const;
    std::unique_ptr<Texture> cloneReturnPtr(Context& context) const;

    // A new 2D texture with every texel re-expressed in `format`: float to
    // unsigned normalised clamps to 0..1 (NaN to 0) and rounds to nearest,
    // ties to even; one- and two-channel targets keep the leading channels,
    // reading one- and two-channel sources gives 0 for missing colour channels
    // and 1 for alpha.
    std::optional<Texture> convertTo(Context& context, TexelFormat format) const;
    std::unique_ptr<Texture> convertToReturnPtr(Context& context, TexelFormat format) const;

    // Host and device share memory on this backend; kept for callers written
    // against devices with separate memory.
    void syncWithHost(Context& context) const;
    void setLabel(const std::string& label);
    std::string label() const;

    // A new reference to the device texture (std::shared_ptr<void>), whose
    // pointer value create2D(unsigned long, ...) accepts.
    std::any getNativeTexture() const;

    // For the layer's own sources and the kernels.
    Impl& impl() const;

private:
    std::unique_ptr<Impl> _impl;
    TexelFormat _format;
    int _mipLevels = 1;
    glm::ivec3 _size{0};
};

// Direct3D 11 textures do not exist on this platform: always nothing.
std::optional<Texture> fromD3D11Tex(Context& context, std::any nativeTexture);

}  // namespace vxai::gpu
