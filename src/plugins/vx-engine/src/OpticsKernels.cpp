// The optics stage's kernels over RGBA32F 2D textures (R, G, B, A texels):
// "VXOpticsLimit" keeps the bright part of the input at half size,
// "VXOpticsBlur" convolves texture 1 channel by channel with the normalised
// weights of texture 4, "VXOpticsHalation" adds the blurred glow (texture 3)
// tinted red-orange to the input, "VXOpticsFinal" applies scale, weave,
// lateral aberration, vignette and flicker. Reads outside clamp to the edge.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/VXOpticsArguments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace vxai::vxengine {

namespace {

struct Image {
    std::shared_ptr<MetalTexture> texture;  // held for the pass
    float* texels = nullptr;
    std::int64_t w = 0, h = 0;

    // Coordinates outside are moved to the nearest edge texel, so x = -3 reads column 0. The
    // signed 64-bit type lets callers pass negative positions.
    const float* at(std::int64_t x, std::int64_t y) const {
        x = std::clamp<std::int64_t>(x, 0, w - 1);
        y = std::clamp<std::int64_t>(y, 0, h - 1);
        return texels + (y * w + x) * 4;
    }
    // Does not clamp, so the position must lie inside the image; the Covers() test made on each
    // output ensures that for the grid.
    float* out(std::int64_t x, std::int64_t y) const { return texels + (y * w + x) * 4; }
    // Bilinear, pixel centres at integer + 0.5.
    float sample(float x, float y, int c) const {
        // Shifts to texel centres: x = 0.5 gives texel 0 alone, and x = 1.0 gives tx = 0.5, the
        // mean of texels 0 and 1. floor, unlike a cast, also rounds negative positions down.
        const float fx = x - 0.5f, fy = y - 0.5f;
        const auto x0 = static_cast<std::int64_t>(std::floor(fx)), y0 = static_cast<std::int64_t>(std::floor(fy));
        const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
        const float a = at(x0, y0)[c], b = at(x0 + 1, y0)[c], d = at(x0, y0 + 1)[c], e = at(x0 + 1, y0 + 1)[c];
        return (a * (1 - tx) + b * tx) * (1 - ty) + (d * (1 - tx) + e * tx) * ty;
    }
};

// Gives none for anything the kernels cannot index as plain RGBA floats: another format, an empty
// size, discarded contents or a view of a buffer.
std::optional<Image> ImageOf(const std::shared_ptr<MetalTexture>& t) {
    if (!t || !t->contents() || t->pixelFormat() != PixelFormat::eRGBA32Float || t->width() == 0 ||
        t->height() == 0 || t->viewedBuffer()) {
        return std::nullopt;
    }
    return Image{t, reinterpret_cast<float*>(t->contents()), t->width(), t->height()};
}

// Copies the arguments out of buffer 0, so the pass keeps its own values whatever is written to
// the buffer later. A longer buffer is accepted and its tail ignored.
template <class Block>
std::optional<Block> BlockOf(const KernelBindings& b) {
    const auto& buffer = b.buffers[0];
    if (!buffer || !buffer->contents() || buffer->length() < sizeof(Block)) {
        return std::nullopt;
    }
    Block block;
    std::memcpy(&block, buffer->contents(), sizeof block);
    return block;
}

// An empty function with a message tells the caller that the pass cannot run.
PreparedKernel Missing() { return {{}, "a binding of the optics pass is missing or unsuitable"}; }

// The output must hold the whole grid, since its texels are written without clamping.
bool Covers(const Image& img, std::uint32_t width, std::uint32_t height) {
    return img.w >= width && img.h >= height;
}

PreparedKernel PrepareLimit(const KernelBindings& b, std::uint32_t width, std::uint32_t height) {
    auto in = ImageOf(b.textures[1]);
    auto out = ImageOf(b.textures[5]);
    auto k = BlockOf<VXOpticsLimitArguments>(b);
    if (!in || !out || !k || !Covers(*out, width, height)) return Missing();
    // The images and arguments are captured by value, and the images own their textures, so the
    // returned function stays usable after the bindings are gone. It fills rows y0 up to but not
    // including y1.
    return {[in = *in, out = *out, k = *k, width](std::uint32_t y0, std::uint32_t y1) {
                const float* v = k.values;
                for (std::uint32_t y = y0; y < y1; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        float rgb[3];
                        for (int c = 0; c < 3; ++c) {  // the 2 x 2 block below this half-size texel
                            // At an odd size the block runs over the edge and repeats the last
                            // texel: with 5 columns, x = 2 reads column 4 twice.
                            rgb[c] = 0.25f * (in.at(2 * x, 2 * y)[c] + in.at(2 * x + 1, 2 * y)[c] +
                                              in.at(2 * x, 2 * y + 1)[c] + in.at(2 * x + 1, 2 * y + 1)[c]);
                        }
                        const float luma = v[0] * rgb[0] + v[1] * rgb[1] + v[2] * rgb[2];
                        // A smooth ramp on brightness from v[3] to v[5]. With 0.5 and 1.5, a luma
                        // of 1.0 gives t = 0.5 and a mask of 0.5.
                        const float t = std::clamp((luma - v[3]) / (v[5] - v[3]), 0.0f, 1.0f);
                        const float mask = t * t * (3.0f - 2.0f * t);
                        float* o = out.out(x, y);
                        for (int c = 0; c < 3; ++c) {
                            // Two parts add up: the colour under the brightness mask, and each
                            // channel's own excess over v[4], which the mask does not touch. A
                            // saturated channel can thus pass although the luma is low.
                            o[c] = rgb[c] * mask * v[6] + std::max(rgb[c] - v[4], 0.0f) * v[7];
                        }
                        o[3] = 1.0f;
                    }
                }
            },
            {}};
}

