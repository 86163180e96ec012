// The shared colour maths against independent references (std::pow, exact
// properties of tetrahedral interpolation, hand-computed stage values).

#include "PixelMath/Grade.h"
#include "WideBatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vxai::color {
namespace {

TEST(FastPowTest, AgreesWithStdPow) {
    // The log2 error (about 2e-7) is scaled by the exponent, and the rounding
    // of e log2 x grows with its size.
    const auto expectNearPow = [](float x, float e) {
        const double ref = std::pow(double(x), double(e));
        const double y = std::fabs(e * std::log2(double(x)));
        EXPECT_NEAR(PowPositive(x, e), ref, (2e-6 + 3e-7 * e + 5e-8 * y) * ref) << x << "^" << e;
    };
    const float exponents[] = {0.01f, 0.1f, 0.3333333f, 0.6770481f, 0.9f, 1.0f, 1.7f, 2.2f, 3.0f, 10.0f, 100.0f};
    for (float e : exponents) {
        for (int i = 1; i <= 4000; ++i) {
            const float x = i / 4000.0f * 1.5f;
            if (std::pow(double(x), double(e)) < 1e-30) continue;  // far below anything a grade can show
            expectNearPow(x, e);
        }
    }
    // Tiny results: x^e far below 1 makes |e log2 x| large.
    expectNearPow(2.5579e-3f, 10.0f);
    expectNearPow(1.30124e-6f, 4.41105f);
    // Results between 2^127 and the largest float are no longer held at 2^127.
    for (const float y : {127.3f, 127.5f, 127.9f}) {
        EXPECT_NEAR(FastExp2(y), std::exp2(double(y)), 3e-7 * std::exp2(double(y))) << y;
    }
    expectNearPow(2.42f, 100.0f);  // about 2.4e38
    EXPECT_EQ(FastExp2(128.0f), std::numeric_limits<float>::infinity());
    // Tiny and denormal inputs still follow the power law.
    const double tiny = 1e-40f;  // a denormal float
    EXPECT_NEAR(PowPositive(1e-40f, 0.1f), std::pow(tiny, 0.1), 3e-6 * std::pow(tiny, 0.1));
}

TEST(FastPowTest, EdgeInputs) {
    struct Case {
        float x, e, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f},   // 0 stays 0
        {-0.3f, 2.0f, 0.0f},  // negatives give 0, never a folded-back square
        {nan, 2.0f, 0.0f},    // NaN gives 0
        {1.0f, 100.0f, 1.0f},
        {0.5f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(PowPositive(c.x, c.e), c.expected) << c.x << "^" << c.e;
    EXPECT_EQ(PowPositive(0.5f, 1000.0f), 0.0f);  // underflow is 0, not a denormal residue
}

// The narrower domains of FastExp2 leave out clamps and selects that their
// arguments never need: within each domain the power must give the same bits
// as the general one. Inputs: every 4093rd float up to the domain's largest
// (denormals and 1 included), and the edges.
TEST(FastPowTest, NarrowDomainsGiveTheSameBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Domain {
        const char* name;
        Exp2Domain domain;
        float maxX;
        std::vector<float> exponents;
    };
    const Domain domains[] = {
        {"x in 0..1, finite e > 0", Exp2Domain::eFiniteBelow128, 1.0f,
         {1e-6f, 0.3f, 0.9f, 1.0f, 2.2f, 100.0f, 9.9e29f}},
        {"|e| <= kNormalPowExponent", Exp2Domain::eNormal, inf,
         {-kNormalPowExponent, -0.5f, 0.0f, 0.3f, kCrunchExponent, kNormalPowExponent}},
    };
    const auto bits = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (const Domain& d : domains) {
        std::vector<float> xs = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), d.maxX};
        if (d.maxX == inf) xs.insert(xs.end(), {-1.0f, -inf, nan, std::numeric_limits<float>::max()});
        for (uint32_t u = 1; u < bits(d.maxX); u += 4093) {
            float x;
            std::memcpy(&x, &u, sizeof x);
            xs.push_back(x);
        }
        while (xs.size() % kLaneCount<Lanes> != 0) xs.push_back(1.0f);
        for (const float e : d.exponents) {
            int mismatches = 0;
            for (size_t i = 0; i < xs.size(); i += kLaneCount<Lanes>) {
                Lanes v;
                std::memcpy(&v, &xs[i], sizeof v);
                Lanes narrow, any, narrowClamped, anyClamped;
                if (d.domain == Exp2Domain::eNormal) {
                    narrow = PowPositive<Exp2Domain::eNormal>(v, e);
                    narrowClamped = PowClamped<Exp2Domain::eNormal>(v, e);
                } else {
                    narrow = PowPositive<Exp2Domain::eFiniteBelow128>(v, e);
                    narrowClamped = PowClamped<Exp2Domain::eFiniteBelow128>(v, e);
                }
                any = PowPositive(v, e);
                anyClamped = PowClamped(v, e);
                for (int k = 0; k < kLaneCount<Lanes>; ++k) {
                    const float x = xs[i + size_t(k)];
                    const float one = d.domain == Exp2Domain::eNormal ? PowPositive<Exp2Domain::eNormal>(x, e)
                                                                      : PowPositive<Exp2Domain::eFiniteBelow128>(x, e);
                    if (bits(narrow[k]) != bits(any[k]) || bits(narrowClamped[k]) != bits(anyClamped[k]) ||
                        bits(one) != bits(any[k])) {
                        if (++mismatches <= 5) ADD_FAILURE() << d.name << ": x " << x << " e " << e;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << d.name << ", e " << e;
        }
    }
    EXPECT_TRUE(IsNormalPowExponent(kNormalPowExponent));
    EXPECT_FALSE(IsNormalPowExponent(0.85f));
    EXPECT_FALSE(IsNormalPowExponent(nan));
    // The CDL's clamped power takes the domain 0..1 for every exponent it can be given.
    for (const float power : {1e-6f, 0.5f, 3.0f, 1e29f, 1e31f, -2.0f, inf, nan}) {
        for (const float x : {-0.5f, 0.0f, 1e-40f, 0.3f, 1.0f, 2.0f, nan}) {
            const float e = SafeExponent(power);
            const float v = x * 1.1f + 0.01f;
            const float c = Clamp01(v);
            const float expected = e == 0.0f ? 1.0f : (e == 1.0f ? c : Clamp01(PowPositive(c, e)));
            EXPECT_EQ(bits(AscCdlChannel(x, 1.1f, 0.01f, power)), bits(expected)) << x << "^" << power;
        }
    }
}

// The fused multiply-add of builds without an FMA instruction (this test's
// own build), one value and eight lanes at a time, against the C library's
// fmaf, to the bit: random operands over the whole exponent range, sums that
// cancel, denormals, infinities and NaN, and products that land a hair beside
// the midpoint between two floats, where rounding twice (to double, then to
// float) would go the wrong way.
TEST(MulAddTest, RoundsOnceLikeFmaf) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::array<float, 3>> cases;
    const float nearHalf = 1.0f + 0x1p-12f;  // squared: 1 + 2^-11 + 2^-24, half a unit above 1 + 2^-11
    for (const float c : {0x1p-70f, -0x1p-70f, 0x1p-126f, -0x1p-149f, 0.0f, -0.0f})
        cases.push_back({nearHalf, nearHalf, c});
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-45f, -3e-39f, 1.17549435e-38f, 3.4028235e38f, inf, -inf, nan};
    for (const float a : special)
        for (const float b : special)
            for (const float c : special) cases.push_back({a, b, c});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-80, 80);
    std::uniform_int_distribution<int> sign(0, 1);
    const auto random = [&] { return (sign(rng) ? -1.0f : 1.0f) * std::ldexp(mantissa(rng), exponent(rng)); };
    for (int i = 0; i < 20000; ++i) {
        const float a = random(), b = random();
        // Every third sum cancels most of the product.
        const float c = i % 3 == 0 ? -a * b * (1.0f + std::ldexp(mantissa(rng) - 1.0f, -20)) : random();
        cases.push_back({a, b, c});
    }
    const auto same = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y); };
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto [a, b, c] = cases[i];
        const float expected = std::fma(a, b, c);
        ASSERT_TRUE(same(MulAdd(a, b, c), expected)) << a << " x " << b << " + " << c << ": " << expected;
    }
    for (size_t i = 0; i + 8 <= cases.size(); i += 8) {
        Lanes a, b, c;
        for (int k = 0; k < 8; ++k) a[k] = cases[i + k][0], b[k] = cases[i + k][1], c[k] = cases[i + k][2];
        const Lanes r = MulAdd(a, b, c);
        for (int k = 0; k < 8; ++k)
            ASSERT_TRUE(same(r[k], std::fma(a[k], b[k], c[k]))) << a[k] << " x " << b[k] << " + " << c[k];
    }
}

