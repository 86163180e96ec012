// The colour kernels through compute passes: parameter blocks, bindings,
// stage order, and agreement with the per-pixel maths.

#include "PixelMath/Grade.h"
#include "GPU/ComputePass.h"
#include "GPU/Context.h"
#include "GPU/Sampler.h"
#include "GPU/Texture.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>

namespace vxai::gpu {
namespace {

// Built on first use and kept until the program ends, so textures, samplers and passes made in
// different tests all share one context.
Context& TheContext() {
    static Context context = std::move(*Context::create());
    return context;
}

// Copies the raw bytes of v, so the argument's type decides how much is written: 1.0f and 1u fill
// four bytes, a glm::vec4 sixteen, and a plain 1.0 would fill eight and run over the next field.
// The caller keeps offset + sizeof v within the block.
template <class T>
void Put(std::vector<std::byte>& block, size_t offset, T v) {
    std::memcpy(block.data() + offset, &v, sizeof v);
}

// Rows follow one another from y = 0, with four floats per pixel, so px holds size.x * size.y * 4
// values and pixel (x, y) starts at (y * size.x + x) * 4.
struct Image {
    glm::ivec2 size;
    std::vector<float> px;  // RGBA
};

// Repeatable noise that goes below 0 and above 1 in every channel, alpha included, so clamping and
// edge handling are exercised. The same seed gives the same picture, and the size must cover at
// least three pixels for the special values.
Image WideRangeImage(glm::ivec2 size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.25f, 1.25f);
    Image im{size, std::vector<float>(size_t(size.x) * size.y * 4)};
    for (size_t i = 0; i < im.px.size(); ++i) im.px[i] = (i % 4 == 3) ? u(rng) : u(rng);
    // Index 0 is red of pixel 0, index 5 green of pixel 1 and index 10 blue of pixel 2, so each
    // special value meets ordinary numbers in its pixel's other channels.
    im.px[0] = std::numeric_limits<float>::quiet_NaN();
    im.px[5] = std::numeric_limits<float>::infinity();
    im.px[10] = -std::numeric_limits<float>::infinity();
    return im;
}

Texture Upload(const Image& im) {
    auto t = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, im.size);
    t->write(std::as_bytes(std::span(im.px)));
    return std::move(*t);
}

// The buffer is sized at four floats per texel, which fits RGBA32F only; the 8-bit embedding cases
// read their output into bytes themselves.
std::vector<float> Download(const Texture& t) {
    std::vector<float> px(size_t(t.size().x) * t.size().y * t.size().z * 4);
    t.read(std::as_writable_bytes(std::span(px)));
    return px;
}

// One table held twice: data feeds the per-pixel maths and texture feeds the kernel, with the same
// entries in the same order. view() only borrows data, so the Lut has to outlive any view taken
// from it.
struct Lut {
    std::vector<float> data;
    int n;
    Texture texture;
    color::Lut3DView view() const { return {data.data(), n, n, n}; }
};

// Builds a cube whose three outputs follow different curves, with twist leaking green into red and
// blue into green, so swapped axes or channels change the result. n must be at least 2, because
// the grid positions divide by n - 1.
Lut MakeLut3D(int n, float twist) {
    std::vector<float> data(size_t(n) * n * n * 4);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest, then green, then blue. For n = 3 and r = 1, g = 2, b = 0 the
                // entry is (0 * 3 + 2) * 3 + 1 = 7, at float 28; with twist 0.2 it holds 0.25 +
                // 0.2 = 0.45, then 1, then 0.25.
                float* e = &data[((size_t(b) * n + g) * n + r) * 4];
                const float fr = r / float(n - 1), fg = g / float(n - 1), fb = b / float(n - 1);
                e[0] = fr * fr + twist * fg;
                e[1] = std::sqrt(fg) - twist * fb;
                e[2] = 0.5f * (fb + fr);
                e[3] = 1.0f;
            }
    auto t = Texture::create3D(TheContext(), TexelFormat::RGBA32F, 1, {n, n, n});
    t->write(std::as_bytes(std::span(data)));
    // data is moved out only after the texture has been written from it; the other way round the
    // upload would read an emptied vector.
    return Lut{std::move(data), n, std::move(*t)};
}

struct Lut1 {
    std::vector<float> data;
    Texture texture;
};

// Each channel gets its own exponent, 0.8, 1.0, 1.2 and 1.4 in turn, so reading the wrong
// channel's curve shows up as a mismatch. As with the cubes, n must be at least 2.
Lut1 MakeLut1D(int n) {
    std::vector<float> data(size_t(n) * 4);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) data[size_t(i) * 4 + c] = std::pow(i / float(n - 1), 0.8f + 0.2f * c);
    auto t = Texture::create1D(TheContext(), TexelFormat::RGBA32F, 1, n);
    t->write(std::as_bytes(std::span(data)));
    return Lut1{std::move(data), std::move(*t)};
}

// Nearest filtering with clamping on all three axes. runPipeline binds this one sampler under both
// the 1D and the 3D sampler name.
Sampler LutSampler() {
    return std::move(*Sampler::create(TheContext(), true, Sampler::Filter::Nearest, Sampler::Filter::Nearest,
                                      Sampler::AddressMode::ClampToEdge, Sampler::AddressMode::ClampToEdge,
                                      Sampler::AddressMode::ClampToEdge));
}

