/*
 * Draws waveform, parade, vectorscope and zones pictures with compute kernels, and works out the
 * middle grey for the zones. The first three resample the picture to a limited grid, gather it
 * into a zeroed table and draw that table in a later pass; zones go straight from picture to
 * output in one pass. GetScopeImage is the way in and turns away other scopes and empty pictures
 * before any GPU work. ZonesMiddleGrey gives a value suited to its last parameter.
 */
#include "Core/Scopes.h"

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Buffer.h"
#include "GPU/Compute.h"
#include "GPU/ComputePass.h"
#include "Util/Assert.h"
#include "Util/Log.h"
#include "PixelMath/convert/CameraLog.h"
#include "Shared/X01LUT.h"

#include <cmath>
#include <cstddef>
#include <span>

namespace vxai {

namespace {

// Three 32-bit values per column: 640 x 3 x 4 bytes.
constexpr size_t kWaveformRowBytes = size_t{kWaveformWidth} * 3 * sizeof(uint32_t);  // 7,680
// Four 32-bit values for each cell of the square; both vectorscope tables have this size.
constexpr size_t kVectorscopeTableBytes = size_t{kVectorscopeSize} * kVectorscopeSize * 4 * sizeof(uint32_t);

// A buffer of `size` zero bytes, or nothing.
std::optional<gpu::Buffer> ZeroedBuffer(gpu::Context& context, size_t size) {
    std::optional<gpu::Buffer> buffer = gpu::Buffer::create(context, size);
    // Without this a table would start from whatever the memory held.
    if (buffer) buffer->fill(std::byte{0});
    return buffer;
}

// Square thread groups of the largest side the pass allows, over a W x H grid;
// waits. False when the kernel reported an error.
bool Run(gpu::ComputePass& pass, glm::ivec2 grid) {
    // Rounded down, so the square stays within the limit: 1024 threads give a side of 32, 1000
    // give 31 (961 threads).
    const int side = static_cast<int>(std::sqrt(static_cast<double>(pass.maxTotalThreadsPerThreadgroup())));
    const glm::ivec3 block = pass.trySetBlockSize(glm::ivec3(side, side, 1));
    // Uses the block that was granted, which may differ from the one requested. Rounding up covers
    // the last partial block: 1080 rows in blocks of 32 need 34 groups, which reach 8 rows past
    // the grid.
    pass.dispatch(glm::ivec3((grid.x + block.x - 1) / block.x, (grid.y + block.y - 1) / block.y, 1));
    // Waiting here lets the next pass read a finished table.
    return pass.await();
}

std::optional<gpu::Texture> WaveformScope(gpu::Context& context, const gpu::Texture& image, bool parade) {
    // This one size sets the copy, the table's rows, both dispatches and the output, which have to
    // agree.
    const glm::ivec2 size = WaveformCopySize(glm::ivec2(image.size()));
    std::optional<gpu::Texture> scaleImg = gpu::ComputeRescaledImage(context, image, size);
    VXAI_RECOVERABLE_ASSERT(scaleImg, return std::nullopt);
    std::optional<gpu::Buffer> waveformOutputBuffer = ZeroedBuffer(context, size_t(size.y) * kWaveformRowBytes);
    VXAI_RECOVERABLE_ASSERT(waveformOutputBuffer, return std::nullopt);

    std::optional<gpu::ComputePass> computePass = gpu::ComputePass::create(context, "CreateWaveformBuffer");
    VXAI_RECOVERABLE_ASSERT(computePass, return std::nullopt);
    computePass->setTexture(*scaleImg, "inTexture");
    computePass->setBuffer(*waveformOutputBuffer, "summedTable");
    if (!Run(*computePass, size)) return std::nullopt;

    // Both scopes share the table built above; only the drawing kernel differs.
    computePass = gpu::ComputePass::create(context, parade ? "VisualizeParade" : "VisualizeWaveform");
    VXAI_RECOVERABLE_ASSERT(computePass, return std::nullopt);
    std::optional<gpu::Texture> outputImg = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, size);
    VXAI_RECOVERABLE_ASSERT(outputImg, return std::nullopt);
    computePass->setBuffer(*waveformOutputBuffer, "summedTable");
    computePass->setTexture(*outputImg, "outTexture");
    if (!Run(*computePass, size)) return std::nullopt;
    return outputImg;
}

// Three passes run in a fixed order: picture to the first table, first table to the second, second
// table to the output. Each reads what the one before wrote, so a failed pass ends the chain.
std::optional<gpu::Texture> VectorScope(gpu::Context& context, const gpu::Texture& image) {
    std::optional<gpu::Buffer> vectorScopeInOutBuffer = ZeroedBuffer(context, kVectorscopeTableBytes);
    VXAI_RECOVERABLE_ASSERT(vectorScopeInOutBuffer, return std::nullopt);
    std::optional<gpu::Buffer> vectorScopeOutputBuffer = ZeroedBuffer(context, kVectorscopeTableBytes);
    VXAI_RECOVERABLE_ASSERT(vectorScopeOutputBuffer, return std::nullopt);
    const glm::ivec2 square(kVectorscopeSize, kVectorscopeSize);

    std::optional<gpu::ComputePass> computePass = gpu::ComputePass::create(context, "CreateVectorscopeRgbAndUVOffsets");
    VXAI_RECOVERABLE_ASSERT(computePass, return std::nullopt);
    // Resampled to a square whatever the picture's shape, to match the grid of the dispatch.
    std::optional<gpu::Texture> copy = gpu::ComputeRescaledImage(context, image, square);
    if (!copy) return std::nullopt;
    computePass->setTexture(*copy, "inTexture");
    computePass->setBuffer(*vectorScopeInOutBuffer, "rgbAndOffsetSumTable");
    if (!Run(*computePass, square)) return std::nullopt;

    computePass = gpu::ComputePass::create(context, "CreateVectorscopeBuffer");
    VXAI_RECOVERABLE_ASSERT(computePass, return std::nullopt);
    computePass->setBuffer(*vectorScopeInOutBuffer, "rgbAndOffsetSumTable");
    computePass->setBuffer(*vectorScopeOutputBuffer, "rgbSumTable");
    if (!Run(*computePass, square)) return std::nullopt;

    computePass = gpu::ComputePass::create(context, "VisualizeVectorscope");
    VXAI_RECOVERABLE_ASSERT(computePass, return std::nullopt);
    std::optional<gpu::Texture> outputImg = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, square);
    VXAI_RECOVERABLE_ASSERT(outputImg, return std::nullopt);
    computePass->setBuffer(*vectorScopeOutputBuffer, "rgbSumTable");
    computePass->setTexture(*outputImg, "outTexture");
    if (!Run(*computePass, square)) return std::nullopt;
    return outputImg;
}