// RGBA LUT of n points per axis filled from f(r, g, b).
template <class Fn>
std::vector<float> MakeLut(int n, Fn f) {
    std::vector<float> lut(size_t(n) * n * n * 4);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* e = &lut[((size_t(b) * n + g) * n + r) * 4];
                const float d = n > 1 ? float(n - 1) : 1.0f;
                f(r / d, g / d, b / d, e);
                e[3] = 1.0f;
            }
    return lut;
}

TEST(Lut3DTest, ReproducesAffineMapsExactly) {
    // Tetrahedral interpolation is exact for any affine map of the colour,
    // whatever the grid size: an identity LUT and a matrix LUT both return
    // the map itself.
    auto matrix = [](float r, float g, float b, float* o) {
        o[0] = 0.8f * r + 0.15f * g + 0.05f * b + 0.01f;
        o[1] = -0.1f * r + 1.1f * g + 0.0f * b;
        o[2] = 0.3f * r - 0.2f * g + 0.9f * b - 0.02f;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int n : {2, 3, 17, 33}) {
        const auto identity = MakeLut(n, [](float r, float g, float b, float* o) { o[0] = r, o[1] = g, o[2] = b; });
        const auto affine = MakeLut(n, matrix);
        const Lut3DView id{identity.data(), n, n, n}, af{affine.data(), n, n, n};
        for (int i = 0; i < 2000; ++i) {
            const float r = u(rng), g = u(rng), b = u(rng);
            float o[3], ref[3];
            Lut3DTetrahedral(id, r, g, b, o[0], o[1], o[2]);
            EXPECT_NEAR(o[0], r, 2e-6f);
            EXPECT_NEAR(o[1], g, 2e-6f);
            EXPECT_NEAR(o[2], b, 2e-6f);
            Lut3DTetrahedral(af, r, g, b, o[0], o[1], o[2]);
            matrix(r, g, b, ref);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(o[c], ref[c], 3e-6f) << n;
        }
    }
}