// Lays the parameters out as three rows of 16 bytes: slope at 0, offset at 16, power at 32.
// Green's power, for example, lands at 32 + 4 = 36. Saturation takes the fourth float of the power
// row, and bytes 12 and 28 stay zero.
std::vector<std::byte> SopBlock(const color::SopParams& p) {
    std::vector<std::byte> b(48);
    for (int c = 0; c < 3; ++c) {
        Put(b, 0 + 4 * c, p.slope[c]);
        Put(b, 16 + 4 * c, p.offset[c]);
        Put(b, 32 + 4 * c, p.power[c]);
    }
    Put(b, 44, p.saturation);
    return b;
}

// The block of a neutral look: neutral SOP, subtractive 1, every flag off.
std::vector<std::byte> NeutralCMBlock() {
    // The vector starts zeroed, which is what leaves the flags off; only the values that are not
    // zero in a neutral look are written below.
    std::vector<std::byte> b(160);
    const auto sop = SopBlock({});
    // The look carries its own SOP in the first 48 bytes, laid out as SopBlock lays it out, with
    // saturation at byte 44.
    std::memcpy(b.data(), sop.data(), 48);
    Put(b, 48, 1.0f), Put(b, 52, 1.0f), Put(b, 56, 1.0f), Put(b, 60, 1.0f);
    Put(b, 72, 1.0f), Put(b, 88, 1.0f), Put(b, 104, 0.5f), Put(b, 120, 0.5f), Put(b, 128, 0.5f);
    Put(b, 136, 0.5f), Put(b, 144, 1.0f);
    return b;
}

// The grade's own SOP goes to the kernel as sopData, while kLookSop sits inside the look's block.
// Their values differ, so a kernel that took one for the other would not match the per-pixel
// result.
const color::SopParams kSop{{1.1f, 0.9f, 1.05f}, {0.02f, -0.01f, 0.0f}, {0.8f, 1.2f, 1.0f}, 1.3f};
const color::SopParams kLookSop{{1.05f, 1.0f, 0.95f}, {0.0f, 0.01f, 0.02f}, {1.1f, 0.9f, 1.0f}, 0.8f};

// Starts from the neutral block and overwrites it, so offsets not named here keep their neutral
// value. AllOnLook describes the same look, and a change to a number in one needs the matching
// change in the other.
std::vector<std::byte> AllOnCMBlock() {
    auto b = NeutralCMBlock();
    const auto sop = SopBlock(kLookSop);
    std::memcpy(b.data(), sop.data(), 48);
    // Byte 52 is left at its neutral 1.0, which is the middle subtractive factor in AllOnLook.
    Put(b, 48, 1.2f), Put(b, 56, 0.8f);
    // The flags are 32-bit words, hence 1u. From byte 68 on they alternate with the floats, so an
    // offset wrong by four would turn an amount into a flag or the reverse.
    for (size_t flag : {64, 68, 76, 84, 92, 100, 108, 116, 124, 132, 140}) Put(b, flag, 1u);
    Put(b, 72, 0.6f), Put(b, 80, 400.0f), Put(b, 88, 1.4f), Put(b, 96, 0.3f), Put(b, 104, 0.4f);
    Put(b, 112, 0.4f), Put(b, 120, 0.7f), Put(b, 128, 0.3f), Put(b, 136, 0.9f), Put(b, 144, 0.7f);
    return b;
}

// The same look as AllOnCMBlock, as per-pixel settings written independently.
color::LookParams AllOnLook() {
    color::LookParams l;
    l.preProcess = l.crunch = l.sop = l.temperature = l.subtractive = l.pushPull = l.saturation = true;
    l.contrast = l.negative = l.printGamut = l.postProcess = l.global = true;
    l.preProcessMix = 0.6f;
    l.crunchAmount = 0.4f;
    l.sopParams = kLookSop;
    // The block holds the plain 400 at byte 80, whereas the per-pixel settings hold the factors
    // worked out from it.
    color::TemperatureFactors(400.0, l.temperatureFactors);
    l.subtractiveFactors[0] = 1.2f, l.subtractiveFactors[1] = 1.0f, l.subtractiveFactors[2] = 0.8f;
    // Byte 88 of the block holds 1.4 and the per-pixel maths takes its reciprocal, about 0.714.
    l.pushPullExponent = 1.0f / 1.4f;
    // The block stores the distance from 1: 0.3 at byte 96 means a factor of 1.3, and the neutral
    // block's 0 there means a factor of 1.
    l.saturationFactor = 1.3f;
    l.negativeMix = 0.4f, l.contrastMix = 0.7f, l.printGamutMix = 0.3f, l.postProcessMix = 0.9f;
    l.globalMix = 0.7f;
    return l;
}

