#pragma once
// The parameter blocks the pipeline hands to its kernels, and its LUT sampler.

#include "Core/ColorPipeline.h"
#include "GPU/Sampler.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vxai::pipeline {

// "renderFlagsData": the grade's switches, padded to 16-byte multiples.
struct RenderFlags {
    float gamutLimit[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t gamutLimitOn = 0;
    std::uint32_t cdlFirst = 0;
    std::uint32_t cdlOn = 0;
    std::uint32_t inputTransformOn = 0;
    float blend = 0.0f;
    std::uint32_t outputTransformOn = 0;
    std::uint32_t inputShaperOn = 0;   // "idtShaper" maps around the input transform's table
    std::uint32_t outputShaperOn = 0;  // "odtShaper" maps around the output transform's table
    std::uint32_t _pad[1] = {0};
};
static_assert(sizeof(RenderFlags) == 48);
static_assert(offsetof(RenderFlags, inputShaperOn) == 36);
static_assert(offsetof(RenderFlags, outputShaperOn) == 40);
static_assert(offsetof(RenderFlags, gamutLimitOn) == 12);
static_assert(offsetof(RenderFlags, blend) == 28);
static_assert(offsetof(RenderFlags, outputTransformOn) == 32);

using SopBlock = std::array<std::byte, 48>;

bool CdlOn(const ColorPipelineStateObjectWithoutCMParams& state);
bool GamutLimitOn(const ColorPipelineStateObjectWithoutCMParams& state);

RenderFlags MakeRenderFlags(const ColorPipelineStateObject& state);
// The SOP form of the CDL, neutral or not; zeros without a CDL.
SopBlock MakeSopBlock(const ColorPipelineStateObject& state);

// Normalised coordinates, nearest filtering, clamp to edge on every axis. A
// sampler that cannot be made means an unusable device: fatal.
gpu::Sampler MakeLUTSampler(gpu::Context& ctx);

// The look-building stage textures a parameter set names; the cache's identity
// textures (1D for the print contrast, 3D for the others) where no id is set
// or the cache has no texture for it. A member is null only when its identity
// fallback is missing.
struct LookStageTextures {
    std::shared_ptr<const gpu::Texture> preProcess, negative, contrast, printGamut, postProcess;
    bool complete() const { return preProcess && negative && contrast && printGamut && postProcess; }
};
LookStageTextures ResolveLookStages(LUTCache& cache, const CMParams& cm);

// The shaper texture of a transform document (IsTransformShaper); null when
// it has none.
std::shared_ptr<const gpu::Texture> TransformShaper(LUTCache& cache, const std::optional<std::string>& uid,
                                                    LUTType type);

}  // namespace vxai::pipeline
