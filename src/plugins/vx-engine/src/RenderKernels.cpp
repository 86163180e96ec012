// The renderer's grading kernels "VXAiFXMetalRender1" (frame texture 0, read
// and written in place) and "VXAiFXMetalRender1NoReadWrite" (texture 1 in,
// texture 2 out). Both grade with PixelMath's per-pixel maths in the desktop's
// order: gamut limit, input profile (with its shaper), SOP, the look stages
// (contrast 1D, the rest 3D), the blend with the colour entering the look (the
// look block's `global`), output profile (with its shaper). Alpha passes
// through. The overlay kernels
// "VXAiFXMetalOverlay" / "VXAiFXMetalOverlayNoReadWrite" composite the first
// two overlay images (textures 3 and 4: RGBA8 or RGBA32F with straight
// alpha, or premultiplied BGRA8 string textures) by their alpha at the
// block's positions and scales, sampling the nearest texel.

#include "VXEngine/KernelRegistry.h"
#include "VXEngine/VXAiFxArguments.h"

#include "GPU/GradeRows.h"
#include "HalfFloat.h"
#include "PixelMath/Grade.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace vxai::vxengine {

// One float for each of the 65536 half bit patterns, indexed by the pattern itself, so 0x3C00
// finds 1.0. The table is built once, on first use, even when threads arrive together, and the
// pointer stays good until the program's statics are destroyed.
const float* HalfToFloatTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (std::uint32_t bits = 0; bits < 65536; ++bits) {
            const auto h = std::bit_cast<_Float16>(static_cast<std::uint16_t>(bits));
            t[bits] = static_cast<float>(h);
        }
        return t;
    }();
    return table.data();
}