TEST(Lut3DTest, TetrahedronWeightsAndEdges) {
    // A 2-point LUT holding r^2-like corners: only C111 is 1 in red, so red
    // out = the smallest fraction (weight of C111); green holds 1 at the red
    // corner only (C100): weight f_r - f_second when red is largest.
    const auto lut = MakeLut(2, [](float r, float g, float b, float* o) {
        o[0] = (r == 1 && g == 1 && b == 1) ? 1.0f : 0.0f;
        o[1] = (r == 1 && g == 0 && b == 0) ? 1.0f : 0.0f;
        o[2] = r + g + b;  // affine: exact
    });
    const Lut3DView v{lut.data(), 2, 2, 2};
    struct Case {
        float r, g, b, red, green;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.7f, 0.4f, 0.1f, 0.1f, 0.3f},   // r > g > b
        {0.1f, 0.4f, 0.7f, 0.1f, 0.0f},   // b > g > r: C100 not on the path
        {0.5f, 0.5f, 0.5f, 0.5f, 0.0f},   // equal fractions: the diagonal
        {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},   // exactly 1 lands on the last point
        {-0.5f, 2.0f, 0.0f, 0.0f, 0.0f},  // clamped to (0, 1, 0)
        {nan, 0.0f, 0.0f, 0.0f, 0.0f},    // NaN as 0
    };
    for (const Case& c : cases) {
        float o[3];
        Lut3DTetrahedral(v, c.r, c.g, c.b, o[0], o[1], o[2]);
        EXPECT_NEAR(o[0], c.red, 1e-6f) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(o[1], c.green, 1e-6f) << c.r << "," << c.g << "," << c.b;
    }
    // One point per axis: every input gives the one entry.
    const float single[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float o[3];
    Lut3DTetrahedral(Lut3DView{single, 1, 1, 1}, 0.9f, -3.0f, 0.4f, o[0], o[1], o[2]);
    EXPECT_EQ(o[0], 0.25f);
    EXPECT_EQ(o[2], 0.75f);
}

