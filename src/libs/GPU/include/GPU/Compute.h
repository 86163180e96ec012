#pragma once
// Image statistics and compute utilities over textures.
//
// Every function takes the context and an input texture, runs its work to
// completion on the device, never changes the input, and returns the result or
// nothing. Calls on different threads run independently; an input must not be
// written while a call reads it.
//
// Statistics results are small 2D textures of the input's texel format:
// mean 1 x 1; mean and variance 2 x 1 (texel 0 the mean, texel 1 the
// population variance, per channel); minimum and maximum 2 x 1. The typed forms
// read them back: `float` expects R32F, `glm::vec4` RGBA32F (another format is
// a recoverable assertion and nothing). Unsigned normalised inputs are measured
// as 0..1 values. Sums run in double precision.

#include "GPU/Buffer.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vxai {

// origin x, y, z, then width, height, depth. A region reaching outside the
// texture is clipped to it.
struct Region {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    bool operator==(const Region&) const = default;
};

namespace gpu {

enum class StatisticsKind : uint32_t { MeanAndVariance = 0, MinAndMax = 1 };

std::optional<Texture> ComputeMeanTexture(Context& context, Texture& input);
template <class T>
std::optional<T> ComputeMean(Context& context, Texture& input);

std::optional<Texture> ComputeMeanAndVarianceTexture(Context& context, const Texture& input,
                                                     std::optional<Region> region);
template <class T>
std::optional<std::array<T, 2>> ComputeMeanAndVariance(Context& context, const Texture& input,
                                                       std::optional<Region> region);

std::optional<Texture> ComputeMinAndMaxTexture(Context& context, const Texture& input);
template <class T>
std::optional<std::array<T, 2>> ComputeMinAndMax(Context& context, const Texture& input);

// The single-threaded path that reads the image back and makes one pass over
// the area: RGBA32F or R32F only (another format is fatal). An area of zero
// width or height gives minimum +inf and maximum -inf, mean and variance NaN.
std::optional<Texture> ComputeStatisticsIntelIrisWorkaround(Context& context, const Texture& input,
                                                            const std::optional<Region>& region,
                                                            StatisticsKind kind);

// Histogram of the colour channels over 0..1 in `bins` equal bins (value v
// counts in bin floor(v x bins), clamped to the first and last bin; NaN counts
// nowhere). Layout: 32-bit unsigned counts, one run of `bins` counts per
// channel of the format (R, G, B, A order; BGRA8UB too); the alpha run stays 0.
// bins 0 or above 65536 gives nothing after one error line.
std::optional<Buffer> ComputeHistogramBuffer(Context& context, const Texture& input, size_t bins);
std::optional<std::vector<uint32_t>> ComputeHistogram(Context& context, const Texture& input, size_t bins);

// Lanczos-3 resampling to `size` (the filter widens by the reduction factor
// when shrinking; edge texels repeat), in the input's format.
std::optional<Texture> ComputeRescaledImage(Context& context, const Texture& input, glm::ivec2 size);

// Each output texel is the per-channel maximum of the input texels that fall on
// it (at least the one under its centre). RGBA32F, RGBA8UB or A2BGR10 inputs.
std::optional<Texture> ComputeRescaledImageKeepMax(Context& context, const Texture& input, glm::ivec2 size);

// The centred crop to `aspectRatio` (width / height); a plain copy when the
// input is already within 0.01 of it.
std::optional<Texture> ComputeCroppedImage(Context& context, const Texture& input, float aspectRatio);
// The centred crop of exactly `size` texels; nothing when the input is
// smaller on either side or `size` is empty.
std::optional<Texture> ComputeCroppedImage(Context& context, const Texture& input, glm::ivec2 size);

// One Rec. 709 luma value per texel in an R32F image (RGBA32F, RGBA8UB or
// A2BGR10 inputs).
std::optional<Texture> ComputeGrayScaleImage(Context& context, const Texture& input);

}  // namespace gpu
}  // namespace vxai
