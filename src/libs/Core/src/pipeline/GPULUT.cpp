// LUTs uploaded to the compute device, and the gamut limit baked with the
// cache's stage LUTs.

#include "Core/GPULUT.h"

#include "Core/LUTCache.h"
#include "Util/Assert.h"
#include "Util/Log.h"

#include <cstdint>
#include <span>

namespace vxai {

namespace {

// The entry count the table's shape promises; X01LUT's members are public, so a
// caller could have edited them after construction.
bool EntriesMatchShape(const X01LUT& lut) {
    if (lut.size < 1) return false;
    std::uint64_t expected = static_cast<std::uint64_t>(lut.size);
    if (lut.numDimensions == 3) expected = expected * expected * expected;
    return lut.entries.size() == expected;
}

}  // namespace

std::optional<gpu::Texture> generateTextureForDevice(gpu::Context& ctx, const X01LUT& lut) {
    VXAI_ASSERT_MSG(lut.numDimensions == 1 || lut.numDimensions == 3, "Only 1D and 3D LUTs are possible.");
    if (!EntriesMatchShape(lut)) {
        Log()->error("LUT {} holds {} entries, not what size {} needs", lut.title, lut.entries.size(), lut.size);
        return std::nullopt;
    }
    std::optional<gpu::Texture> tex =
        lut.numDimensions == 3
            ? gpu::Texture::create3D(ctx, TexelFormat::RGBA32F, 1, glm::ivec3(lut.size, lut.size, lut.size))
            : gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, glm::ivec2(lut.size, 1));
    if (!tex) return std::nullopt;
    tex->write(std::as_bytes(std::span(lut.entries)));
    return tex;
}

std::optional<gpu::Buffer> generateBufferForDevice(gpu::Context& ctx, const X01LUT& lut) {
    const auto bytes = std::as_bytes(std::span(lut.entries));
    std::optional<gpu::Buffer> buffer = gpu::Buffer::create(ctx, bytes.size());
    if (buffer) buffer->write(bytes);
    return buffer;
}

std::optional<X01LUT> GenerateLUTFromGamutLimit(const GamutLimitValue& value, int lutSize, LUTCache& cache) {
    auto gl_r = cache.gamutLimitRLUT();
    auto gl_g = cache.gamutLimitGLUT();
    auto gl_b = cache.gamutLimitBLUT();
    VXAI_RECOVERABLE_ASSERT_MSG(gl_r && gl_g && gl_b, return std::nullopt, "Gamut limit LUT missing!");
    return GenerateLUTFromGamutLimit(value, lutSize, *gl_r, *gl_g, *gl_b);
}

}  // namespace vxai
