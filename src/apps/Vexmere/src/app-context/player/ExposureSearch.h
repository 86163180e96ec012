#pragma once
// The exposure tool's search: the printer-light luma (or the gamma wheel's
// master) that brings the graded picture's mean Rec. 709 luma to a target.
//
// A coarse pass over the whole range in steps of 0.01, then a fine pass of a
// sixth of that step around the best value. Any thread; blocks on the device.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Shared/CDLValue.h"

#include <functional>
#include <optional>

namespace vxai {

class CPUImage;

// Mean Rec. 709 luma of `image` graded by `state`; nothing when the grade or
// the device fails.
std::optional<float> MeasureGradedExposure(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                                           const CPUImage& image);

// The state's CDL (identity when it has none) with the value found set:
// printer-light luma over -1..1, or with `useGamma` the gamma master over
// 0.01..2. `progress` gets 0..1. The candidate with the smallest error wins;
// candidates the device fails on are skipped.
CDLValue SearchExposure(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                        const CPUImage& image, double target, bool useGamma,
                        const std::function<void(float)>& progress);

// The CDL with the searched value set as above.
CDLValue WithExposureValue(CDLValue cdl, double value, bool useGamma);

}  // namespace vxai