// Packs the switches of the whole pipeline. The default limits are the ones
// EveryStageOnMatchesThePerPixelGrade passes to MakeGamutLimitParams, so the two have to change
// together. A limit of 1 switches that channel's gamut LUT off.
std::vector<std::byte> Flags(bool gamut, bool cdlFirst, bool cdl, bool idt, float blend, bool odt,
                             glm::vec3 limits = {0.7f, 1.0f, 0.4f}) {
    std::vector<std::byte> b(48);
    Put(b, 0, limits.x), Put(b, 4, limits.y), Put(b, 8, limits.z);
    // Each bool is widened to uint32_t first, because Put copies sizeof v bytes and a bare bool
    // would fill only part of the 32-bit field.
    Put(b, 12, uint32_t(gamut)), Put(b, 16, uint32_t(cdlFirst)), Put(b, 20, uint32_t(cdl));
    Put(b, 24, uint32_t(idt)), Put(b, 28, blend), Put(b, 32, uint32_t(odt));
    return b;
}

// The LUTs and sampler shared by the pipeline and step tests. No two cubes have the same edge
// length or the same twist, so binding one under another's name changes the output instead of
// passing unnoticed.
struct Fixture {
    Lut idt = MakeLut3D(17, 0.05f);
    Lut odt = MakeLut3D(9, -0.03f);
    Lut preP = MakeLut3D(5, 0.1f);
    Lut ng = MakeLut3D(33, 0.02f);
    Lut pg = MakeLut3D(3, 0.2f);
    Lut postP = MakeLut3D(12, -0.1f);
    Lut gamutR = MakeLut3D(7, 0.3f);
    Lut gamutG = MakeLut3D(8, 0.0f);
    Lut gamutB = MakeLut3D(6, -0.2f);
    Lut1 pc = MakeLut1D(64);
    Sampler sampler = LutSampler();

    // Gives the per-pixel maths the same tables that runPipeline binds as textures. The views
    // point into this fixture's vectors and are valid only while it lives.
    color::GradeLuts views() const {
        color::GradeLuts l;
        l.gamut[0] = gamutR.view(), l.gamut[1] = gamutG.view(), l.gamut[2] = gamutB.view();
        l.inputTransform = idt.view();
        l.outputTransform = odt.view();
        // The order matters, since the members are filled by position: ng becomes the look's
        // negative LUT and pc its contrast curve. The 64 has to equal the length given to
        // MakeLut1D for pc.
        l.look = {preP.view(), ng.view(), color::Lut1DView{pc.data.data(), 64}, pg.view(), postP.view()};
        return l;
    }

    // Runs the full pipeline kernel over the input and returns the output texture, or nothing if
    // the dispatch reports failure. Every LUT is bound whatever the flags say, so a test picks its
    // stages through the three parameter blocks alone.
    std::optional<Texture> runPipeline(const Texture& input, const std::vector<std::byte>& flags,
                                       const std::vector<std::byte>& cm, const std::vector<std::byte>& sop) {
        auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {input.size().x, input.size().y});
        auto pass = ComputePass::create(TheContext(), "ColorPipelineComputeShader");
        pass->setTexture(input, "inputFrame");
        pass->setTexture(*out, "outputFrame");
        pass->setBytes(flags, "renderFlagsData");
        pass->setTexture(preP.texture, "cm_preP");
        pass->setTexture(idt.texture, "idt");
        pass->setTexture(odt.texture, "odt");
        pass->setTexture(ng.texture, "cm_ng");
        pass->setTexture(pc.texture, "cm_pc");
        pass->setTexture(pg.texture, "cm_pg");
        pass->setTexture(postP.texture, "cm_postP");
        pass->setTexture(gamutR.texture, "gamutLimit_r");
        pass->setTexture(gamutG.texture, "gamutLimit_g");
        pass->setTexture(gamutB.texture, "gamutLimit_b");
        pass->setBytes(cm, "cmParamsData");
        pass->setBytes(sop, "sopData");
        pass->setSampler(sampler, "lutSampler1D");
        pass->setSampler(sampler, "lutSampler3D");
        if (!pass->dispatchAndAwait({input.size().x, input.size().y})) return std::nullopt;
        return out;
    }
};

// Built once, on first use, since filling and uploading the LUTs need not be repeated per test.
// Its members call TheContext() while being built, so the context is finished first and, statics
// being destroyed in reverse order, outlives the textures.
Fixture& TheFixture() {
    static Fixture f;
    return f;
}

// Runs f on each input pixel's colour and compares the result with got, which must have the same
// pixel count as in. Alpha is expected to come through untouched. The first mismatch ends this
// helper, but not the test that called it.
void ExpectMatches(const std::vector<float>& got, const Image& in, const std::function<void(float&, float&, float&)>& f,
                   float tolerance = 1e-6f) {
    for (size_t i = 0; i < got.size() / 4; ++i) {
        float r = in.px[i * 4], g = in.px[i * 4 + 1], b = in.px[i * 4 + 2];
        f(r, g, b);
        const float expected[4] = {r, g, b, in.px[i * 4 + 3]};
        for (int c = 0; c < 4; ++c) {
            const float v = got[i * 4 + c];
            // NaN never equals anything, itself included, so it is tested by kind; any NaN is
            // accepted.
            if (std::isnan(expected[c])) {
                ASSERT_TRUE(std::isnan(v)) << "pixel " << i << " channel " << c;
            } else if (std::isinf(expected[c])) {
                // Two equal infinities subtract to NaN, so they are compared for equality rather
                // than by distance, which also checks the sign.
                ASSERT_EQ(v, expected[c]) << "pixel " << i << " channel " << c;
            } else {
                ASSERT_NEAR(v, expected[c], tolerance) << "pixel " << i << " channel " << c;
            }
        }
    }
}

