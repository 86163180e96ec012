#pragma once
// Picture slots of the FFmpeg engine that hold the system's image types, and the
// upload of the scaler's 16-bit RGB rows to an RGBA32F texture.

#include <CPUImage/CPUImage.h>
#include <GPU/Context.h>
#include <GPU/Texture.h>

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace vxai {

// Keeps `image` when it is a 2D RGB48 image of `size`, else makes a new one.
[[nodiscard]] bool maybe_alloc_cpu_image(std::unique_ptr<CPUImage>& image, glm::ivec2 size);
// Keeps `texture` when it has `size` and `format`, else makes a new one.
[[nodiscard]] bool maybe_alloc_gpu_texture(gpu::Context& ctx, std::optional<gpu::Texture>& texture, glm::ivec2 size,
                                           TexelFormat format);

namespace MediaEngine {
// Rows of little-endian RGB48 pixels, `linesize` bytes apart, to a new RGBA32F
// texture (0..65535 onto 0..1, alpha 1). Empty when the device cannot make it.
std::optional<gpu::Texture> UploadRGB48(gpu::Context& ctx, const uint8_t* rows, int linesize, glm::ivec2 size);
}  // namespace MediaEngine

}  // namespace vxai
