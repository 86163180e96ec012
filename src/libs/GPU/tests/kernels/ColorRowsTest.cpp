// The colour kernels' rows in each instruction set's copy that this processor
// runs, against the baseline copy, bit for bit: every operation, every stage
// on, wide-range texels with NaN and infinities, batches of every length up to
// a full one (the lane loops and their scalar tails).

#include "cpu/kernels/ColorRows.h"
#include "PixelMath/Grade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vxai::gpu::cpu {
namespace {

// Builds an n×n×n RGBA lattice with red varying fastest, so texel (r, g, b) starts at float 4 * (r
// + n * (g + n * b)). Dividing by n - 1 puts the last node at exactly 1 and needs n of at least 2.
// The twist mixes the axes and pushes some nodes outside 0..1: with -0.1, red at x = 0, y = 1 is
// -0.1.
std::vector<float> Lattice(int n, float twist) {
    std::vector<float> t(static_cast<size_t>(n) * n * n * 4);
    size_t i = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float x = r / float(n - 1), y = g / float(n - 1), z = b / float(n - 1);
                t[i++] = x * x + twist * y;
                t[i++] = std::sqrt(y) - twist * z;
                t[i++] = 0.5f * (z + x) + twist;
                t[i++] = 1.0f;
            }
    return t;
}

// Owns the table data behind every view used here. The views are built from data() pointers, so a
// Tables has to outlive each op made from it. The three lattices differ in size, which makes a
// mixed-up binding change the result.
struct Tables {
    std::vector<float> a = Lattice(17, 0.05f), b = Lattice(6, -0.1f), c = Lattice(33, 0.02f);
    std::vector<float> curve, curvePairs;
    Tables() {
        curve.resize(64 * 4);
        // Each channel gets its own exponent (0.8, 1.0, 1.2, 1.4), so reading a neighbouring
        // channel gives a different value. Entry 0 is 0 and entry 63 is 1 in all four.
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 4; ++k) curve[i * 4 + k] = std::pow(i / 63.0f, 0.8f + 0.2f * k);
        // Has to follow the fill above, since the pairs are computed from the finished entries.
        curvePairs = color::Lut1DPairs(Curve());
    }
    color::Lut3DView A() const { return {a.data(), 17, 17, 17}; }
    color::Lut3DView B() const { return {b.data(), 6, 6, 6}; }
    color::Lut3DView C() const { return {c.data(), 33, 33, 33}; }
    color::Lut1DView Curve() const { return {curve.data(), 64}; }
    // As the kernels bind it: with its entries in pairs too.
    color::Lut1DView PairedCurve() const { return {curve.data(), 64, 4, curvePairs.data()}; }
};

// Sets every stage flag it names, with settings away from neutral so that a stage does real
// arithmetic. printGamutMix alone is 1; the other five mixes lie strictly between 0 and 1.
LookOp EveryLookStage(const Tables& t) {
    LookOp op;
    color::LookParams& l = op.params;
    l.preProcess = l.crunch = l.sop = l.temperature = l.subtractive = l.pushPull = l.saturation = true;
    l.contrast = l.negative = l.printGamut = l.postProcess = l.global = true;
    l.preProcessMix = 0.8f, l.negativeMix = 0.6f, l.printGamutMix = 1.0f, l.postProcessMix = 0.5f;
    l.contrastMix = 0.7f, l.globalMix = 0.9f, l.crunchAmount = 0.4f;
    l.sopParams = color::SopParams{{1.05f, 1.0f, 0.95f}, {0.0f, 0.01f, 0.02f}, {1.1f, 0.9f, 1.3f}, 0.8f};
    color::TemperatureFactors(450.0, l.temperatureFactors);
    l.subtractiveFactors[0] = 1.2f, l.subtractiveFactors[2] = 0.8f;
    l.pushPullExponent = color::ExponentOfAmount(1.4f);
    l.saturationFactor = 1.3f;
    // Filled by position: four of the five are 3D views, so swapping two of those would still
    // compile.
    op.luts = {t.A(), t.B(), t.PairedCurve(), t.C(), t.B()};
    return op;
}