namespace {

// A LUT buffer of RGB triples spread to the RGBA entries that PixelMath's
// lookups read, from triple `first` on. Empty when the buffer is absent or
// shorter than the table.
std::vector<float> ExpandLUT(const std::shared_ptr<MetalBuffer>& buffer, std::int32_t dims, bool is3D,
                             std::uint64_t first = 0) {
    if (!buffer || dims <= 0 || !buffer->contents()) {
        return {};
    }
    // Counted in 64 bits because a cube soon outgrows 32: 2048 entries a side already make 2^33.
    const std::uint64_t n = static_cast<std::uint64_t>(dims);
    const std::uint64_t count = is3D ? n * n * n : n;
    // A triple takes 12 bytes. A 33-entry cube is 35937 triples or 431244 bytes; a 1024-entry
    // shaper behind it needs the buffer to hold 443532.
    if ((first + count) * 12 > buffer->length()) {
        return {};
    }
    std::vector<float> rgba(count * 4);
    const auto* in = reinterpret_cast<const float*>(buffer->contents()) + first * 3;
    for (std::uint64_t i = 0; i < count; ++i) {
        rgba[i * 4 + 0] = in[i * 3 + 0];
        rgba[i * 4 + 1] = in[i * 3 + 1];
        rgba[i * 4 + 2] = in[i * 3 + 2];
        // The fourth entry only fills out the RGBA layout, since the buffer has no value for it.
        rgba[i * 4 + 3] = 1.0f;
    }
    return rgba;
}

color::SopParams SopOf(const SOPBlock& b) {
    return color::MakeSopParams(b);
}

// The look block as PixelMath's look settings; `global` is the blend, kept
// out of the look itself.
color::LookParams LookOf(const LookParamsBlock& b) {
    color::LookParams p;
    p.preProcess = b.preProcessFlag != 0;
    p.preProcessMix = b.preProcessMix;
    p.sopParams = SopOf(b.sop);
    // This stage has no flag in the block; it is on whenever its values change anything.
    p.sop = !p.sopParams.isNeutral();
    p.temperature = b.tempFlag != 0;
    color::TemperatureFactors(b.temp, p.temperatureFactors);
    p.subtractive = b.subtractiveFlag != 0;
    for (int c = 0; c < 3; ++c) {
        p.subtractiveFactors[c] = b.subtractive[c];
    }
    p.pushPull = b.pushPullFlag != 0;
    p.pushPullExponent = color::ExponentOfAmount(b.pushPull);
    p.saturation = b.satFlag != 0;
    // The block stores the change from neutral: 0 gives a factor of 1, and 0.25 gives 1.25.
    p.saturationFactor = 1.0f + b.sat;
    p.negative = b.negativeFlag != 0;
    p.negativeMix = b.negativeGamutMix;
    p.crunchAmount = b.crunchAmount;
    // Needs both the flag and a non-zero amount.
    p.crunch = b.crunchFlag != 0 && p.crunchAmount != 0.0f;
    p.contrast = b.printContrastFlag != 0;
    p.contrastMix = b.printContrastMix;
    p.printGamut = b.printGamutFlag != 0;
    p.printGamutMix = b.printGamutMix;
    p.postProcess = b.postProcessFlag != 0;
    p.postProcessMix = b.postProcessMix;
    // Kept off here because PrepareGrade passes the blend on separately, as the `blend` of the
    // whole grade.
    p.global = false;
    return p;
}

// One channel of a texel of each frame format, by its memory slot: unorm
// values as v / max code, stored clamped to 0..1 (NaN to 0) and rounded;
// half floats through HalfFloat.h.
template <PixelFormat F>
float LoadChannel(const std::byte* texel, int slot) {
    if constexpr (F == PixelFormat::eRGBA8Unorm || F == PixelFormat::eBGRA8Unorm) {
        return static_cast<float>(std::to_integer<unsigned>(texel[slot])) / 255.0f;
    } else if constexpr (F == PixelFormat::eRGBA16Unorm || F == PixelFormat::eRGBA16Float) {
        std::uint16_t v;
        // Copied by memcpy since a byte pointer gives no promise of alignment for wider types.
        std::memcpy(&v, texel + slot * 2, 2);
        return F == PixelFormat::eRGBA16Float ? HalfToFloat(v) : static_cast<float>(v) / 65535.0f;
    } else {
        float v;
        std::memcpy(&v, texel + slot * 4, 4);
        return v;
    }
}

template <PixelFormat F>
void StoreChannel(std::byte* texel, int slot, float v) {
    auto unorm = [v](float maxCode) {
        // NaN needs its own case: clamp would let it through, and rounding it to an integer gives
        // no defined value. In the usual rounding mode 0.5 at 8 bits is 127.5 and becomes 128.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return static_cast<std::uint32_t>(std::lrint(c * maxCode));
    };
    if constexpr (F == PixelFormat::eRGBA8Unorm || F == PixelFormat::eBGRA8Unorm) {
        texel[slot] = static_cast<std::byte>(unorm(255.0f));
    } else if constexpr (F == PixelFormat::eRGBA16Unorm || F == PixelFormat::eRGBA16Float) {
        const auto q = static_cast<std::uint16_t>(F == PixelFormat::eRGBA16Float ? FloatToHalf(v) : unorm(65535.0f));
        std::memcpy(texel + slot * 2, &q, 2);
    } else {
        // The float formats skip the clamp, so values below 0 or above 1 survive the round trip.
        std::memcpy(texel + slot * 4, &v, 4);
    }
}

// Calls f with the format as a template argument.
template <class F>
void WithFormat(PixelFormat format, F&& f) {
    // Any format not listed is handled as RGBA32F, so callers must have refused unsupported ones
    // before; FrameOf and OverlayOf do so.
    switch (format) {
    case PixelFormat::eRGBA8Unorm: f(std::integral_constant<PixelFormat, PixelFormat::eRGBA8Unorm>{}); return;
    case PixelFormat::eBGRA8Unorm: f(std::integral_constant<PixelFormat, PixelFormat::eBGRA8Unorm>{}); return;
    case PixelFormat::eRGBA16Unorm: f(std::integral_constant<PixelFormat, PixelFormat::eRGBA16Unorm>{}); return;
    case PixelFormat::eRGBA16Float: f(std::integral_constant<PixelFormat, PixelFormat::eRGBA16Float>{}); return;
    default: f(std::integral_constant<PixelFormat, PixelFormat::eRGBA32Float>{}); return;
    }
}

// Texel access of the frame formats in the host's channel order.
struct Texels {
    PixelFormat format;
    // The channel order comes from this flag, not from the format's name.
    bool bgra;
    std::byte* base;
    std::size_t bytesPerTexel;

    // Picks the format anew for each channel, which suits scattered reads; whole rows go through
    // LoadRow and StoreRow.
    float load(std::size_t texel, int slot) const {
        float v = 0.0f;
        WithFormat(format, [&](auto f) { v = LoadChannel<f()>(base + texel * bytesPerTexel, slot); });
        return v;
    }