TEST(Lut1DTest, LinearBetweenEntriesClampedAtEnds) {
    const float lut[] = {0.0f, 1.0f, 0.5f, 1, 0.5f, 0.0f, 0.5f, 1, 1.0f, 1.0f, 0.5f, 1};  // 3 entries
    const Lut1DView v{lut, 3};
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 0, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 1, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 1, 0.75f), 0.5f);
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 0, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 0, 7.0f), 1.0f);
    EXPECT_FLOAT_EQ(Lut1DLinear(v, 0, -1.0f), 0.0f);
    const float one[] = {0.3f, 0.4f, 0.5f, 1.0f};
    EXPECT_FLOAT_EQ(Lut1DLinear(Lut1DView{one, 1}, 2, 0.9f), 0.5f);
}

TEST(StageTest, HandComputedValues) {
    // SOP: clamp(0.5 * 1.2 + 0.1) = 0.7, 0.7^2 = 0.49.
    EXPECT_NEAR(AscCdlChannel(0.5f, 1.2f, 0.1f, 2.0f), 0.49f, 1e-6f);
    EXPECT_FLOAT_EQ(AscCdlChannel(0.9f, 2.0f, 0.0f, 1.0f), 1.0f);   // clamped before the power
    EXPECT_FLOAT_EQ(AscCdlChannel(-0.5f, 1.0f, 0.0f, 2.0f), 0.0f);  // no folding of negatives
    // Subtractive: cyan 2 on red 0.6 gives 1 - 0.8.
    EXPECT_NEAR(Subtractive(0.6f, 2.0f), 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(Subtractive(0.6f, 1.0f), 0.6f);
    // Crunch with k = 1 is the soft light of c with p: 0.25 + 2*0.5*0.8*0.5.
    EXPECT_NEAR(Crunch(0.5f, 0.8f, 1.0f), 0.65f, 1e-6f);
    EXPECT_FLOAT_EQ(Crunch(0.5f, 0.8f, 0.0f), 0.5f);
    // Temperature factors at the ends and the middle.
    float f[3];
    TemperatureFactors(-1500.0, f);
    EXPECT_FLOAT_EQ(f[0], 0.93f); EXPECT_FLOAT_EQ(f[1], 1.01f); EXPECT_FLOAT_EQ(f[2], 1.14f);
    TemperatureFactors(1500.0, f);
    EXPECT_FLOAT_EQ(f[0], 1.07f); EXPECT_FLOAT_EQ(f[1], 0.99f); EXPECT_FLOAT_EQ(f[2], 0.86f);
    TemperatureFactors(0.0, f);
    EXPECT_FLOAT_EQ(f[0], 1.0f); EXPECT_FLOAT_EQ(f[1], 1.0f); EXPECT_FLOAT_EQ(f[2], 1.0f);
    // Saturation 0 gives luma in every channel.
    float r = 1.0f, g = 0.0f, b = 0.0f;
    SaturateClamped(r, g, b, 0.0f);
    EXPECT_NEAR(r, 0.2126f, 1e-6f); EXPECT_NEAR(g, 0.2126f, 1e-6f); EXPECT_NEAR(b, 0.2126f, 1e-6f);
    EXPECT_EQ(ExponentOfAmount(0.0f), 100.0f);
    EXPECT_FLOAT_EQ(ExponentOfAmount(2.0f), 0.5f);
    EXPECT_NEAR(PowClamped(0.5f, ExponentOfAmount(0.0f)), 0.0f, 1e-20f);
    EXPECT_EQ(PowClamped(1.0f, ExponentOfAmount(0.0f)), 1.0f);
}

TEST(ACESGamutCompressTest, Cases) {
    struct Case {
        float r, g, b;
        bool unchanged;
    };
    const Case cases[] = {
        {0.5f, 0.4f, 0.3f, true},    // all distances small
        {1.0f, 0.2f, 0.25f, true},   // smallest channel 20% of the largest
        {0.0f, 0.0f, 0.0f, true},
        {0.5f, -0.4f, 0.3f, false},  // strongly negative green
    };
    for (const Case& c : cases) {
        float r = c.r, g = c.g, b = c.b;
        ACESRefGamutCompress(r, g, b);
        if (c.unchanged) {
            EXPECT_FLOAT_EQ(r, c.r); EXPECT_FLOAT_EQ(g, c.g); EXPECT_FLOAT_EQ(b, c.b);
        } else {
            EXPECT_FLOAT_EQ(r, c.r);  // the achromatic channel stays
            EXPECT_GT(g, c.g);        // pulled towards it
            EXPECT_LT(g, c.r);
        }
    }
    float r = -0.2f, g = -0.5f, b = 0.0f;  // largest channel exactly 0
    ACESRefGamutCompress(r, g, b);
    EXPECT_EQ(r, 0.0f); EXPECT_EQ(g, 0.0f); EXPECT_EQ(b, 0.0f);
}

// Batches against the per-pixel forms on a wide-range input, every stage on.
TEST(BatchTest, BatchesMatchThePerPixelForms) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-0.5f, 1.5f);
    auto lutA = MakeLut(9, [](float r, float g, float b, float* o) {
        o[0] = r * r, o[1] = std::sqrt(g), o[2] = 0.5f * (b + r);
    });
    auto lutB = MakeLut(5, [](float r, float g, float b, float* o) { o[0] = g, o[1] = b, o[2] = r; });
    std::vector<float> lut1(16 * 4);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) lut1[i * 4 + c] = std::pow(i / 15.0f, 1.0f + 0.3f * c);
    GradeParams p;
    p.gamutLimit = true;
    p.gamut = MakeGamutLimitParams(0.7f, 1.0f, 0.4f);
    p.cdl = true;
    p.cdlFirst = true;
    p.sop = SopParams{{1.1f, 0.9f, 1.0f}, {0.02f, -0.01f, 0.0f}, {0.8f, 1.2f, 1.0f}, 1.3f};
    p.inputTransform = p.outputTransform = true;
    LookParams& l = p.look;
    l.preProcess = l.crunch = l.sop = l.temperature = l.subtractive = l.pushPull = l.saturation = true;
    l.contrast = l.negative = l.printGamut = l.postProcess = l.global = true;
    l.crunchAmount = 0.4f;
    l.sopParams = SopParams{{1.05f, 1.0f, 0.95f}, {0.0f, 0.01f, 0.02f}, {1.1f, 0.9f, 1.0f}, 0.8f};
    TemperatureFactors(400.0, l.temperatureFactors);
    l.subtractiveFactors[0] = 1.2f, l.subtractiveFactors[2] = 0.8f;
    l.pushPullExponent = ExponentOfAmount(1.4f);
    l.saturationFactor = 1.3f;
    l.globalMix = 0.7f;
    p.blend = 0.8f;
    GradeLuts luts;
    for (auto& g : luts.gamut) g = Lut3DView{lutA.data(), 9, 9, 9};
    luts.inputTransform = Lut3DView{lutB.data(), 5, 5, 5};
    luts.outputTransform = Lut3DView{lutA.data(), 9, 9, 9};
    luts.look = LookLuts{Lut3DView{lutB.data(), 5, 5, 5}, Lut3DView{lutA.data(), 9, 9, 9},
                         Lut1DView{lut1.data(), 16}, Lut3DView{lutB.data(), 5, 5, 5},
                         Lut3DView{lutA.data(), 9, 9, 9}};
    for (bool cdlFirst : {true, false}) {
        p.cdlFirst = cdlFirst;
        float r[kMaxBatch], g[kMaxBatch], b[kMaxBatch];
        for (int i = 0; i < kMaxBatch; ++i) r[i] = u(rng), g[i] = u(rng), b[i] = u(rng);
        r[3] = std::numeric_limits<float>::quiet_NaN();
        g[5] = std::numeric_limits<float>::infinity();
        float er[kMaxBatch], eg[kMaxBatch], eb[kMaxBatch];
        for (int i = 0; i < kMaxBatch; ++i) {
            er[i] = r[i], eg[i] = g[i], eb[i] = b[i];
            ApplyGrade(p, luts, er[i], eg[i], eb[i]);
        }
        // The AVX-512 width, 16 lanes, compiled for this build's instruction
        // set and for AVX2: both must give the 8-lane numbers to the bit.
        float wide[2][3][kMaxBatch];
        for (auto& planes : wide)
            std::copy(r, r + kMaxBatch, planes[0]), std::copy(g, g + kMaxBatch, planes[1]),
                std::copy(b, b + kMaxBatch, planes[2]);
        GradeBatch(p, luts, r, g, b, kMaxBatch - 3);  // a tail shorter than a lane group too
        widebatch::GradeBatch16(p, luts, wide[0][0], wide[0][1], wide[0][2], kMaxBatch - 3);
        int wideRuns = 1;
        if (widebatch::HaveGradeBatch16Avx2()) {
            widebatch::GradeBatch16Avx2(p, luts, wide[1][0], wide[1][1], wide[1][2], kMaxBatch - 3);
            wideRuns = 2;
        }
        for (int i = 0; i < kMaxBatch - 3; ++i) {
            EXPECT_NEAR(r[i], er[i], 1e-6f) << i;
            EXPECT_NEAR(g[i], eg[i], 1e-6f) << i;
            EXPECT_NEAR(b[i], eb[i], 1e-6f) << i;
            const float* eight[3] = {r, g, b};
            for (int w = 0; w < wideRuns; ++w)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(std::memcmp(&wide[w][c][i], &eight[c][i], sizeof(float)), 0)
                        << "16 lanes, run " << w << ", channel " << c << ", pixel " << i << ": " << wide[w][c][i]
                        << " against " << eight[c][i];
        }
    }
}