// Adds the grade's own stages around the look of EveryLookStage, whose parameters and table views
// are copied out of the local op. Those views still refer to t.
GradeOp EveryGradeStage(const Tables& t) {
    GradeOp op;
    color::GradeParams& p = op.params;
    p.gamutLimit = true;
    p.gamut = color::MakeGamutLimitParams(0.7f, 1.0f, 0.4f);
    p.cdl = true;
    p.sop = color::SopParams{{1.1f, 0.9f, 1.0f}, {0.02f, -0.01f, 0.0f}, {0.8f, 1.2f, 2.2f}, 1.3f};
    p.inputTransform = p.outputTransform = true;
    p.blend = 0.8f;
    const LookOp look = EveryLookStage(t);
    p.look = look.params;
    op.luts.gamut[0] = op.luts.gamut[1] = op.luts.gamut[2] = t.B();
    op.luts.inputTransform = t.C();
    op.luts.outputTransform = t.A();
    op.luts.look = look.luts;
    return op;
}

// kMaxBatch RGBA texels over -0.5..1.5 (and far beyond in a few), with NaN and
// infinities in the first texels.
std::vector<float> WideTexels(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    std::vector<float> px(4 * color::kMaxBatch);
    for (float& v : px) v = u(rng);
    // The special values step through texels 0 to 5 and rotate through red, green and blue: index
    // 17 is texel 4, green. 1e-40f is subnormal, so a copy that flushed such values to zero could
    // differ.
    px[0] = std::numeric_limits<float>::quiet_NaN();
    px[5] = std::numeric_limits<float>::infinity();
    px[10] = -std::numeric_limits<float>::infinity();
    px[12] = 1e30f, px[17] = -1e30f, px[22] = 1e-40f;
    return px;
}

template <class Isa, class Op>
void ExpectSameAsBaseline(const char* isa, const char* what, const Op& op) {
    const std::vector<float> in = WideTexels(7);
    // A failed ASSERT leaves only this function, so the caller still goes on to its next
    // operation.
    for (int n = 1; n <= color::kMaxBatch; ++n) {
        std::vector<float> want(in.size()), got(in.size());
        GradeTexels<IsaBaseline, Op>(op, in.data(), want.data(), n);
        GradeTexels<Isa, Op>(op, in.data(), got.data(), n);
        // Bytes are compared because == would reject equal NaNs and accept -0 for +0. Only the n
        // texels asked for count: a batch of 3 compares 48 bytes.
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), 4 * sizeof(float) * static_cast<size_t>(n)))
            << isa << " " << what << " differs from the baseline copy on a batch of " << n;
    }
}

template <class Isa>
void ExpectEveryOpSameAsBaseline(const char* isa) {
    const Tables t;
    const GradeOp grade = EveryGradeStage(t);
    ExpectSameAsBaseline<Isa>(isa, "grade", grade);
    ExpectSameAsBaseline<Isa>(isa, "look", EveryLookStage(t));
    ExpectSameAsBaseline<Isa>(isa, "1D LUT", Lut1DOp{t.Curve()});
    ExpectSameAsBaseline<Isa>(isa, "1D LUT in pairs", Lut1DOp{t.PairedCurve()});
    ExpectSameAsBaseline<Isa>(isa, "3D LUT", Lut3DOp{t.C()});
    ExpectSameAsBaseline<Isa>(isa, "SOP", SopOp{grade.params.sop});
    // Three different lattices here, where the grade op binds the same one to all its gamut slots.
    ExpectSameAsBaseline<Isa>(isa, "gamut limit", GamutLimitOp{grade.params.gamut, {t.A(), t.B(), t.C()}});
}

TEST(ColorRowsTest, WiderCopiesGiveTheBaselineResultsBitForBit) {
#ifdef VXAI_KERNEL_HAS_TARGETS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v3")) ExpectEveryOpSameAsBaseline<IsaAvx2>("AVX2");
    if (__builtin_cpu_supports("x86-64-v4")) ExpectEveryOpSameAsBaseline<IsaAvx512>("AVX-512");
    // x86-64-v4 includes v3, so without v3 neither comparison above has run and the test reports a
    // skip instead of an empty pass.
    if (!__builtin_cpu_supports("x86-64-v3")) GTEST_SKIP() << "this processor runs the baseline copy only";
#else
    GTEST_SKIP() << "this build has the baseline copy only";
#endif
}

}  // namespace
}  // namespace vxai::gpu::cpu
