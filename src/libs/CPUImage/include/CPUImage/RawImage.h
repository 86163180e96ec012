#pragma once
// vxai::RawImage: a 2D GPU texture's texels read back byte for byte, in the
// texture's own texel format, with no image buffer behind it.

#include "GPU/Context.h"
#include "GPU/Texture.h"
#include "GPU/texel_format.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace vxai {

struct RawImage {
    TexelFormat texelFormat{};  // format of the texture it was read from
    glm::ivec3 size{0};         // (width, height, depth) of that texture
    // width x height x bytes per texel, rows top to bottom, no row padding.
    std::vector<std::byte> data;

    static RawImage CreateFromTexture(gpu::Context& context, const gpu::Texture& texture);
    static std::unique_ptr<RawImage> CreateFromTextureAsPtr(gpu::Context& context, const gpu::Texture& texture);

    // A new 2D texture of the same format and size holding `data`. Empty for
    // empty data or size, and (after a log line) for data whose length does
    // not fit the format and size.
    std::optional<gpu::Texture> ToTexture(gpu::Context& context) const;
};

}  // namespace vxai