TEST(PipelineKernelTest, EveryStageOnMatchesThePerPixelGrade) {
    Fixture& fx = TheFixture();
    const Image im = WideRangeImage({67, 45}, 3);  // not a multiple of any block
    const Texture input = Upload(im);
    for (bool cdlFirst : {true, false}) {
        // The same settings are given twice, as blocks here and as GradeParams below; each value
        // changed on one side must be changed on the other.
        auto out = fx.runPipeline(input, Flags(true, cdlFirst, true, true, 0.8f, true), AllOnCMBlock(), SopBlock(kSop));
        ASSERT_TRUE(out.has_value());
        color::GradeParams p;
        p.gamutLimit = true;
        p.gamut = color::MakeGamutLimitParams(0.7f, 1.0f, 0.4f);
        p.cdlFirst = cdlFirst;
        p.cdl = true;
        p.sop = kSop;
        p.inputTransform = p.outputTransform = true;
        p.look = AllOnLook();
        p.blend = 0.8f;
        const color::GradeLuts luts = fx.views();
        // Ten chained LUTs (steep ones among them) can turn a last-bit
        // difference of the vectorised code into a few millionths.
        ExpectMatches(Download(*out), im, [&](float& r, float& g, float& b) { color::ApplyGrade(p, luts, r, g, b); },
                      5e-6f);
    }
}

// The whole grade's bits, held to those the kernel gave before its lookups
// and batches were last reworked (the same on every instruction set): renders
// and exports must not change. The input is a lattice of 34^3 colours over
// -0.1..1.1 with every pattern of equal channels (the lookups' ties), for both
// step orders.
TEST(PipelineKernelTest, EveryStageOnKeepsItsBits) {
    Fixture& fx = TheFixture();
    const int n = 34;
    // The lattice is laid flat as 1156 by 34 pixels: blue picks the row, and the column is g * 34
    // + r.
    Image im{{n * n, n}, std::vector<float>(size_t(n) * n * n * 4)};
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* p = &im.px[((size_t(b) * n + g) * n + r) * 4];
                // The steps are 1.2 / 33, about 0.036, from -0.1 at r = 0 to 1.1 at r = 33. All
                // three channels use the same expression, so equal indices give exactly equal
                // floats and the ties are true ties.
                p[0] = -0.1f + 1.2f * float(r) / float(n - 1);
                p[1] = -0.1f + 1.2f * float(g) / float(n - 1);
                p[2] = -0.1f + 1.2f * float(b) / float(n - 1);
                p[3] = 1.0f;
            }
    const Texture input = Upload(im);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the output's bytes
    // The hash runs on through both passes, so the order of true and false is part of the expected
    // value.
    for (bool cdlFirst : {true, false}) {
        auto out = fx.runPipeline(input, Flags(true, cdlFirst, true, true, 0.8f, true), AllOnCMBlock(), SopBlock(kSop));
        ASSERT_TRUE(out.has_value());
        const std::vector<float> px = Download(*out);
        const auto* bytes = reinterpret_cast<const unsigned char*>(px.data());
        // Each step depends on the bytes before it, so a moved value changes the hash as surely as
        // an altered one. The multiplication wraps around, which is well defined for uint64_t.
        for (size_t i = 0; i < px.size() * sizeof(float); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    // The number covers alpha as well as colour, and depends on the fixture's LUTs, both parameter
    // blocks and the lattice; changing any of these changes it without the kernel having changed.
    EXPECT_EQ(hash, 0x2d91e76e78b327c3ull);
}

TEST(PipelineKernelTest, NeutralBlocksLeaveTheImageUnchanged) {
    // The default grade: flags all zero but the blend 1, 48 zero SOP bytes.
    Fixture& fx = TheFixture();
    const Image im = WideRangeImage({40, 3}, 4);
    // The zero SOP block is not a neutral SOP, so unchanged pixels also show that the cdl flag
    // keeps it out. With blend 1 the output is wholly the look's result, so the neutral look
    // itself must pass values through.
    auto out = fx.runPipeline(Upload(im), Flags(false, false, false, false, 1.0f, false, {0, 0, 0}),
                              NeutralCMBlock(), std::vector<std::byte>(48));
    ASSERT_TRUE(out.has_value());
    const auto got = Download(*out);
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(im.px[i])) {
            EXPECT_TRUE(std::isnan(got[i]));
        } else {
            // Exact equality, not a tolerance: with the stages off there should be no rounding at
            // all. Infinities are covered here too, as they compare equal to themselves.
            EXPECT_EQ(got[i], im.px[i]) << i;
        }
    }
}