    void store(std::size_t texel, int slot, float v) const {
        WithFormat(format, [&](auto f) { StoreChannel<f()>(base + texel * bytesPerTexel, slot, v); });
    }

    // Memory slots of red, green, blue, alpha.
    int slot(int rgbaIndex) const {
        // With the flag set, red is in slot 2; without it the order is alpha first, and red is in
        // slot 1.
        static constexpr int kBGRA[4] = {2, 1, 0, 3};
        static constexpr int kARGB[4] = {1, 2, 3, 0};
        return bgra ? kBGRA[rgbaIndex] : kARGB[rgbaIndex];
    }
};

// A run of n texels from texel t0 as R, G, B, A floats, and back: the format
// chosen once per run.
void LoadRow(const Texels& t, std::size_t t0, std::uint32_t n, float* rgba) {
    const int slots[4] = {t.slot(0), t.slot(1), t.slot(2), t.slot(3)};
    WithFormat(t.format, [&](auto f) {
        const std::byte* texel = t.base + t0 * t.bytesPerTexel;
        for (std::uint32_t i = 0; i < n; ++i, texel += t.bytesPerTexel) {
            for (int c = 0; c < 4; ++c) rgba[4 * i + c] = LoadChannel<f()>(texel, slots[c]);
        }
    });
}

// The reverse of LoadRow with the same slots, so a row loaded and stored in the same layout
// returns to its channels.
void StoreRow(const Texels& t, std::size_t t0, std::uint32_t n, const float* rgba) {
    const int slots[4] = {t.slot(0), t.slot(1), t.slot(2), t.slot(3)};
    WithFormat(t.format, [&](auto f) {
        std::byte* texel = t.base + t0 * t.bytesPerTexel;
        for (std::uint32_t i = 0; i < n; ++i, texel += t.bytesPerTexel) {
            for (int c = 0; c < 4; ++c) StoreChannel<f()>(texel, slots[c], rgba[4 * i + c]);
        }
    });
}

// Everything a prepared grade reads while it runs. The views in `luts` point into the vectors
// below, so they must live together; a copy of this struct would still point into the first one's
// tables. It is therefore held by a shared pointer.
struct GradeState {
    color::GradeParams params;
    color::GradeLuts luts;
    std::vector<float> tables[10];
    std::vector<float> inputShaper, outputShaper;
};

// Gives none unless the texture has contents, a known format and enough texels. The result holds a
// bare pointer, so the texture has to outlive the pass that uses it.
std::optional<Texels> FrameOf(const std::shared_ptr<MetalTexture>& texture, bool bgra, std::size_t texelsNeeded) {
    if (!texture || !texture->contents() || BytesPerTexel(texture->pixelFormat()) == 0 ||
        texture->texelCount() < texelsNeeded) {
        return std::nullopt;
    }
    return Texels{texture->pixelFormat(), bgra, texture->contents(), BytesPerTexel(texture->pixelFormat())};
}

// Does all checking and table building once, and returns a function that grades a range of rows.
// That function only reads the shared state and has its own row buffer, so separate ranges do not
// disturb each other.
PreparedKernel PrepareGrade(const KernelBindings& bindings, std::uint32_t width, std::uint32_t height,
                            bool inPlace) {
    const auto& argumentBuffer = bindings.buffers[0];
    if (!argumentBuffer || argumentBuffer->length() < sizeof(VXAiFxRenderArguments) || !argumentBuffer->contents()) {
        return {{}, "the render arguments (buffer 0) are missing"};
    }
    VXAiFxRenderArguments render;
    std::memcpy(&render, argumentBuffer->contents(), sizeof render);
    const VXAiFxMetalArguments& a = render.arguments;
    // The sign is tested before the cast, since -1 would turn into a huge length and pass.
    if (render.rowLength < 0 || static_cast<std::uint32_t>(render.rowLength) < width) {
        return {{}, "the row length is shorter than the grid"};
    }
    const std::size_t rowLength = static_cast<std::size_t>(render.rowLength);
    // The last row needs no padding behind it: 1920 x 1080 with a row length of 2048 needs 1079 *
    // 2048 + 1920 = 2211712 texels.
    const std::size_t texels = height == 0 ? 0 : (height - 1) * rowLength + width;
    const auto in = FrameOf(bindings.textures[inPlace ? 0 : 1], render.bgra != 0, texels);
    const auto out = FrameOf(bindings.textures[inPlace ? 0 : 2], render.bgra != 0, texels);
    if (!in || !out) {
        return {{}, "a frame texture is missing or too small"};
    }

    auto state = std::make_shared<GradeState>();
    color::GradeParams& p = state->params;
    color::GradeLuts& luts = state->luts;
    // Expands one bound table and points the view at it; false when there is no usable table.
    // Callers combine that with the stage's flag, so a stage without its table is switched off
    // instead of reading nothing.
    auto lut3D = [&](unsigned binding, std::int32_t dims, color::Lut3DView& view) {
        // Each binding has its own slot, counted from eBindGamutR, so filling one table leaves the
        // earlier views intact.
        auto& table = state->tables[binding - eBindGamutR];
        table = ExpandLUT(bindings.buffers[binding], dims, true);
        view = color::Lut3DView{table.data(), dims, dims, dims};
        return !table.empty();
    };
    p.gamut = color::MakeGamutLimitParams(a.gamutLimits[0], a.gamutLimits[1], a.gamutLimits[2]);
    for (int c = 0; c < 3; ++c) {
        // The table is expanded only for a channel that is active, because && stops at a false
        // left side.
        p.gamut.active[c] = p.gamut.active[c] && lut3D(eBindGamutR + c, a.gamutDims[c], luts.gamut[c]);
    }
    // Worked out after the loop, which may have switched channels off for want of a table.
    p.gamutLimit = p.gamut.active[0] || p.gamut.active[1] || p.gamut.active[2];
    // The profiles have no flag; a usable table alone turns them on.
    p.inputTransform = lut3D(eBindIDT, a.IDTDims, luts.inputTransform);
    p.sop = SopOf(a.sop);
    p.cdl = !p.sop.isNeutral();
    p.look = LookOf(a.look);
    p.look.preProcess = p.look.preProcess && lut3D(eBindPreProcess, a.lookPreProcDims, luts.look.preProcess);
    p.look.negative = p.look.negative && lut3D(eBindNegative, a.lookNegativeDims, luts.look.negative);
    p.look.printGamut = p.look.printGamut && lut3D(eBindPrint, a.lookPrintDims, luts.look.printGamut);
    p.look.postProcess = p.look.postProcess && lut3D(eBindPostProcess, a.lookPostProcDims, luts.look.postProcess);
    // Contrast is one-dimensional, so it goes around lut3D but uses the same slot rule and the
    // same switch-off when its table is missing.
    if (p.look.contrast) {
        auto& table = state->tables[eBindContrast - eBindGamutR];
        table = ExpandLUT(bindings.buffers[eBindContrast], a.lookContrastDims, false);
        luts.look.contrast = color::Lut1DView{table.data(), a.lookContrastDims};
        p.look.contrast = !table.empty();
    }
    p.blend = a.look.global;
    p.outputTransform = lut3D(eBindODT, a.ODTDims, luts.outputTransform);
    // A profile's shaper follows its 3D table in the profile's buffer.
    auto shaper = [&](unsigned binding, std::int32_t dims, std::int32_t entries, std::vector<float>& table,
                      color::Lut1DView& view) {
        // Interpolation needs two entries; anything less means the profile has no shaper.
        if (entries < 2) return;
        const auto n = static_cast<std::uint64_t>(dims);
        // The 3D table takes the first n * n * n triples, so a 33-entry profile has its shaper
        // from triple 35937 on.
        table = ExpandLUT(bindings.buffers[binding], entries, false, n * n * n);
        if (!table.empty()) view = color::Lut1DView{table.data(), entries};
    };
    // Asked for only when the 3D table was accepted, which also guarantees positive dimensions for
    // the cast in the helper.
    if (p.inputTransform) shaper(eBindIDT, a.IDTDims, a.IDTShaperDims, state->inputShaper, luts.inputShaper);
    if (p.outputTransform) shaper(eBindODT, a.ODTDims, a.ODTShaperDims, state->outputShaper, luts.outputShaper);

    const Texels src = *in, dst = *out;
    // Each row as R, G, B, A floats through the colour kernels' graded rows
    // (PixelMath's grade in the widest vector copy the processor runs).
    return {[state, src, dst, width, rowLength](std::uint32_t rowBegin, std::uint32_t rowEnd) {
                // One buffer per call, reused for its rows.
                std::vector<float> row(std::size_t{width} * 4);
                for (std::uint32_t y = rowBegin; y < rowEnd; ++y) {
                    const std::size_t t0 = y * rowLength;
                    LoadRow(src, t0, width, row.data());
                    // Source and destination are the same row, graded in place as floats. The
                    // frame is written only afterwards, so one texture can serve as both input and
                    // output.
                    gpu::GradeRGBATexels(state->params, state->luts, row.data(), row.data(), width);
                    StoreRow(dst, t0, width, row.data());
                }
            },
            {}};
}

// One overlay image: R, G, B, A texels of an RGBA8 or RGBA32F 2D texture.
struct OverlayImage {
    // Shared ownership keeps the pixels alive for the pass, as `texels` holds only a pointer.
    std::shared_ptr<MetalTexture> texture;
    Texels texels;
    // Includes any padding at the end of a row, so it can exceed the image's width.
    std::size_t rowTexels = 0;
    bool bgraPremultiplied = false;
    std::int64_t x = 0, y = 0, w = 0, h = 0;  // drawn rectangle, frame pixels
    float scale = 0.0f;

