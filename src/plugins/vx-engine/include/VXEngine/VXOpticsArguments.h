#pragma once
// What the optics stage hands its kernels: the limit block (constant), the
// per-frame final block and the blur weight texture.

#include "VXEngine/MetalDevice.h"

#include "Shared/VXOpticsSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vxai::vxengine {

struct VXOpticsLimitArguments {
    float values[8];  // Rec. 709 luma weights, then the limit kernel's constants
};
static_assert(sizeof(VXOpticsLimitArguments) == 32);

struct VXOpticsFinalArguments {
    float scale;
    float weaveOffset[2];
    float lateralAberration[3];
    float lateralSpread;  // spread + 0.5
    float vignetteAmount;
    float vignetteScale[2];
    float vignetteInnerRadius;
    float vignetteOuterRadius;
    float reserved;
    std::uint8_t hasLateralAberration;
    std::uint8_t _pad[3];
    float flickerGain;
};
static_assert(sizeof(VXOpticsFinalArguments) == 60);
static_assert(offsetof(VXOpticsFinalArguments, vignetteAmount) == 28);
static_assert(offsetof(VXOpticsFinalArguments, reserved) == 48);
static_assert(offsetof(VXOpticsFinalArguments, hasLateralAberration) == 52);
static_assert(offsetof(VXOpticsFinalArguments, flickerGain) == 56);

[[nodiscard]] VXOpticsLimitArguments LimitArguments(const VXOpticsSettings& settings);
// The final block for a frame of width x height at `time` seconds.
[[nodiscard]] VXOpticsFinalArguments FinalArgumentsForTexture(const VXOpticsSettings& settings, float width,
                                                              float height, double time);
// An n x n RGBA32F texture of normalised Gaussian weights per channel
// (alpha 1), centred on the middle texel; n = 2 round(2 max sigma) + 1. A
// sigma of 0 is a single 1 at the centre. None when the device cannot make it.
[[nodiscard]] std::shared_ptr<MetalTexture> GenerateBlurWeightTexture(MetalDevice& device, float sigmaR,
                                                                      float sigmaG, float sigmaB);

}  // namespace vxai::vxengine