// The batch lookup finds corners a lane vector of pixels at a time and weighs whole
// RGBA entries; it must give the per-pixel lookup's numbers to the bit, on
// grids of unequal sizes (a wrong axis stride shows only there), at the edges
// 0 and 1, just inside them, outside them, and for NaN and infinities.
TEST(BatchTest, Lut3DBatchIsBitIdenticalToThePerPixelLookup) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, 1.0f, -0.0f, 0.99999994f, 1.0000001f, 1e-30f, -1e-30f, 0.5f, nan, inf, -inf, -2.0f,
                             3.0f};
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-0.3f, 1.3f);
    struct Grid {
        int nx, ny, nz;
    };
    for (const Grid s : {Grid{5, 3, 7}, Grid{2, 9, 4}, Grid{1, 1, 1}, Grid{17, 17, 17}, Grid{1, 6, 2}}) {
        std::vector<float> data(size_t(s.nx) * s.ny * s.nz * 4);
        for (size_t i = 0; i < data.size(); ++i) data[i] = std::sin(0.37f * float(i)) * 1.5f + 0.2f;
        const Lut3DView lut{data.data(), s.nx, s.ny, s.nz};
        for (int round = 0; round < 40; ++round) {
            float r[kMaxBatch], g[kMaxBatch], b[kMaxBatch];
            for (int i = 0; i < kMaxBatch; ++i) {
                r[i] = u(rng), g[i] = u(rng), b[i] = u(rng);
                // Grid points themselves, where fractions are 0 and ties abound.
                if (i % 5 == 0) r[i] = float(int(u(rng) * 8.0f)) / float(std::max(s.nx - 1, 1));
                if (i % 7 == 0) g[i] = b[i] = r[i];
                if (i % 3 == 0) b[i] = special[(i + round) % std::size(special)];
                if (i % 11 == 0) r[i] = special[(i * 3 + round) % std::size(special)];
            }
            const int n = kMaxBatch - round % 13;  // lane groups and a tail
            float er[kMaxBatch], eg[kMaxBatch], eb[kMaxBatch];
            for (int i = 0; i < n; ++i) Lut3DTetrahedral(lut, r[i], g[i], b[i], er[i], eg[i], eb[i]);
            float mr[kMaxBatch], mg[kMaxBatch], mb[kMaxBatch];
            for (int i = 0; i < n; ++i) {
                mr[i] = r[i], mg[i] = g[i], mb[i] = b[i];
                MixLut3D(lut, 0.3f, mr[i], mg[i], mb[i]);
            }
            float xr[kMaxBatch], xg[kMaxBatch], xb[kMaxBatch];
            std::copy(r, r + n, xr), std::copy(g, g + n, xg), std::copy(b, b + n, xb);
            MixLut3DBatch(lut, 0.3f, xr, xg, xb, n);
            Lut3DBatch(lut, r, g, b, n);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(r[i], er[i]) << s.nx << "x" << s.ny << "x" << s.nz << " pixel " << i;
                ASSERT_EQ(g[i], eg[i]) << s.nx << "x" << s.ny << "x" << s.nz << " pixel " << i;
                ASSERT_EQ(b[i], eb[i]) << s.nx << "x" << s.ny << "x" << s.nz << " pixel " << i;
                // The mix carries a NaN input through.
                auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
                ASSERT_TRUE(same(xr[i], mr[i])) << "mix, pixel " << i << ": " << xr[i] << " " << mr[i];
                ASSERT_TRUE(same(xg[i], mg[i])) << "mix, pixel " << i << ": " << xg[i] << " " << mg[i];
                ASSERT_TRUE(same(xb[i], mb[i])) << "mix, pixel " << i << ": " << xb[i] << " " << mb[i];
            }
        }
    }
}