PreparedKernel PrepareBlur(const KernelBindings& b, std::uint32_t width, std::uint32_t height) {
    auto in = ImageOf(b.textures[1]);
    auto weights = ImageOf(b.textures[4]);
    auto out = ImageOf(b.textures[5]);
    // The weight image must be square because one half width serves both directions.
    if (!in || !weights || !out || weights->w != weights->h || !Covers(*out, width, height)) return Missing();
    return {[in = *in, wt = *weights, out = *out, width](std::uint32_t y0, std::uint32_t y1) {
                // A 5-wide kernel reaches 2 texels to each side. An even width is off centre: 4
                // gives half = 1 and offsets from -1 to 2.
                const std::int64_t half = (wt.w - 1) / 2;
                for (std::uint32_t y = y0; y < y1; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        float sum[3] = {0, 0, 0};
                        for (std::int64_t j = 0; j < wt.h; ++j) {
                            for (std::int64_t i = 0; i < wt.w; ++i) {
                                // Each channel has its own weight, so the three can blur by
                                // different amounts. The sum is not divided afterwards; brightness
                                // is kept only if each channel's weights add up to 1.
                                const float* w = wt.at(i, j);
                                const float* p = in.at(x + i - half, y + j - half);
                                for (int c = 0; c < 3; ++c) sum[c] += w[c] * p[c];
                            }
                        }
                        float* o = out.out(x, y);
                        for (int c = 0; c < 3; ++c) o[c] = sum[c];
                        // Alpha is taken from the centre texel, not blurred.
                        o[3] = in.at(x, y)[3];
                    }
                }
            },
            {}};
}

PreparedKernel PrepareHalation(const KernelBindings& b, std::uint32_t width, std::uint32_t height) {
    auto in = ImageOf(b.textures[1]);
    auto glow = ImageOf(b.textures[3]);
    auto out = ImageOf(b.textures[5]);
    // The argument block here is one bare float, the strength of the glow.
    auto amount = BlockOf<float>(b);
    if (!in || !glow || !out || !amount || !Covers(*out, width, height)) return Missing();
    return {[in = *in, glow = *glow, out = *out, amount = *amount, width](std::uint32_t y0, std::uint32_t y1) {
                static constexpr float kTint[3] = {1.0f, 0.45f, 0.2f};
                // Maps input pixels to glow texels whatever the glow's size. With an input 1920
                // wide and a glow 960 wide, sx is 0.5 and the first pixel samples at 0.25.
                const float sx = static_cast<float>(glow.w) / static_cast<float>(in.w);
                const float sy = static_cast<float>(glow.h) / static_cast<float>(in.h);
                for (std::uint32_t y = y0; y < y1; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const float* p = in.at(x, y);
                        float* o = out.out(x, y);
                        for (int c = 0; c < 3; ++c) {
                            // Purely additive and not clamped, so results may pass 1. With an
                            // amount of 0.5 and a glow of 0.2, red gains 0.1, green 0.045 and blue
                            // 0.02.
                            o[c] = p[c] + amount * kTint[c] * glow.sample((x + 0.5f) * sx, (y + 0.5f) * sy, c);
                        }
                        o[3] = p[3];
                    }
                }
            },
            {}};
}

