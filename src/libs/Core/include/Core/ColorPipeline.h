#pragma once
// The colour pipeline: a complete grade applied to an image on the compute
// device, either in one pass of "ColorPipelineComputeShader"
// (applyColorPipeline, the form the rest of the system calls) or step by step,
// one kernel pass per grading step (applyColorPipelineModular and the step
// functions). Both give the same result.
//
// Grade order: with cdlFirst the CDL, then the gamut limit, then the input
// transform; otherwise the gamut limit, the input transform, then the CDL.
// Then the look-building stages, blended with the image that entered them by
// `blend`, then the output transform.
//
// Every function blocks until the device has finished, returns a new RGBA32F
// texture of the input's size (the input is never changed) or nothing, and may
// be called from any thread; only the LUT cache is shared between calls.

#include "Core/LUTCache.h"
#include "GPU/ComputePass.h"
#include "GPU/Texture.h"
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"
#include "Shared/GamutLimitValue.h"

#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vxai {

namespace gpu {
class Context;
}

// One grade evaluation without the look-building parameters.
struct ColorPipelineStateObjectWithoutCMParams {
    // Applied when present and enabled; its first three amounts are the red,
    // green and blue limits.
    std::optional<GamutLimitValue> gamutLimit;
    bool cdlFirst = false;
    // A present but neutral CDL (isIdentityCDL) switches no CDL step on.
    std::optional<CDLValue> cdl;
    std::optional<std::string> idtUID;  // input transform, looked up as LUTType::IDT
    double blend = 1.0;                  // 0: look bypassed, 1: look fully applied
    std::optional<std::string> odtUID;  // output transform, looked up as LUTType::ODT
};

// The complete grade: the above plus the look-building parameters, whose UIDs
// name the look's stage LUTs. Slicing gives the without-form.
struct ColorPipelineStateObject : ColorPipelineStateObjectWithoutCMParams {
    CMParams cmParams;
};

// Runs `kernelName` once over a new RGBA32F image the size of `input`, bound
// under `inputName` / `outputName`; `bind` adds the kernel's other arguments.
std::optional<gpu::Texture> PerformComputePass(gpu::Context& ctx, const std::string& kernelName,
                                               const gpu::Texture& input, const std::string& inputName,
                                               const std::string& outputName,
                                               const std::function<void(gpu::ComputePass&)>& bind);

// The graded image. Nothing when the cache lacks the gamut-limit or identity
// textures, or the device fails. UIDs that name no document of their type fall
// back to identity LUTs.
std::optional<gpu::Texture> applyColorPipeline(gpu::Context& ctx, LUTCache& cache,
                                               const ColorPipelineStateObject& state, const gpu::Texture& input);

// First: the image graded by everything except the output transform (what
// video scopes measure); second: the final image (empty when its step failed).
std::pair<std::optional<gpu::Texture>, std::optional<gpu::Texture>> applyColorPipelineWithScopes(
    gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state, const gpu::Texture& input);

// ---- Single steps ------------------------------------------------------------
// One input (type IDT) or output (type ODT) transform with its shaper, through
// the one-pass kernel; the gamut-limit documents are its precondition too.
std::optional<gpu::Texture> applyTransform(gpu::Context& ctx, LUTCache& cache, const std::string& uid, LUTType type,
                                           const gpu::Texture& input);
std::optional<gpu::Texture> apply1DLUT(gpu::Context& ctx, const gpu::Texture& lut, const gpu::Texture& input);
std::optional<gpu::Texture> apply3DLUT(gpu::Context& ctx, const gpu::Texture& lut, const gpu::Texture& input);
std::optional<gpu::Texture> applySOP(gpu::Context& ctx, const SOPValue& sop, const gpu::Texture& input);
std::optional<gpu::Texture> applyGamutLimit(gpu::Context& ctx, const gpu::Texture& gamutLimitR,
                                            const gpu::Texture& gamutLimitG, const gpu::Texture& gamutLimitB,
                                            const glm::vec3& limits, const gpu::Texture& input);
// Null stage textures are replaced by the cache's identity textures (1D for
// the print contrast, 3D for the others).
std::optional<gpu::Texture> applyCMParams(gpu::Context& ctx, LUTCache& cache, const CMParams& params,
                                          const gpu::Texture* preProcess, const gpu::Texture* negativeGamut,
                                          const gpu::Texture* printContrast, const gpu::Texture* printGamut,
                                          const gpu::Texture* postProcess, const gpu::Texture& input);

// The whole grade, one pass and one intermediate image per step that runs.
// Failures log a recoverable assertion and give nothing.
std::optional<gpu::Texture> applyColorPipelineModular(gpu::Context& ctx, LUTCache& cache,
                                                      const ColorPipelineStateObject& state,
                                                      const gpu::Texture& input);

}  // namespace vxai