// The same for the 1D lookup, on tables of 1, 2 and 1024 entries.
TEST(BatchTest, Lut1DBatchIsBitIdenticalToThePerPixelLookup) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, 1.0f, 0.99999994f, nan, inf, -inf, -0.5f, 2.0f, 0.5f};
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-0.2f, 1.2f);
    for (int size : {1, 2, 1024}) {
        std::vector<float> table(size_t(size) * 4);
        for (size_t i = 0; i < table.size(); ++i) table[i] = std::cos(0.7f * float(i)) + 0.3f;
        const Lut1DView lut{table.data(), size};
        for (int channel = 0; channel < 3; ++channel) {
            float x[kMaxBatch], out[kMaxBatch];
            for (int i = 0; i < kMaxBatch; ++i) x[i] = i % 4 == 0 ? special[(i / 4) % std::size(special)] : u(rng);
            const int n = kMaxBatch - 5;
            Lut1DBatchTo(lut, channel, x, out, n);
            for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], Lut1DLinear(lut, channel, x[i])) << size << " " << x[i];
        }
    }
}

// An encode column read on its first step: a pure power law below 1 as the
// power law (where linear reading puts 8-bit code 1 of a 2.4 display at 0.28),
// every other start linearly; the batch form gives the per-pixel numbers to
// the bit, in place and out of place.
TEST(BatchTest, SteepEncodeStartsAreReadAsTheirPowerLaw) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr int n = 65536;
    const struct {
        const char* what;
        float (*curve)(float);
        bool steep;
    } columns[] = {
        {"2.4 display", [](float q) { return std::pow(q, 1.0f / 2.4f); }, true},
        {"2.6 display", [](float q) { return std::pow(q, 1.0f / 2.6f); }, true},
        {"linear toe", [](float q) { return q < 0.0031308f ? 12.92f * q : 1.055f * std::pow(q, 1 / 2.4f) - 0.055f; },
         false},
        {"lifted start", [](float q) { return 0.09f + 0.9f * std::pow(q, 1.0f / 2.4f); }, false},
        {"convex start", [](float q) { return q * q; }, false},
    };
    for (const auto& column : columns) {
        std::vector<float> table(size_t(n) * 4);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) table[size_t(i) * 4 + size_t(c)] = column.curve(float(i) / float(n - 1));
        const Lut1DView lut{table.data(), n};
        float x[kMaxBatch], out[kMaxBatch];
        for (int i = 0; i < kMaxBatch; ++i) x[i] = std::pow(float(i % 24) / 255.0f, 2.4f) * (i < 24 ? 1.0f : 0.9f);
        x[40] = nan, x[41] = -1e-6f, x[42] = 1.0f, x[43] = 0.5f / float(n - 1);
        for (int i = 0; i < kMaxBatch; ++i) {
            const float got = Lut1DEncode(lut, 0, x[i]);
            const float q = std::clamp(std::isnan(x[i]) ? 0.0f : x[i], 0.0f, 1.0f);
            if (column.steep)  // within a sixteenth of an 8-bit code (linear reading: 0.72 of one)
                EXPECT_NEAR(got, column.curve(q), 2.5e-4f) << column.what << " at " << x[i];
            else
                EXPECT_EQ(got, Lut1DLinear(lut, 0, x[i])) << column.what << " at " << x[i];
        }
        for (int channel : {0, 2}) {
            Lut1DEncodeBatchTo(lut, channel, x, out, kMaxBatch - 5);
            float inPlace[kMaxBatch];
            std::copy(x, x + kMaxBatch, inPlace);
            Lut1DEncodeBatchTo(lut, channel, inPlace, inPlace, kMaxBatch - 5);
            for (int i = 0; i < kMaxBatch - 5; ++i) {
                ASSERT_EQ(out[i], Lut1DEncode(lut, channel, x[i])) << column.what << " " << x[i];
                ASSERT_EQ(inPlace[i], out[i]) << column.what << " " << x[i];
            }
        }
    }
    // 8-bit codes 1 and 2 of the 2.4 display, which linear reading shows as 0.28 and 1.46.
    std::vector<float> table(size_t(n) * 4);
    for (int i = 0; i < n; ++i) table[size_t(i) * 4] = columns[0].curve(float(i) / float(n - 1));
    const Lut1DView lut{table.data(), n};
    for (int code : {1, 2})
        EXPECT_NEAR(Lut1DEncode(lut, 0, std::pow(float(code) / 255.0f, 2.4f)) * 255.0f, float(code), 0.01f) << code;
    EXPECT_NEAR(Lut1DEncode(lut, 0, std::pow(1.0f / 1023.0f, 2.4f)) * 1023.0f, 1.0f, 0.01f);  // 10-bit code 1
    // A table's rounding at black (1e-9 of white) stays within a 16-bit code or two.
    EXPECT_LT(Lut1DEncode(lut, 0, 1e-9f) * 65535.0f, 2.0f);
}

TEST(BatchTest, NeutralGradeIsExactIdentity) {
    GradeParams p;  // every stage off, blend 1
    GradeLuts luts;
    float r[] = {-3.0f, 0.25f, 7.5f, 1e-30f}, g[] = {0.0f, 1.0f, -0.0f, 2.0f}, b[] = {0.5f, 0.5f, 0.5f, 0.5f};
    const std::vector<float> r0(r, r + 4), g0(g, g + 4);
    GradeBatch(p, luts, r, g, b, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i], r0[i]);
        EXPECT_EQ(g[i], g0[i]);
    }
}

}  // namespace
}  // namespace vxai::color