TEST(PipelineKernelTest, StageOrderFollowsTheCdlFirstFlag) {
    // CDL then input transform differs from input transform then CDL; each
    // equals the composition of the two steps on their own.
    Fixture& fx = TheFixture();
    const Image im = WideRangeImage({16, 16}, 5);
    const color::GradeLuts luts = fx.views();
    for (bool cdlFirst : {true, false}) {
        // Gamut limit and output transform are off and the look is neutral, which leaves only the
        // two steps whose order is being tested.
        auto out = fx.runPipeline(Upload(im), Flags(false, cdlFirst, true, true, 1.0f, false), NeutralCMBlock(),
                                  SopBlock(kSop));
        ASSERT_TRUE(out.has_value());
        ExpectMatches(Download(*out), im, [&](float& r, float& g, float& b) {
            // Exactly one of the two ApplySop calls runs, before or after the lookup.
            if (cdlFirst) color::ApplySop(kSop, r, g, b);
            color::Lut3DTetrahedral(luts.inputTransform, r, g, b, r, g, b);
            if (!cdlFirst) color::ApplySop(kSop, r, g, b);
        });
    }
}

TEST(PipelineKernelTest, BlendMixesTheLookWithWhatEnteredIt) {
    Fixture& fx = TheFixture();
    const Image im = WideRangeImage({9, 9}, 6);
    auto out = fx.runPipeline(Upload(im), Flags(false, false, false, true, 0.25f, false), AllOnCMBlock(),
                              SopBlock(kSop));
    ASSERT_TRUE(out.has_value());
    const color::GradeLuts luts = fx.views();
    const color::LookParams look = AllOnLook();
    ExpectMatches(Download(*out), im, [&](float& r, float& g, float& b) {
        // What entered the look is the colour after the input transform, not the raw pixel, so
        // this step belongs to both sides of the mix.
        color::Lut3DTetrahedral(luts.inputTransform, r, g, b, r, g, b);
        // The look works on copies because the mix still needs the values that went in. With blend
        // 0.25, a channel entering at 0.4 and leaving the look at 0.8 ends at 0.3 + 0.2 = 0.5.
        float lr = r, lg = g, lb = b;
        color::ApplyLookStages(look, luts.look, lr, lg, lb);
        r = 0.75f * r + 0.25f * lr, g = 0.75f * g + 0.25f * lg, b = 0.75f * b + 0.25f * lb;
    });
}

// Each case sets up a dispatch that must return false. The frames are bound correctly each time,
// so the refusal has to come from what the case's bind function does or leaves out.
TEST(PipelineKernelTest, BadBindingsAreErrorsNotCrashes) {
    Fixture& fx = TheFixture();
    const Texture input = Upload(WideRangeImage({4, 4}, 7));
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, {4, 4});
    struct Case {
        const char* what;
        std::function<void(ComputePass&)> bind;
    };
    const auto flags = Flags(false, false, false, true, 1.0f, false);
    const auto cm = NeutralCMBlock();
    const Case cases[] = {
        {"no input transform LUT while the step is on",
         [&](ComputePass& p) {
             p.setBytes(flags, "renderFlagsData");
             p.setBytes(cm, "cmParamsData");
         }},
        {"short flag block",
         [&](ComputePass& p) {
             // 20 of the 48 bytes: the block stops after cdlFirst, before the cdl, input
             // transform, blend and output transform fields.
             p.setBytes(std::span(flags).first(20), "renderFlagsData");
             p.setBytes(cm, "cmParamsData");
             p.setTexture(fx.idt.texture, "idt");
         }},
        {"LUT of the wrong format",
         [&](ComputePass& p) {
             p.setBytes(flags, "renderFlagsData");
             p.setBytes(cm, "cmParamsData");
             p.setTexture(*out, "idt");  // fine: RGBA32F 2D; the next one is not
             // Static, because the dispatch happens after this lambda has returned and a local
             // texture would be gone by then.
             static auto bytes = Texture::create3D(TheContext(), TexelFormat::RGBA8UB, 1, {2, 2, 2});
             p.setTexture(*bytes, "idt");
         }},
    };
    for (const Case& c : cases) {
        // A fresh pass for each case, so bindings from one cannot complete or spoil the next.
        auto pass = ComputePass::create(TheContext(), "ColorPipelineComputeShader");
        pass->setTexture(input, "inputFrame");
        pass->setTexture(*out, "outputFrame");
        c.bind(*pass);
        EXPECT_FALSE(pass->dispatchAndAwait({4, 4})) << c.what;
    }
}