std::optional<gpu::Texture> GetOVZonesScope(gpu::Context& context, const gpu::Texture& image, float middleGrey) {
    return PerformComputePass(context, "VisualizeOVZones", image, "inTexture", "outTexture",
                              [middleGrey](gpu::ComputePass& pass) {
                                  // The exact comparison works because ZonesMiddleGrey returns
                                  // this very constant as its fallback. For that value the
                                  // argument is not set at all.
                                  if (middleGrey != kZonesMiddleGrey)
                                      pass.setBytes(std::as_bytes(std::span(&middleGrey, 1)), "middleGrey");
                              });
}

}  // namespace

// Scales to the fixed width in proportion: 1920x1080 gives 640x360. Tall pictures are held at the
// maximum height, with a warning. An empty picture gives 0x0.
glm::ivec2 WaveformCopySize(glm::ivec2 size) {
    if (size.x <= 0 || size.y <= 0) return glm::ivec2(0);
    const float scaled = static_cast<float>(size.y) * (static_cast<float>(kWaveformWidth) / static_cast<float>(size.x));
    long height = std::lround(scaled);
    if (height > kWaveformMaxHeight) {
        Log()->warn("Waveform of a {}x{} picture held at {} levels", size.x, size.y, kWaveformMaxHeight);
        height = kWaveformMaxHeight;
    }
    // A very wide picture would round to no rows at all: 10000x1 gives 0.064, raised here to 1.
    return glm::ivec2(kWaveformWidth, std::max(1L, height));
}

std::optional<gpu::Texture> GetScopeImage(gpu::Context& context, const gpu::Texture& image, ActiveScope scope,
                                          float zonesMiddleGrey) {
    // Leaves zones as the only scope that can reach the default case of the switch below.
    if (scope != ActiveScope::Waveform && scope != ActiveScope::Parade && scope != ActiveScope::Vectorscope &&
        scope != ActiveScope::Zones)
        return std::nullopt;
    if (image.size().x <= 0 || image.size().y <= 0) return std::nullopt;
    switch (scope) {
        case ActiveScope::Waveform: return WaveformScope(context, image, false);
        case ActiveScope::Parade: return WaveformScope(context, image, true);
        case ActiveScope::Vectorscope: return VectorScope(context, image);
        default: return GetOVZonesScope(context, image, zonesMiddleGrey);
    }
}

// Finds the linear level that 18 % grey has after the given IDT. Falls back to the constant
// without an id, when the IDT's pre-process LUT is not a transform shaper, or without a
// three-dimensional table.
float ZonesMiddleGrey(LUTCache& cache, const std::optional<std::string>& idtUID) {
    if (!idtUID || !IsTransformShaper(LUTType::IDT, cache.preProcessLUTForLUTWithUID(*idtUID, LUTType::IDT).get()))
        return kZonesMiddleGrey;
    const std::shared_ptr<const X01LUT> table = cache.lutWithUID(*idtUID, LUTType::IDT);
    if (!table || table->numDimensions != 3) return kZonesMiddleGrey;
    // The Rec.709 camera curve at 18 %, then the transform into LogC3.
    const float code = static_cast<float>(1.099 * std::pow(0.18, 0.45) - 0.099);
    const glm::vec3 log = table->lookUpColor(glm::vec3(code));
    // Each channel is decoded to linear before weighting, since the Rec.709 weights apply to
    // linear light. They add up to 1, so equal channels keep their value.
    const double luma = 0.2126 * color::LogC3Decode(log.r) + 0.7152 * color::LogC3Decode(log.g) +
                        0.0722 * color::LogC3Decode(log.b);
    // A table can yield NaN, infinity, zero or a negative level; none of these can serve as a
    // middle grey.
    return std::isfinite(luma) && luma > 0.0 ? static_cast<float>(luma) : kZonesMiddleGrey;
}

}  // namespace vxai