    bool covers(std::int64_t px, std::int64_t py) const {
        // The right and bottom edges are exclusive: x = 10 with w = 5 covers columns 10 to 14.
        // Positions may be negative, and the part outside the frame is simply not drawn.
        return scale > 0.0f && px >= x && px < x + w && py >= y && py < y + h;
    }
};

// Gives none for an absent or unsuitable image; the negated comparison also refuses a NaN scale.
std::optional<OverlayImage> OverlayOf(const std::shared_ptr<MetalTexture>& t, const std::int32_t position[2], float scale) {
    const PixelFormat f = t ? t->pixelFormat() : PixelFormat::eInvalid;
    if (!t || !t->contents() || !(scale > 0.0f) || t->width() == 0 || t->height() == 0 || t->viewedBuffer() ||
        (f != PixelFormat::eRGBA8Unorm && f != PixelFormat::eRGBA32Float && f != PixelFormat::eBGRA8Unorm)) {
        return std::nullopt;
    }
    OverlayImage o;
    o.texture = t;
    // Addressed by memory slot; BGRA texels are premultiplied.
    o.texels = Texels{f, false, t->contents(), BytesPerTexel(f)};
    o.rowTexels = t->bytesPerRow() / BytesPerTexel(f);
    o.bgraPremultiplied = f == PixelFormat::eBGRA8Unorm;
    o.x = position[0];
    o.y = position[1];
    // Rounded up so that a partly covered last pixel is drawn: 101 texels at a scale of 0.5 cover
    // 51 pixels.
    o.w = static_cast<std::int64_t>(std::ceil(static_cast<double>(t->width()) * scale));
    o.h = static_cast<std::int64_t>(std::ceil(static_cast<double>(t->height()) * scale));
    o.scale = scale;
    return o;
}

// Follows the same checks as PrepareGrade, then blends per pixel and needs no tables.
PreparedKernel PrepareOverlay(const KernelBindings& bindings, std::uint32_t width, std::uint32_t height,
                              bool inPlace) {
    const auto& argumentBuffer = bindings.buffers[0];
    if (!argumentBuffer || argumentBuffer->length() < sizeof(VXAiFxOverlayArguments) || !argumentBuffer->contents()) {
        return {{}, "the overlay arguments (buffer 0) are missing"};
    }
    VXAiFxOverlayArguments a;
    std::memcpy(&a, argumentBuffer->contents(), sizeof a);
    if (a.rowLength < 0 || static_cast<std::uint32_t>(a.rowLength) < width) {
        return {{}, "the row length is shorter than the grid"};
    }
    const std::size_t rowLength = static_cast<std::size_t>(a.rowLength);
    const std::size_t texels = height == 0 ? 0 : (height - 1) * rowLength + width;
    const auto in = FrameOf(bindings.textures[inPlace ? 0 : 1], a.bgra != 0, texels);
    const auto out = FrameOf(bindings.textures[inPlace ? 0 : 2], a.bgra != 0, texels);
    if (!in || !out) {
        return {{}, "a frame texture is missing or too small"};
    }
    std::vector<OverlayImage> images;
    // An unsuitable image is left out without failing the pass. The order matters: the image of
    // texture 4 is laid over that of texture 3.
    if (auto o = OverlayOf(bindings.textures[3], a.position0, a.scale0)) images.push_back(*o);
    if (auto o = OverlayOf(bindings.textures[4], a.position1, a.scale1)) images.push_back(*o);
    const bool vflip = a.vflip != 0;
    const Texels src = *in, dst = *out;
    return {[images = std::move(images), src, dst, width, rowLength, vflip](std::uint32_t rowBegin, std::uint32_t rowEnd) {
                static constexpr int kRGBA[4] = {0, 1, 2, 3};
                static constexpr int kBGRA[4] = {2, 1, 0, 3};
                for (std::uint32_t y = rowBegin; y < rowEnd; ++y) {
                    for (std::uint32_t x = 0; x < width; ++x) {
                        const std::size_t t = y * rowLength + x;
                        float px[4];
                        // The whole pixel is read before any channel is written, which makes the
                        // in-place form work.
                        for (int c = 0; c < 4; ++c) px[c] = src.load(t, src.slot(c));
                        for (const OverlayImage& o : images) {
                            if (!o.covers(x, y)) continue;
                            const auto tw = static_cast<std::int64_t>(o.texture->width());
                            const auto th = static_cast<std::int64_t>(o.texture->height());
                            // Truncation picks the nearest texel: 5 pixels in at a scale of 2
                            // gives 2.5 and so texel 2. The minimum keeps rounding at the far edge
                            // from stepping past the last column.
                            const std::int64_t u = std::min<std::int64_t>(
                                tw - 1, static_cast<std::int64_t>(static_cast<float>(x - o.x) / o.scale));
                            std::int64_t v = std::min<std::int64_t>(
                                th - 1, static_cast<std::int64_t>(static_cast<float>(y - o.y) / o.scale));
                            if (vflip) v = th - 1 - v;  // upright in a flipped frame
                            // Steps by the stored row length, not the visible width, to skip the
                            // padding.
                            const std::size_t ot = static_cast<std::size_t>(v) * o.rowTexels + static_cast<std::size_t>(u);
                            const int* slots = o.bgraPremultiplied ? kBGRA : kRGBA;
                            const float alpha = std::clamp(o.texels.load(ot, slots[3]), 0.0f, 1.0f);
                            for (int c = 0; c < 3; ++c) {
                                const float colour = o.texels.load(ot, slots[c]);
                                // Premultiplied colour already contains its alpha and is added as
                                // it is. For straight alpha, 0.8 at an alpha of 0.25 over 0.4
                                // gives 0.2 + 0.3 = 0.5.
                                px[c] = (o.bgraPremultiplied ? colour : colour * alpha) + px[c] * (1.0f - alpha);
                            }
                            // The frame's alpha is combined by the same rule, so an opaque frame
                            // stays at 1.
                            px[3] = alpha + px[3] * (1.0f - alpha);
                        }
                        // Pixels without an overlay are stored as well, because the form with a
                        // separate output has to receive the whole frame.
                        for (int c = 0; c < 4; ++c) dst.store(t, dst.slot(c), px[c]);
                    }
                }
            },
            {}};
}

}  // namespace

// The two names of each pair share one preparing function and differ only in the last argument:
// true reads and writes texture 0, false reads texture 1 and writes texture 2.
void RegisterRenderKernels(std::map<std::string, KernelFunction>& kernels) {
    kernels["VXAiFXMetalRender1"] = [](const KernelBindings& b, std::uint32_t w, std::uint32_t h) {
        return PrepareGrade(b, w, h, true);
    };
    kernels["VXAiFXMetalRender1NoReadWrite"] = [](const KernelBindings& b, std::uint32_t w, std::uint32_t h) {
        return PrepareGrade(b, w, h, false);
    };
    kernels["VXAiFXMetalOverlay"] = [](const KernelBindings& b, std::uint32_t w, std::uint32_t h) {
        return PrepareOverlay(b, w, h, true);
    };
    kernels["VXAiFXMetalOverlayNoReadWrite"] = [](const KernelBindings& b, std::uint32_t w, std::uint32_t h) {
        return PrepareOverlay(b, w, h, false);
    };
}

}  // namespace vxai::vxengine