// Each single-step kernel against its per-pixel function.
TEST(StepKernelTest, EachStepMatchesItsFunction) {
    Fixture& fx = TheFixture();
    const Image im = WideRangeImage({35, 20}, 8);
    const Texture input = Upload(im);
    const color::GradeLuts luts = fx.views();
    // Runs one kernel over the shared input and returns its pixels; bind adds whatever that kernel
    // needs beyond the two frames. It returns a value, so it uses EXPECT_TRUE, as the ASSERT
    // macros work only in functions returning void.
    auto run = [&](const char* kernel, const std::function<void(ComputePass&)>& bind) {
        auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, im.size);
        auto pass = ComputePass::create(TheContext(), kernel);
        // The mix kernel has two inputs and calls the first one lhs; the others take inputFrame.
        pass->setTexture(input, std::string(kernel) == "MixShader" ? "lhs" : "inputFrame");
        pass->setTexture(*out, "outputFrame");
        bind(*pass);
        EXPECT_TRUE(pass->dispatchAndAwait(im.size)) << kernel;
        return Download(*out);
    };
    {
        SCOPED_TRACE("Apply3DLUTShader");
        auto got = run("Apply3DLUTShader", [&](ComputePass& p) { p.setTexture(fx.ng.texture, "lut3D"); });
        ExpectMatches(got, im, [&](float& r, float& g, float& b) {
            color::Lut3DTetrahedral(luts.look.negative, r, g, b, r, g, b);
        });
    }
    {
        SCOPED_TRACE("Apply1DLUTShader");
        auto got = run("Apply1DLUTShader", [&](ComputePass& p) { p.setTexture(fx.pc.texture, "lut1D"); });
        ExpectMatches(got, im, [&](float& r, float& g, float& b) {
            // Each channel is looked up in its own curve, chosen by the index 0, 1 or 2.
            r = color::Lut1DLinear(luts.look.contrast, 0, r);
            g = color::Lut1DLinear(luts.look.contrast, 1, g);
            b = color::Lut1DLinear(luts.look.contrast, 2, b);
        });
    }
    {
        SCOPED_TRACE("ApplySOPShader");
        const auto sop = SopBlock(kSop);
        auto got = run("ApplySOPShader", [&](ComputePass& p) { p.setBytes(sop, "sopData"); });
        ExpectMatches(got, im, [&](float& r, float& g, float& b) { color::ApplySop(kSop, r, g, b); });
    }
    {
        SCOPED_TRACE("ApplyGamutLimitShader");
        std::vector<std::byte> limits(16);
        // A limit becomes the weight 1 - limit, so 0.2 gives 0.8, 0.5 gives 0.5 and 1 gives 0. The
        // last four bytes of the block stay zero.
        Put(limits, 0, 0.2f), Put(limits, 4, 0.5f), Put(limits, 8, 1.0f);
        auto got = run("ApplyGamutLimitShader", [&](ComputePass& p) {
            p.setTexture(fx.gamutR.texture, "gamutLimit_r");
            p.setTexture(fx.gamutG.texture, "gamutLimit_g");
            p.setTexture(fx.gamutB.texture, "gamutLimit_b");
            p.setBytes(limits, "gamutLimitData");
        });
        const auto params = color::MakeGamutLimitParams(0.2f, 0.5f, 1.0f);
        ExpectMatches(got, im, [&](float& r, float& g, float& b) {
            // Written out: red LUT at weight 0.8, then green at 0.5; blue's limit 1 is off.
            float lr, lg, lb;
            // The LUT's result goes to separate variables because the mix needs the old colour
            // too. The green LUT then reads the colour already mixed by the red one, so the order
            // of the two steps affects the result.
            color::Lut3DTetrahedral(luts.gamut[0], r, g, b, lr, lg, lb);
            r = r * 0.2f + lr * 0.8f, g = g * 0.2f + lg * 0.8f, b = b * 0.2f + lb * 0.8f;
            color::Lut3DTetrahedral(luts.gamut[1], r, g, b, lr, lg, lb);
            r = r * 0.5f + lr * 0.5f, g = g * 0.5f + lg * 0.5f, b = b * 0.5f + lb * 0.5f;
            (void)params;
        }, 2e-6f);
    }
    {
        SCOPED_TRACE("ApplyCMParamsShader");
        const auto cm = AllOnCMBlock();
        auto got = run("ApplyCMParamsShader", [&](ComputePass& p) {
            p.setBytes(cm, "cmParamsData");
            p.setTexture(fx.preP.texture, "cm_preP");
            p.setTexture(fx.ng.texture, "cm_ng");
            p.setTexture(fx.pc.texture, "cm_pc");
            p.setTexture(fx.pg.texture, "cm_pg");
            p.setTexture(fx.postP.texture, "cm_postP");
        });
        const color::LookParams look = AllOnLook();
        ExpectMatches(got, im, [&](float& r, float& g, float& b) { color::ApplyLookStages(look, luts.look, r, g, b); });
    }
    {
        SCOPED_TRACE("MixShader");
        const Image other = WideRangeImage(im.size, 99);
        const Texture rhs = Upload(other);
        // The two ends and one value between: at 0 and 1 the expected value is one of the inputs
        // itself, with no arithmetic on the other.
        for (float blend : {0.0f, 0.3f, 1.0f}) {
            std::vector<std::byte> data(4);
            Put(data, 0, blend);
            auto got = run("MixShader", [&](ComputePass& p) {
                p.setTexture(rhs, "rhs");
                p.setBytes(data, "blendData");
            });
            for (size_t i = 0; i < got.size(); ++i) {
                const float a = im.px[i], b = other.px[i];
                const float expected = blend == 0.0f ? a : (blend == 1.0f ? b : a * (1 - blend) + b * blend);
                // Both pictures come from WideRangeImage, so their NaN and infinities sit at the
                // same three indices and only those are left out.
                if (std::isnan(expected) || std::isinf(a) || std::isinf(b)) continue;  // inf * 0 is NaN
                ASSERT_NEAR(got[i], expected, 1e-6f) << i;
            }
        }
    }
}


