#pragma once
// Colour lookup tables on the compute device.
//
// Texture layout: RGBA32F, one mip level. A 3D LUT of size N is an N x N x N
// 3D texture, entry r + N*(g + N*b) at texel (r, g, b); a 1D LUT of size N is
// an N x 1 2D texture. Texels hold the entries' RGBA values as stored.
// Buffer layout: the same RGBA float entries, 16 bytes each, in entry order.

#include "GPU/Buffer.h"
#include "GPU/Texture.h"
#include "Shared/GamutLimitValue.h"
#include "Shared/X01LUT.h"

#include <optional>

namespace vxai {

namespace gpu {
class Context;
}
class LUTCache;

// Nothing when the device cannot make the texture (it then logs why).
std::optional<gpu::Texture> generateTextureForDevice(gpu::Context& ctx, const X01LUT& lut);
std::optional<gpu::Buffer> generateBufferForDevice(gpu::Context& ctx, const X01LUT& lut);

// Bakes a gamut limit into one 3D LUT of edge lutSize with the cache's three
// gamut-limit LUTs. Empty for an identity (or disabled) value, and after a
// recoverable assertion "Gamut limit LUT missing!" when the cache lacks one of
// the three. lutSize must be at least 2.
std::optional<X01LUT> GenerateLUTFromGamutLimit(const GamutLimitValue& value, int lutSize, LUTCache& cache);

}  // namespace vxai