PreparedKernel PrepareFinal(const KernelBindings& b, std::uint32_t width, std::uint32_t height) {
    auto in = ImageOf(b.textures[1]);
    auto out = ImageOf(b.textures[5]);
    auto k = BlockOf<VXOpticsFinalArguments>(b);
    // The scale is divided by below. Written as a negated comparison, the test also refuses a NaN.
    if (!in || !out || !k || !Covers(*out, width, height) || !(k->scale > 0.0f)) return Missing();
    return {[in = *in, out = *out, k = *k, width, height](std::uint32_t y0, std::uint32_t y1) {
                // The centre comes from the grid being drawn, not from the size of the input
                // texture.
                const float cx = 0.5f * static_cast<float>(width), cy = 0.5f * static_cast<float>(height);
                for (std::uint32_t y = y0; y < y1; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const float px = x + 0.5f, py = y + 0.5f;
                        // Where this pixel reads from: zoomed in by `scale`, moved by the weave.
                        const float sx = (px - cx) / k.scale + cx + k.weaveOffset[0];
                        // With a height of 100 and a scale of 2, the top row's centre at 0.5 reads
                        // from 25.25, before the weave is added.
                        const float sy = (py - cy) / k.scale + cy + k.weaveOffset[1];
                        float* o = out.out(x, y);
                        for (int c = 0; c < 3; ++c) {
                            float rx = sx, ry = sy;
                            if (k.hasLateralAberration) {  // each channel pushed out radially by its own pixels
                                const float dx = sx - cx, dy = sy - cy;
                                const float r = std::sqrt(dx * dx + dy * dy);
                                // The exact centre has no direction, and dividing by r there would
                                // give NaN.
                                if (r > 0.0f) {
                                    // The shift grows in proportion to the distance and equals
                                    // lateralAberration times lateralSpread at the middle of the
                                    // frame's longer side.
                                    const float shift = k.lateralAberration[c] * k.lateralSpread * r /
                                                        std::max(cx, cy);
                                    rx += dx / r * shift;
                                    ry += dy / r * shift;
                                }
                            }
                            o[c] = in.sample(rx, ry, c);
                        }
                        // Alpha is sampled at the unshifted position, so the aberration does not
                        // move it.
                        o[3] = in.sample(sx, sy, 3);
                        float v = 1.0f;
                        if (k.vignetteAmount != 0.0f) {
                            // Measured from the output pixel and not from the read position, so
                            // zoom and weave leave the vignette where it is.
                            const float dx = (px - cx) * k.vignetteScale[0], dy = (py - cy) * k.vignetteScale[1];
                            const float d = std::sqrt(dx * dx + dy * dy);
                            const float span = k.vignetteOuterRadius - k.vignetteInnerRadius;
                            // When the outer radius is not beyond the inner one there is no ramp
                            // to divide by, and the edge becomes a hard step at the outer radius.
                            const float t = span > 0.0f ? std::clamp((d - k.vignetteInnerRadius) / span, 0.0f, 1.0f)
                                                        : (d >= k.vignetteOuterRadius ? 1.0f : 0.0f);
                            // With an amount of 0.4, halfway along the ramp gives 1 - 0.4 * 0.5 =
                            // 0.8.
                            v = 1.0f - k.vignetteAmount * t * t * (3.0f - 2.0f * t);
                        }
                        // Vignette and flicker scale the colours only; alpha keeps its sampled
                        // value.
                        for (int c = 0; c < 3; ++c) o[c] *= v * k.flickerGain;
                    }
                }
            },
            {}};
}

}  // namespace

// Fills the table from kernel name to preparing function; an entry already under one of these
// names is replaced.
void RegisterOpticsKernels(std::map<std::string, KernelFunction>& kernels) {
    kernels["VXOpticsLimit"] = PrepareLimit;
    kernels["VXOpticsBlur"] = PrepareBlur;
    kernels["VXOpticsHalation"] = PrepareHalation;
    kernels["VXOpticsFinal"] = PrepareFinal;
}

}  // namespace vxai::vxengine