// The 3D LUT kernel runs the lookup vectorised (AVX2 where the processor has
// it); it must give the per-pixel lookup's results to the bit, on a grid of
// unequal axis sizes and on inputs at and beyond the edges, NaN included.
TEST(StepKernelTest, Apply3DLUTIsBitIdenticalOnUnequalGridsAndEdges) {
    // Three different axis sizes, so using one axis's size or stride for another reads the wrong
    // entries.
    const glm::ivec3 grid(5, 3, 7);
    std::vector<float> data(size_t(grid.x) * grid.y * grid.z * 4);
    // An uneven wave running from about -1.2 to 1.4, so neighbouring entries differ and picking a
    // wrong corner of a cell is visible.
    for (size_t i = 0; i < data.size(); ++i) data[i] = std::cos(0.61f * float(i)) * 1.3f + 0.1f;
    auto lut = Texture::create3D(TheContext(), TexelFormat::RGBA32F, 1, grid);
    ASSERT_TRUE(lut.has_value());
    lut->write(std::as_bytes(std::span(data)));
    const color::Lut3DView view{data.data(), grid.x, grid.y, grid.z};

    // 37 is not a multiple of 4 or 8, so a vectorised row also has leftover pixels to deal with.
    Image im = WideRangeImage({37, 11}, 12);  // NaN and infinities in the first texels
    // 0.99999994f is the largest float below 1, where a lookup is closest to stepping past the
    // last cell; -0.0f checks the sign of zero at the lower edge.
    const float edges[] = {0.0f, 1.0f, 0.99999994f, 0.5f, 0.25f, -0.0f, 1.5f, -1.0f};
    // Starting at 16 keeps the first four pixels, with their NaN and infinities, as they are.
    // Alpha is skipped, and only every third pixel is eligible: i = 25 is green of pixel 6 and
    // becomes edges[31 % 8], which is -1.
    for (size_t i = 16; i < im.px.size(); i += 3) {
        if (i % 4 == 3) continue;
        if ((i / 4) % 3 == 0) im.px[i] = edges[(i / 4 + i) % std::size(edges)];
    }
    auto out = Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, im.size);
    auto pass = ComputePass::create(TheContext(), "Apply3DLUTShader");
    const Texture input = Upload(im);
    pass->setTexture(input, "inputFrame");
    pass->setTexture(*out, "outputFrame");
    pass->setTexture(*lut, "lut3D");
    ASSERT_TRUE(pass->dispatchAndAwait(im.size));
    // A tolerance of 0 demands equal values for finite results, while NaN still only has to be
    // NaN.
    ExpectMatches(Download(*out), im,
                  [&](float& r, float& g, float& b) { color::Lut3DTetrahedral(view, r, g, b, r, g, b); }, 0.0f);
}

