// The Final Cut Pro effect's kernel "applyEffectKernelTex": PixelMath's
// grade in the desktop's order (gamut limit, input transform with its shaper,
// the shot's SOP, the look stages, the blend with the colour entering the
// look, output transform with its shaper) over the source frame into the
// destination frame. Grid positions beyond the destination are ignored.
// Alpha passes through.

#include "VXEngine/EffectTexArguments.h"
#include "VXEngine/KernelRegistry.h"

#include "PixelMath/Grade.h"
#include "PixelMath/cdl/AscCdl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace vxai::vxengine {

namespace {

// Slopes and powers all zero: the look carries no SOP (a hand-applied effect
// starts so).
bool IsUnsetSop(const SopParams& s) {
    // Offsets are not looked at: with every slope and power at 0, an offset alone still counts as
    // unset, while a single slope of 1 makes the SOP count.
    for (int c = 0; c < 3; ++c)
        if (s.slope[c] != 0.0f || s.power[c] != 0.0f) return false;
    return true;
}

// The switches set here are only requests: PrepareEffect afterwards clears those stages whose LUT
// texture is absent or of the wrong shape, so its View3D and View1D checks have to come after this
// call.
color::LookParams LookOf(const LookBlock& b) {
    color::LookParams p;
    p.preProcess = b.prepFlag != 0;
    p.preProcessMix = b.prepMix;
    p.sopParams = color::MakeSopParams(b.sop);
    // An unset SOP is not a neutral one and needs its own test: applied as it stands, slopes of 0
    // would give every pixel the same colour.
    p.sop = !IsUnsetSop(b.sop) && !p.sopParams.isNeutral();
    p.temperature = b.tempFlag != 0;
    color::TemperatureFactors(b.tempMix, p.temperatureFactors);
    p.subtractive = b.subFlag != 0;
    for (int c = 0; c < 3; ++c) p.subtractiveFactors[c] = b.sub[c];
    p.pushPull = b.pushPullFlag != 0;
    p.pushPullExponent = color::ExponentOfAmount(b.pushPullMix);
    p.saturation = b.satFlag != 0;
    // The amount is centred on 0 and the factor on 1: satMix 0 leaves the saturation alone, 0.25
    // gives 1.25 and -1 gives 0.
    p.saturationFactor = 1.0f + b.satMix;
    p.negative = b.negFlag != 0;
    p.negativeMix = b.negMix;
    p.crunchAmount = b.crunchMix;
    p.crunch = b.crunchFlag != 0 && p.crunchAmount != 0.0f;
    p.contrast = b.conFlag != 0;
    p.contrastMix = b.conMix;
    p.printGamut = b.gamutFlag != 0;
    p.printGamutMix = b.gamutMix;
    p.postProcess = b.postFlag != 0;
    p.postProcessMix = b.postMix;
    p.global = false;  // the blend below
    return p;
}

// A frame's texels: four channels R, G, B, A.
struct Frame {
    PixelFormat format = PixelFormat::eInvalid;
    std::byte* base = nullptr;
    std::size_t bytesPerRow = 0;
    std::uint32_t width = 0, height = 0;

