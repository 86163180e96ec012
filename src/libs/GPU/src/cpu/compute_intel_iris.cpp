// The statistics path that reads the whole image back and makes one
// single-threaded pass over the area (the path taken on devices whose image
// statistics kernels cannot be trusted).

#include "GPU/Compute.h"

#include "Impls.h"
#include "Util/Assert.h"

#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vxai::gpu {

namespace {

// Gathers minimum, maximum, sum and sum of squares in one pass, then writes the pair that kind
// asks for. TexelType and Channels must describe the same texel as format, since they set the row
// step and the size of the data read and written.
template <class TexelType, int Channels>
std::optional<Texture> Statistics(Context& context, const Texture& input, const std::optional<Region>& region,
                                  StatisticsKind kind, TexelFormat format) {
    const glm::ivec3 size = input.size();
    const size_t bytesPerRow = static_cast<size_t>(input.impl().strides.y);
    VXAI_ASSERT(bytesPerRow % sizeof(TexelType) == 0);
    // Row step in texels, used to index the data read back. A stride of 1024 bytes is 64 texels of
    // glm::vec4, and the assertion above demands a whole number.
    const size_t rowTexels = bytesPerRow / sizeof(TexelType);

    // The area, clipped to the texture: it never reaches past the texels read.
    int x0 = 0, y0 = 0, x1 = size.x, y1 = size.y;
    if (region) {
        const int64_t rx0 = region->x, ry0 = region->y;
        x0 = static_cast<int>(std::clamp<int64_t>(rx0, 0, size.x));
        y0 = static_cast<int>(std::clamp<int64_t>(ry0, 0, size.y));
        x1 = static_cast<int>(std::clamp<int64_t>(rx0 + std::max(region->width, 0), x0, size.x));
        y1 = static_cast<int>(std::clamp<int64_t>(ry0 + std::max(region->height, 0), y0, size.y));
    }

    std::vector<float> texels(static_cast<size_t>(size.x) * size.y * size.z * Channels, 0.0f);
    input.read(std::as_writable_bytes(std::span(texels)));

    int64_t count = 0;
    // Accumulated in double, as a float sum over a large image would lose the small contributions.
    double minimum[Channels], maximum[Channels], sum[Channels], sumSq[Channels];
    for (int c = 0; c < Channels; ++c) {
        minimum[c] = std::numeric_limits<double>::infinity();
        maximum[c] = -std::numeric_limits<double>::infinity();
        sum[c] = 0.0;
        sumSq[c] = 0.0;
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            ++count;
            const float* t = texels.data() + (static_cast<size_t>(y) * rowTexels + x) * Channels;
            for (int c = 0; c < Channels; ++c) {
                const double v = t[c];
                // Both tests are false for NaN, so the extremes ignore it, whereas the sums below
                // take it in and become NaN.
                if (v > maximum[c]) maximum[c] = v;
                if (v < minimum[c]) minimum[c] = v;
                sum[c] += v;
                sumSq[c] += v * v;
            }
        }
    }

    auto result = Texture::create2D(context, format, 1, {2, 1});
    if (!result) return std::nullopt;
    float out[2 * Channels];
    for (int c = 0; c < Channels; ++c) {
        if (kind == StatisticsKind::MinAndMax) {
            out[c] = static_cast<float>(minimum[c]);
            out[Channels + c] = static_cast<float>(maximum[c]);
        } else {
            const double n = static_cast<double>(count);
            out[c] = static_cast<float>(sum[c] / n);
            // Variance from the raw sums, which spares a second pass. Values 1 and 3 give sum 4,
            // sum of squares 10 and n = 2, so (20 - 16) / 4 = 1.
            out[Channels + c] = static_cast<float>((sumSq[c] * n - sum[c] * sum[c]) / (n * n));
        }
    }
    // The first Channels floats form texel 0 and the rest texel 1, the same order as in the
    // parallel path, so callers can read either result alike.
    result->write(std::as_bytes(std::span(out)));
    return result;
}

}  // namespace

// Chooses the texel layout from the format. RGBA32F and R32F are the two formats a caller may
// pass; reaching the end with another one breaks the precondition.
std::optional<Texture> ComputeStatisticsIntelIrisWorkaround(Context& context, const Texture& input,
                                                            const std::optional<Region>& region,
                                                            StatisticsKind kind) {
    const TexelFormat format = input.texelFormat();
    if (format == TexelFormat::RGBA32F) return Statistics<glm::vec4, 4>(context, input, region, kind, format);
    if (format == TexelFormat::R32F) return Statistics<float, 1>(context, input, region, kind, format);
    VXAI_UNREACHABLE();
}

}  // namespace vxai::gpu
