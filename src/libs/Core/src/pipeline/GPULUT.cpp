// LUTs uploaded to the compute device, and the gamut limit baked with the
// cache's stage LUTs.

#include "Core/GPULUT.h"

#include "Core/LUTCache.h"
#include "GPU/LUTUpload.h"
#include "Util/Assert.h"


namespace vxai {

std::optional<gpu::Texture> generateTextureForDevice(gpu::Context& ctx, const X01LUT& lut) {
    VXAI_ASSERT_MSG(lut.numDimensions == 1 || lut.numDimensions == 3, "Only 1D and 3D LUTs are possible.");
    // X01LUT's members are public, so a caller could have edited them after
    // construction: the upload checks that the entries fill the table.
    return gpu::NewLUTTexture(&ctx, lut);
}

std::optional<gpu::Buffer> generateBufferForDevice(gpu::Context& ctx, const X01LUT& lut) {
    return gpu::NewLUTBuffer(&ctx, lut);
}

std::optional<X01LUT> GenerateLUTFromGamutLimit(const GamutLimitValue& value, int lutSize, LUTCache& cache) {
    auto gl_r = cache.gamutLimitRLUT();
    auto gl_g = cache.gamutLimitGLUT();
    auto gl_b = cache.gamutLimitBLUT();
    VXAI_RECOVERABLE_ASSERT_MSG(gl_r && gl_g && gl_b, return std::nullopt, "Gamut limit LUT missing!");
    return GenerateLUTFromGamutLimit(value, lutSize, *gl_r, *gl_g, *gl_b);
}

}  // namespace vxai