    // Positions are not checked; the caller keeps them inside the frame. The default case reads
    // 32-bit floats, which holds because FrameOf admits just the three formats. A byte of 128
    // loads as about 0.502.
    float load(std::uint32_t x, std::uint32_t y, int c) const {
        const std::byte* p = base + y * bytesPerRow;
        switch (format) {
        case PixelFormat::eRGBA8Unorm: return static_cast<float>(std::to_integer<unsigned>(p[x * 4 + c])) / 255.0f;
        case PixelFormat::eRGBA16Float: {
            _Float16 v;
            std::memcpy(&v, p + x * 8 + c * 2, 2);
            return static_cast<float>(v);
        }
        default: {
            float v;
            std::memcpy(&v, p + x * 16 + c * 4, 4);
            return v;
        }
        }
    }
    void store(std::uint32_t x, std::uint32_t y, int c, float v) const {
        std::byte* p = base + y * bytesPerRow;
        switch (format) {
        case PixelFormat::eRGBA8Unorm: {
            // clamp lets NaN through and lrint has no defined result for it, so NaN is stored as
            // 0. A value of 1.7 becomes 255 and 0.2 becomes 51; the float formats keep values
            // outside 0 to 1.
            const float q = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
            p[x * 4 + c] = static_cast<std::byte>(static_cast<unsigned>(std::lrint(q * 255.0f)));
            break;
        }
        case PixelFormat::eRGBA16Float: {
            const auto h = static_cast<_Float16>(v);
            std::memcpy(p + x * 8 + c * 2, &h, 2);
            break;
        }
        default: std::memcpy(p + x * 16 + c * 4, &v, 4); break;
        }
    }
};

// The Frame holds a bare pointer into the texture and does not own it, so its user must keep the
// texture alive. A texture that views a buffer is refused.
std::optional<Frame> FrameOf(const std::shared_ptr<MetalTexture>& t) {
    if (!t || !t->contents() || t->viewedBuffer()) return std::nullopt;
    const PixelFormat f = t->pixelFormat();
    if (f != PixelFormat::eRGBA8Unorm && f != PixelFormat::eRGBA16Float && f != PixelFormat::eRGBA32Float)
        return std::nullopt;
    return Frame{f, t->contents(), t->bytesPerRow(), t->width(), t->height()};
}

// A LUT texture as a 3D or 1D view; false when it is not of that shape.
bool View3D(const std::shared_ptr<MetalTexture>& t, color::Lut3DView& view) {
    if (!t || !t->contents() || t->pixelFormat() != PixelFormat::eRGBA32Float) return false;
    const std::uint64_t n = t->width();
    // The cube's n slices of n rows are stacked down the texture: a width of 33 needs 1089 rows of
    // 528 bytes. Padded rows are refused because the view steps through the texels as one unbroken
    // run, four floats apart.
    if (n < 2 || t->height() != n * n || t->bytesPerRow() != n * 16) return false;
    const int side = static_cast<int>(n);
    view = color::Lut3DView{reinterpret_cast<const float*>(t->contents()), side, side, side, 4};
    return true;
}

// A 1D table longer than a texture row runs on over whole rows (X01LUT's
// texture upload): its entries are the texels in row order.
bool View1D(const std::shared_ptr<MetalTexture>& t, color::Lut1DView& view) {
    if (!t || !t->contents() || t->pixelFormat() != PixelFormat::eRGBA32Float) return false;
    const std::uint64_t n = std::uint64_t{t->width()} * t->height();
    // A 4096 x 2 texture gives 8192 entries. Row padding matters only when a second row follows,
    // and the cap of 1048576 entries keeps the count well inside an int.
    if (n < 2 || n > (std::uint64_t{1} << 20) || (t->height() > 1 && t->bytesPerRow() != t->width() * 16))
        return false;
    view = color::Lut1DView{reinterpret_cast<const float*>(t->contents()), static_cast<int>(n), 4};
    return true;
}

// Shared by all row ranges of one run. The views in `luts` are bare pointers into texture memory,
// so they are valid only as long as `bindings` is held with them.
struct EffectState {
    color::GradeParams params;
    color::GradeLuts luts;
    KernelBindings bindings;  // keeps the textures alive while the rows run
};

// Does the checking and decoding once and returns the function that grades rows. A missing
// parameter block, frame or needed shaper gives an error text and no function; a missing or
// misshapen 3D table or contrast curve merely switches its stage off.
PreparedKernel PrepareEffect(const KernelBindings& bindings, std::uint32_t width, std::uint32_t height) {
    const auto& buffer = bindings.buffers[eEffectTexParams];
    if (!buffer || !buffer->contents() || buffer->length() < sizeof(EffectParams))
        return {{}, "the effect parameters (buffer 3) are missing"};
    EffectParams a;
    // Copied out, so later writes to the buffer do not reach the rows.
    std::memcpy(&a, buffer->contents(), sizeof a);
    const auto src = FrameOf(bindings.textures[eEffectTexSource]);
    const auto dst = FrameOf(bindings.textures[eEffectTexDestination]);
    if (!src || !dst) return {{}, "a frame texture is missing or of another format"};
    // Pixels are matched one to one from the first texel, without scaling. This check keeps the
    // reads inside the source; a larger source is cropped.
    if (src->width < dst->width || src->height < dst->height) return {{}, "the source is smaller than the destination"};

    auto state = std::make_shared<EffectState>();
    state->bindings = bindings;
    color::GradeParams& p = state->params;
    color::GradeLuts& luts = state->luts;
    const auto& tex = bindings.textures;

    p.gamut = color::MakeGamutLimitParams(a.gamutRed, a.gamutGreen, a.gamutBlue);
    const std::int32_t present[3] = {a.gamutRedPresent, a.gamutGreenPresent, a.gamutBluePresent};
    // The three gamut textures are indexed as consecutive bindings starting at red. View3D stands
    // last in the chain, so a view is filled in only for a channel that is active and marked
    // present.
    for (int c = 0; c < 3; ++c)
        p.gamut.active[c] = p.gamut.active[c] && present[c] != 0 && View3D(tex[eEffectTexGamutRed + c], luts.gamut[c]);
    p.gamutLimit = p.gamut.active[0] || p.gamut.active[1] || p.gamut.active[2];
    p.inputTransform = a.idtPresent != 0 && View3D(tex[eEffectTexIDT], luts.inputTransform);
    // Asked for only when the transform itself is in use. Running the table without its shaper
    // would look up the wrong colours, so this fails the run where a missing table would just skip
    // the stage.
    if (p.inputTransform && a.idtShaperPresent != 0 && !View1D(tex[eEffectTexIDTShaper], luts.inputShaper))
        return {{}, "the input transform's shaper (texture 14) is missing"};
    p.sop = color::MakeSopParams(a.sop);
    p.cdl = !p.sop.isNeutral();
    p.cdlFirst = false;
    p.look = LookOf(a.look);
    p.look.preProcess = p.look.preProcess && View3D(tex[eEffectTexPreProcess], luts.look.preProcess);
    p.look.negative = p.look.negative && View3D(tex[eEffectTexNegative], luts.look.negative);
    p.look.contrast = p.look.contrast && View1D(tex[eEffectTexContrast], luts.look.contrast);
    p.look.printGamut = p.look.printGamut && View3D(tex[eEffectTexPrint], luts.look.printGamut);
    p.look.postProcess = p.look.postProcess && View3D(tex[eEffectTexPostProcess], luts.look.postProcess);
    // LookOf leaves the look's own `global` switch off, so the mix is applied once, through this
    // field.
    p.blend = a.look.globalMix;
    p.outputTransform = a.odtPresent != 0 && View3D(tex[eEffectTexODT], luts.outputTransform);
    if (p.outputTransform && a.odtShaperPresent != 0 && !View1D(tex[eEffectTexODTShaper], luts.outputShaper))
        return {{}, "the output transform's shaper (texture 15) is missing"};

    const Frame in = *src, out = *dst;
    // A grid of 1088 rows over a destination of 1080 is cut to 1080 here.
    const std::uint32_t columns = std::min(width, out.width);
    const std::uint32_t rows = std::min(height, out.height);
    return {[state, in, out, columns, rows](std::uint32_t rowBegin, std::uint32_t rowEnd) {
                // Batches of pixels through PixelMath's batch grade (the same
                // numbers as its per-pixel form, in vector lanes).
                constexpr std::uint32_t kBatch = static_cast<std::uint32_t>(color::kMaxBatch);
                alignas(64) float r[kBatch], g[kBatch], b[kBatch], a[kBatch];
                // A range that begins past `rows` does nothing. The batch arrays belong to the
                // call and only its own rows are written, so calls with separate ranges do not
                // write the same texels.
                for (std::uint32_t y = rowBegin; y < std::min(rowEnd, rows); ++y) {
                    for (std::uint32_t x0 = 0; x0 < columns; x0 += kBatch) {
                        // The last batch of a row may be short: with batches of 16, 100 columns
                        // make six full ones and one of 4.
                        const std::uint32_t n = std::min(kBatch, columns - x0);
                        for (std::uint32_t i = 0; i < n; ++i) {
                            r[i] = in.load(x0 + i, y, 0);
                            g[i] = in.load(x0 + i, y, 1);
                            b[i] = in.load(x0 + i, y, 2);
                            // Alpha is not passed to GradeBatch; it goes through load and store
                            // because the two frames may differ in format.
                            a[i] = in.load(x0 + i, y, 3);
                        }
                        color::GradeBatch<color::Lanes>(state->params, state->luts, r, g, b, static_cast<int>(n));
                        for (std::uint32_t i = 0; i < n; ++i) {
                            out.store(x0 + i, y, 0, r[i]);
                            out.store(x0 + i, y, 1, g[i]);
                            out.store(x0 + i, y, 2, b[i]);
                            out.store(x0 + i, y, 3, a[i]);
                        }
                    }
                }
            },
            {}};
}

}  // namespace

void RegisterEffectTexKernel(std::map<std::string, KernelFunction>& kernels) {
    kernels["applyEffectKernelTex"] = PrepareEffect;
}

}  // namespace vxai::vxengine