// The embedding kernel works out each output row's and column's input
// position once, and for 8-bit pictures each input row's blend across once;
// its pictures must be bit for bit those of sampling every output texel on
// its own (the formula below), for plain, enlarged, reduced, offset, cropped
// and turned embeddings.
TEST(CompositionKernelTest, EmbedEqualsPerTexelBilinearSampling) {
    // inner and origin are the picture's size and top left corner in output texels, and may be
    // fractional. rect is the part of the input shown, as left, top, right and bottom fractions.
    struct Case {
        glm::ivec2 in, out;
        glm::vec2 inner, origin;
        glm::vec4 rect;
        bool rotated;
    };
    const Case cases[] = {
        {{64, 36}, {64, 36}, {64, 36}, {0, 0}, {0, 0, 1, 1}, false},
        {{37, 23}, {101, 80}, {95, 59}, {3, 10.5f}, {0, 0, 1, 1}, false},
        {{480, 270}, {1300, 760}, {1280, 720}, {10, 20}, {0, 0, 1, 1}, false},  // many runs of rows and columns
        {{120, 90}, {41, 40}, {33, 24.75f}, {4, 7.625f}, {0, 0, 1, 1}, false},
        {{50, 30}, {60, 60}, {55, 33}, {2.5f, 13}, {0.1f, 0.2f, 0.7f, 0.9f}, false},
        {{48, 20}, {30, 70}, {20, 48}, {5, 11}, {0, 0, 1, 1}, true},
        {{33, 17}, {51, 29}, {2, 2}, {24.5f, 13.5f}, {0, 0, 1, 1}, true},
    };
    const glm::vec4 background(0.1f, 0.2f, 0.3f, 1.0f);
    uint32_t seed = 40;
    for (const bool eightBit : {false, true})
    for (const Case& c : cases) {
        Image im = WideRangeImage(c.in, ++seed);
        std::vector<uint8_t> bytes(im.px.size());
        if (eightBit) {  // RGBA8 in and out: the viewer's pictures
            std::mt19937 rng(seed);
            for (size_t i = 0; i < bytes.size(); ++i) {
                // The top eight bits of the 32-bit random number, giving 0 to 255.
                bytes[i] = static_cast<uint8_t>(rng() >> 24);
                // The expected picture is worked out from these decoded values, which replace all
                // the noise, its NaN and infinities included.
                im.px[i] = static_cast<float>(bytes[i]) / 255.0f;
            }
        }
        const TexelFormat format = eightBit ? TexelFormat::RGBA8UB : TexelFormat::RGBA32F;
        std::optional<Texture> input8;
        if (eightBit) {
            input8 = Texture::create2D(TheContext(), format, 1, c.in);
            input8->write(std::as_bytes(std::span(bytes)));
        }
        const Texture input = eightBit ? std::move(*input8) : Upload(im);
        auto out = Texture::create2D(TheContext(), format, 1, c.out);
        // Background at 0, inner size at 16, origin at 24, rect at 32 and the turn as a 32-bit
        // integer at 48; the rest stays zero.
        std::vector<std::byte> block(64);
        Put(block, 0, background);
        Put(block, 16, c.inner);
        Put(block, 24, c.origin);
        Put(block, 32, c.rect);
        Put(block, 48, int32_t(c.rotated ? 1 : 0));
        auto pass = ComputePass::create(TheContext(), "EmbedTextureKeepRatioShader");
        ASSERT_TRUE(pass.has_value());
        pass->setTexture(input, "inTexture");
        pass->setTexture(*out, "outTexture");
        pass->setBytes(block, "inputParams");
        ASSERT_TRUE(pass->dispatchAndAwait(c.out));

        auto texel = [&](int x, int y) {
            const float* p = &im.px[(size_t(y) * c.in.x + x) * 4];
            return glm::vec4(p[0], p[1], p[2], p[3]);
        };
        std::vector<float> expected;
        for (int y = 0; y < c.out.y; ++y) {
            for (int x = 0; x < c.out.x; ++x) {
                glm::vec4 colour = background;
                // Sampling is at texel centres, hence the half. With origin 3 and inner width 95,
                // column 3 gives 0.5 and column 97 gives 94.5, both inside, while column 98 gives
                // 95.5 and is background.
                const float px = static_cast<float>(x) + 0.5f - c.origin.x, py = static_cast<float>(y) + 0.5f - c.origin.y;
                if (!(px < 0.0f || py < 0.0f || px >= c.inner.x || py >= c.inner.y)) {
                    float u = px / c.inner.x, v = py / c.inner.y;
                    // The pair is built from the old u and v before either is assigned, so neither
                    // is overwritten too early. The output's top right (1, 0) reads the input's
                    // top left (0, 0): a quarter turn clockwise.
                    if (c.rotated) std::tie(u, v) = std::pair(v, 1.0f - u);
                    // The crop comes after the turn, so rect is always in the input's own
                    // directions. With left 0.1 and right 0.7, u = 0.5 becomes 0.4.
                    u = c.rect.x + u * (c.rect.z - c.rect.x);
                    v = c.rect.y + v * (c.rect.w - c.rect.y);
                    const int w = c.in.x, h = c.in.y;
                    // Taking off the half turns a position into a texel index, and the clamp
                    // repeats the border texels. At equal sizes column 10 gives 10.5 - 0.5 = 10,
                    // so the texel comes through unblended.
                    const float fx = std::clamp(u * static_cast<float>(w) - 0.5f, 0.0f, static_cast<float>(w - 1));
                    const float fy = std::clamp(v * static_cast<float>(h) - 0.5f, 0.0f, static_cast<float>(h - 1));
                    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                    // At the last column or row the neighbour is the texel itself, which keeps the
                    // read inside the picture.
                    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                    const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
                    // Across first, then down. Float results depend on the order of operations,
                    // and the comparison is by bits, so rearranging this formula can fail the test
                    // even where the maths is equivalent.
                    const glm::vec4 top = texel(x0, y0) * (1.0f - ax) + texel(x1, y0) * ax;
                    const glm::vec4 bottom = texel(x0, y1) * (1.0f - ax) + texel(x1, y1) * ax;
                    colour = top * (1.0f - ay) + bottom * ay;
                }
                expected.insert(expected.end(), {colour.x, colour.y, colour.z, colour.w});
            }
        }
        const std::string label = std::to_string(c.in.x) + "x" + std::to_string(c.in.y) + " in " +
                                  std::to_string(c.out.x) + "x" + std::to_string(c.out.y) +
                                  (c.rotated ? " turned" : "") + (eightBit ? " RGBA8" : " float");
        if (eightBit) {
            std::vector<uint8_t> want(expected.size()), got(expected.size());
            // Clamps before scaling so that the result fits a byte, and rounds halves to even in
            // the default rounding mode: 0.5 becomes 127.5 and then 128.
            for (size_t i = 0; i < want.size(); ++i)
                want[i] = static_cast<uint8_t>(std::nearbyint(double(std::clamp(expected[i], 0.0f, 1.0f)) * 255.0));
            out->read(std::as_writable_bytes(std::span(got)));
            EXPECT_TRUE(got == want) << label;
            // The rest of the loop body reads the output as floats, which an 8-bit texture does
            // not hold.
            continue;
        }
        const std::vector<float> got = Download(*out);
        // The sizes have to agree before memcmp, which reads got.size() floats from both buffers.
        ASSERT_EQ(got.size(), expected.size());
        // Stricter than ExpectMatches: comparing bytes tells 0 from -0, and one NaN from another
        // with different bits.
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0) << label;
    }
}

}  // namespace
}  // namespace vxai::gpu
