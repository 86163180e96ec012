#pragma once
// The exposure tool's search: the printer-light luma (or the gamma wheel's
// master) that brings the graded picture's exposure to a target in stops.
// Exposure is measured as the tool gives it: stops above or below mid grey,
// log2 of the picture's mean scene-linear Rec. 709 luminance over 0.18 (the
// graded display values decoded with the inverse Rec. 709 transfer curve).
//
// A coarse pass over the whole range in steps of 0.01, then a fine pass of a
// sixth of that step around the best value. Any thread; blocks on the device.

#include "Core/ColorPipeline.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "Shared/CDLValue.h"

#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <span>

namespace vxai {

class CPUImage;

inline constexpr double kMidGrey = 0.18;

// Exposure in stops of Rec. 709 display pixels (see above); a black picture
// reads as -20 stops.
double ExposureInStops(std::span<const glm::vec3> displayPixels);

// Exposure in stops of `image` graded by `state`; nothing when the grade or
// the device fails.
std::optional<float> MeasureGradedExposure(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                                           const CPUImage& image);

// The state's CDL (identity when it has none) with the value found set:
// printer-light luma over -1..1, or with `useGamma` the gamma master over
// 0.01..2, whose graded exposure lies nearest `targetStops`. `progress` gets 0..1. The candidate with the smallest error wins;
// candidates the device fails on are skipped.
CDLValue SearchExposure(gpu::Context& ctx, LUTCache& cache, const ColorPipelineStateObject& state,
                        const CPUImage& image, double targetStops, bool useGamma,
                        const std::function<void(float)>& progress);

// The CDL with the searched value set as above.
CDLValue WithExposureValue(CDLValue cdl, double value, bool useGamma);

}  // namespace vxai
