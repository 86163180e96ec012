/*
 * Grades a whole still on the CPU. Both public overloads forward to one template, which turns the
 * snapshot into a render block once and then runs the pixel kernel over ranges of rows in
 * parallel. Each range writes only the output elements of its own rows, so the shared result needs
 * no lock.
 */
#include "ReferenceGrading.h"

#include "PixelKernel.h"
#include "RenderParams.h"
#include "RowWorkers.h"

#include <algorithm>
#include <cmath>

namespace {

// The sample type picks the overload: 65535 becomes 1.0 here, while a float sample of 60 enters
// the kernel as 55.
float FromSample(std::uint16_t v) { return static_cast<float>(v) / 65535.0f; }
float FromSample(float v) { return std::isnan(v) ? v : std::clamp(v, 0.0f, 55.0f); }

template <class T>
std::vector<std::uint16_t> Grade(const PluginParams& params, unsigned width, unsigned height, const T* pixels,
                                 int channels, bool referenceLUTs, bool lutTransforms) {
    // An empty result stands for unusable arguments and for a failed LUT alike, so callers must
    // test for it before indexing.
    if (width == 0 || height == 0 || !pixels || channels < 1 || channels > 4) return {};
    RenderParams block;
    // A stage whose LUT cannot be loaded would be left out of the grade: no grade then.
    if (!preprocessParams(params, int(width), int(height), block)) return {};
    std::vector<std::uint16_t> out(std::size_t(width) * height * 4, 0);
    const std::size_t ch = std::size_t(channels);
    ForEachRowRange(height, [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t y = first; y < end; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                // With 3 channels and a width of 10, pixel (2, 1) starts at 3 x (2 + 10) = 36, in
                // source and result alike.
                const std::size_t at = ch * (std::size_t(x) + std::size_t(y) * width);
                // Channels the source lacks keep these values: a one-channel picture is graded as
                // red with opaque alpha.
                float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                for (std::size_t k = 0; k < ch; ++k) c[k] = FromSample(pixels[at + k]);
                const int px = int(x), py = int(y), w = int(width), h = int(height);
                const rgba g = processPixel(rgba{c[0], c[1], c[2], c[3]}, block, px, py, w, h, Rational{},
                                            Rational{}, true, referenceLUTs, lutTransforms);
                const float result[4] = {g.r, g.g, g.b, g.a};
                for (std::size_t k = 0; k < ch; ++k) out[at + k] = CaptureSample(result[k]);
            }
        }
    });
    return out;
}

}  // namespace

std::vector<std::uint16_t> applyReference(const PluginParams& params, unsigned width, unsigned height,
                                          const std::uint16_t* pixels, int channels, bool referenceLUTs,
                                          bool lutTransforms) {
    return Grade(params, width, height, pixels, channels, referenceLUTs, lutTransforms);
}

std::vector<std::uint16_t> applyReference(const PluginParams& params, unsigned width, unsigned height,
                                          const float* pixels, int channels, bool referenceLUTs, bool lutTransforms) {
    return Grade(params, width, height, pixels, channels, referenceLUTs, lutTransforms);
}
