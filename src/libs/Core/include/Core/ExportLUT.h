#pragma once
// Baking parts of a grade into LUTs for export.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "Shared/CMParams.h"
#include "Shared/X01LUT.h"

#include <optional>

namespace vxai {

namespace gpu {
class Context;
}

// The look-building stages of `params` (with the stage LUTs it names, from the
// cache; unknown ids act as identities) over an identity lattice of edge
// lutSize, in one compute pass: a 3D LUT of that edge. Blocks until the pass has
// finished. lutSize must be 2..256; device failures are fatal.
std::optional<X01LUT> GenerateCMParamsLUT(gpu::Context& ctx, LUTCache& cache, unsigned lutSize,
                                          const CMParams& params);

// The whole grade of `state` (transforms with their shapers, CDL, look, blend)
// over an identity lattice of edge lutSize, through the one-pass pipeline that
// grades pictures: a 3D LUT of that edge whose entries are what a picture of
// those colours shows. Nothing when the pipeline fails; lutSize 2..256.
std::optional<X01LUT> GenerateGradeLUT(gpu::Context& ctx, LUTCache& cache, unsigned lutSize,
                                       const ColorPipelineStateObject& state);

}  // namespace vxai
