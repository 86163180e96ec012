#pragma once
// The per-pixel colour maths of the grade, written once.
//
// Every deliverable that grades a pixel (the compute kernels of this library,
// the plug-ins' CPU paths, LUT baking) calls these functions, so that a pixel
// is graded the same way everywhere. They are plain inline functions on floats,
// branch-free where it matters so that loops over rows of pixels vectorise;
// they allocate nothing and depend on nothing but the standard library.
//
// Conventions:
// - Colours are in the grade's working encoding (log-like, 0..1 nominal).
// - Clamp01 maps NaN to 0; every stage that clamps therefore also cleans NaN.
// - Stages that are switched off, or whose setting is neutral, are skipped
//   entirely (no clamp): a neutral grade returns its input unchanged.
// - 3D LUTs are ALWAYS interpolated tetrahedrally (Lut3DTetrahedral), 1D LUTs
//   linearly, whatever sampler a caller binds; inputs outside 0..1 take the
//   edge of the table (clamp to edge). This is the one interpolation of the
//   system: kernels, plug-ins and LUT export all use it.
// - Alpha is carried, never graded: the kernels give every output texel the
//   alpha of its input texel.

#include <cmath>
#include <cstdint>
#include <cstring>

// Batch functions are forced inline so that a caller compiled for a wider
// instruction set (a target clone of a kernel's row loop) vectorises them too.
#if defined(__GNUC__)
#define VXAI_COLOR_BATCH inline __attribute__((always_inline))
#define VXAI_LANE_FN __attribute__((always_inline))
#else
#define VXAI_COLOR_BATCH inline
#define VXAI_LANE_FN
#endif
// The same for the functions over lanes: an 8-float vector passed to an
// out-of-line copy compiled for another instruction set would not even be
// passed the same way (registers or memory), so they are never out of line.
#define VXAI_COLOR_LANE_INLINE VXAI_COLOR_BATCH

namespace vxai::color {

// Rec. 709 luma weights.
inline constexpr float kLumaR = 0.2126f;
inline constexpr float kLumaG = 0.7152f;
inline constexpr float kLumaB = 0.0722f;

// Exponent of the crunch layer: the float nearest 1 / 1.477.
inline constexpr float kCrunchExponent = 0.6770481f;

// Exponent used where a gamma or push/pull amount of 0 would divide by zero.
inline constexpr float kZeroAmountExponent = 100.0f;

// The elementary functions below are templates over the lane type F: float
// for one pixel, or Lanes (8 floats, GCC vector extension) inside the batch
// loops. It is the same text either way, so batches and single pixels agree.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
typedef float Lanes __attribute__((vector_size(32)));
typedef int32_t LaneInts __attribute__((vector_size(32)));
typedef uint32_t LaneBits __attribute__((vector_size(32)));
inline constexpr int kLanes = 8;
#define VXAI_COLOR_LANES 1
#endif

template <class F>
struct LaneTypes {
    using Int = int32_t;
    using Bits = uint32_t;
};
#ifdef VXAI_COLOR_LANES
template <>
struct LaneTypes<Lanes> {
    using Int = LaneInts;
    using Bits = LaneBits;
};
VXAI_COLOR_LANE_INLINE LaneBits FloatBits(Lanes v) { return (LaneBits)v; }
VXAI_COLOR_LANE_INLINE Lanes BitsFloat(LaneBits u) { return (Lanes)u; }
VXAI_COLOR_LANE_INLINE Lanes ToFloat(LaneInts i) { return __builtin_convertvector(i, Lanes); }
VXAI_COLOR_LANE_INLINE LaneInts TruncToInt(Lanes f) { return __builtin_convertvector(f, LaneInts); }
#endif

inline uint32_t FloatBits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline float BitsFloat(uint32_t u) {
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

inline float ToFloat(int32_t i) { return static_cast<float>(i); }
inline int32_t TruncToInt(float f) { return static_cast<int32_t>(f); }

template <class F>
VXAI_COLOR_LANE_INLINE F Clamp01(F v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

template <class F>
VXAI_COLOR_LANE_INLINE F Luma709(F r, F g, F b) {
    return kLumaR * r + kLumaG * g + kLumaB * b;
}

// a at t = 0, b at t = 1.
template <class F>
VXAI_COLOR_LANE_INLINE F Mix(F a, F b, float t) {
    return a * (1.0f - t) + b * t;
}

// log2 of a positive finite float, to about 2e-7 absolute. Denormals are
// handled (scaled into the normal range first). The mantissa is folded into
// [sqrt(1/2), sqrt(2)) and log2(m) = 2/ln2 * atanh((m - 1) / (m + 1)) is
// summed to the t^9 term: |t| < 0.172, so the first omitted term is < 4e-10.
template <class F>
VXAI_COLOR_LANE_INLINE F FastLog2(F x) {
    using Int = typename LaneTypes<F>::Int;
    using Bits = typename LaneTypes<F>::Bits;
    const auto tiny = x < 1.17549435e-38f;
    x = tiny ? x * 18446744073709551616.0f : x;  // 2^64
    const Bits bits = FloatBits(x);
    Int e = (Int)(bits >> 23) - 127;
    F m = BitsFloat((bits & 0x007fffffu) | 0x3f800000u);  // [1, 2)
    const auto high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    e = high ? e + 1 : e;
    const F t = (m - 1.0f) / (m + 1.0f);
    const F t2 = t * t;
    const F series =
        t * (2.0f + t2 * (2.0f / 3.0f + t2 * (2.0f / 5.0f + t2 * (2.0f / 7.0f + t2 * (2.0f / 9.0f)))));
    constexpr float kInvLn2 = 1.44269504f;
    return ToFloat(e) - (tiny ? 64.0f : 0.0f) + series * kInvLn2;
}

// 2^y to about 2e-7 relative for y in [-126, 128); below gives 0, above +inf.
template <class F>
VXAI_COLOR_LANE_INLINE F FastExp2(F y) {
    using Int = typename LaneTypes<F>::Int;
    using Bits = typename LaneTypes<F>::Bits;
    const F yc = y < -126.0f ? -126.0f : (y > 127.0f ? 127.0f : y);
    // floor(yc + 0.5) by truncation of a positive value.
    const Int i = TruncToInt(yc + 127.5f) - 127;
    const F f = yc - ToFloat(i);  // [-0.5, 0.5]
    // e^(f ln2) to the f^7 term.
    const F p =
        1.0f +
        f * (0.69314718f +
             f * (0.24022651f +
                  f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * (0.00015404f + f * 1.5253e-05f))))));
    const F scale = BitsFloat((Bits)(i + 127) << 23);
    const F r = p * scale;
    return y < -126.0f ? 0.0f : (y >= 128.0f ? INFINITY : r);
}

// x^e for x > 0; 0 for x <= 0 and NaN (0 stays 0). Relative error below
// 2e-6 + 3e-7 e for results in the normal float range (the log2 error grows
// with the exponent).
template <class F>
VXAI_COLOR_LANE_INLINE F PowPositive(F x, float e) {
    const F r = FastExp2(e * FastLog2(x > 0.0f ? x : 1.0f));
    return x > 0.0f ? r : 0.0f;
}

// ---------------------------------------------------------------- LUTs ----

// A 3D LUT as the kernels see it: RGBA float entries, red varying fastest,
// then green, then blue (entry (ri, gi, bi) at ((bi * ny + gi) * nx + ri) * 4),
// grid point i of an axis standing for i / (n - 1). Alpha is ignored.
struct Lut3DView {
    const float* data = nullptr;
    int nx = 0;
    int ny = 0;
    int nz = 0;
};

// A 1D LUT: n RGBA float entries, one column per channel.
struct Lut1DView {
    const float* data = nullptr;
    int n = 0;
};

// Where a tetrahedral lookup reads and with what weights: the offsets (in
// floats) of the four corners of the tetrahedron holding (r, g, b) and their
// weights. F is float for one pixel or Lanes for kLanes pixels; the same text
// serves both, so batches and single pixels compute the same numbers.
//
// Each input is clamped to 0..1 (NaN to 0); an input of exactly 1 lands on the
// last grid point. The tetrahedron is chosen branch-free from the order of the
// three fractions (largest axis stepped first); equal fractions give the same
// result whichever tetrahedron is taken.
template <class F>
struct TetraCorners {
    using Int = typename LaneTypes<F>::Int;
    Int offset[4];
    F weight[4];
};

template <class F>
VXAI_COLOR_LANE_INLINE TetraCorners<F> Lut3DCorners(const Lut3DView& lut, F r, F g, F b) {
    using Int = typename LaneTypes<F>::Int;
    const F sr = Clamp01(r) * static_cast<float>(lut.nx - 1);
    const F sg = Clamp01(g) * static_cast<float>(lut.ny - 1);
    const F sb = Clamp01(b) * static_cast<float>(lut.nz - 1);
    const Int ir = TruncToInt(sr);
    const Int ig = TruncToInt(sg);
    const Int ib = TruncToInt(sb);
    const F fr = sr - ToFloat(ir);
    const F fg = sg - ToFloat(ig);
    const F fb = sb - ToFloat(ib);
    // Offsets of one step along each axis; 0 on the last point.
    const Int zero = Int{} + 0;
    const Int dr = ir < lut.nx - 1 ? zero + 4 : zero;
    const Int dg = ig < lut.ny - 1 ? zero + lut.nx * 4 : zero;
    const Int db = ib < lut.nz - 1 ? zero + lut.nx * lut.ny * 4 : zero;
    // Largest axis (ties: r before g before b) and smallest axis (ties: b
    // before g before r): never the same axis.
    const auto rMax = fr >= fg && fr >= fb;
    const auto gMax = !rMax && fg >= fb;
    const auto bMin = fb <= fr && fb <= fg;
    const auto gMin = !bMin && fg <= fr;
    const F f1 = rMax ? fr : (gMax ? fg : fb);
    const F f3 = bMin ? fb : (gMin ? fg : fr);
    const F f2 = fr + fg + fb - f1 - f3;
    const Int step1 = rMax ? dr : (gMax ? dg : db);
    const Int stepMin = bMin ? db : (gMin ? dg : dr);
    TetraCorners<F> c;
    c.offset[0] = ((ib * lut.ny + ig) * lut.nx + ir) * 4;
    c.offset[1] = c.offset[0] + step1;
    c.offset[2] = c.offset[0] + (dr + dg + db - stepMin);  // first two axes together
    c.offset[3] = c.offset[0] + (dr + dg + db);
    c.weight[0] = 1.0f - f1;
    c.weight[1] = f1 - f2;
    c.weight[2] = f2 - f3;
    c.weight[3] = f3;
    return c;
}

// Tetrahedral interpolation of the LUT at (r, g, b) (see Lut3DCorners). A LUT
// of 1 point per axis returns its one entry.
inline void Lut3DTetrahedral(const Lut3DView& lut, float r, float g, float b, float& outR, float& outG,
                             float& outB) {
    const TetraCorners<float> c = Lut3DCorners(lut, r, g, b);
    const float* c000 = lut.data + c.offset[0];
    const float* c1 = lut.data + c.offset[1];
    const float* c2 = lut.data + c.offset[2];
    const float* c111 = lut.data + c.offset[3];
    const float w0 = c.weight[0], w1 = c.weight[1], w2 = c.weight[2], w3 = c.weight[3];
    outR = w0 * c000[0] + w1 * c1[0] + w2 * c2[0] + w3 * c111[0];
    outG = w0 * c000[1] + w1 * c1[1] + w2 * c2[1] + w3 * c111[1];
    outB = w0 * c000[2] + w1 * c1[2] + w2 * c2[2] + w3 * c111[2];
}

// Linear interpolation of one channel's column at x (clamped to 0..1).
inline float Lut1DLinear(const Lut1DView& lut, int channel, float x) {
    const float t = Clamp01(x) * static_cast<float>(lut.n - 1);
    const int i = static_cast<int>(t);
    const int j = i < lut.n - 1 ? i + 1 : i;
    const float f = t - static_cast<float>(i);
    const float a = lut.data[i * 4 + channel];
    const float b = lut.data[j * 4 + channel];
    return a + (b - a) * f;
}

// ------------------------------------------------------------ stages ----

// The ASC CDL in slope/offset/power/saturation form, clamped as the ASC
// specifies: 0..1 after slope and offset, after the power, and after the
// Rec. 709 saturation.
struct SopParams {
    float slope[3] = {1.0f, 1.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
    float power[3] = {1.0f, 1.0f, 1.0f};
    float saturation = 1.0f;

    bool isNeutral() const {
        for (int c = 0; c < 3; ++c) {
            if (slope[c] != 1.0f || offset[c] != 0.0f || power[c] != 1.0f) return false;
        }
        return saturation == 1.0f;
    }
};

// A power that is not a finite positive number (a gamma of 0 gives 1/0) acts
// as kZeroAmountExponent, as the gamma stage defines.
inline float SafeExponent(float power) {
    return (power > 0.0f && power < 1e30f) ? power : (power == 0.0f ? 0.0f : kZeroAmountExponent);
}

template <class F>
VXAI_COLOR_LANE_INLINE F SopChannel(F x, float slope, float offset, float power) {
    const F v = Clamp01(x * slope + offset);
    return power == 1.0f ? v : Clamp01(PowPositive(v, power));
}

// Saturation about Rec. 709 luma, clamped.
template <class F>
VXAI_COLOR_LANE_INLINE void SaturateClamped(F& r, F& g, F& b, float factor) {
    const F y = Luma709(r, g, b);
    r = Clamp01(y + factor * (r - y));
    g = Clamp01(y + factor * (g - y));
    b = Clamp01(y + factor * (b - y));
}

inline void ApplySop(const SopParams& p, float& r, float& g, float& b) {
    r = SopChannel(r, p.slope[0], p.offset[0], SafeExponent(p.power[0]));
    g = SopChannel(g, p.slope[1], p.offset[1], SafeExponent(p.power[1]));
    b = SopChannel(b, p.slope[2], p.offset[2], SafeExponent(p.power[2]));
    SaturateClamped(r, g, b, p.saturation);
}

// The soft-light blend of c with the luma layer p = Y^kCrunchExponent,
// applied with strength k.
template <class F>
VXAI_COLOR_LANE_INLINE F CrunchLayer(F r, F g, F b) {
    return PowPositive(Luma709(r, g, b), kCrunchExponent);
}
template <class F>
VXAI_COLOR_LANE_INLINE F Crunch(F c, F layer, float k) {
    const F s = c * c + 2.0f * c * layer * (1.0f - c);
    return c + k * (s - c);
}

// Per-channel factors of a white-balance shift, temperature -1500 (cool) to
// +1500 (warm): red 0.93..1.07, green 1.01..0.99, blue 1.14..0.86, linear in
// t = (temperature + 1500) / 3000 (the same factors the CDL conversion uses).
inline void TemperatureFactors(double temperature, float out[3]) {
    const double t = (temperature + 1500.0) / 3000.0;
    out[0] = static_cast<float>(0.93 + 0.14 * t);
    out[1] = static_cast<float>(1.01 - 0.020000000000000018 * t);
    out[2] = static_cast<float>(1.14 - 0.2799999999999999 * t);
}

template <class F>
VXAI_COLOR_LANE_INLINE F Temperature(F x, float factor) {
    return Clamp01(x * factor);
}

// Subtractive (cyan, magenta, yellow) density on red, green, blue.
template <class F>
VXAI_COLOR_LANE_INLINE F Subtractive(F x, float factor) {
    return 1.0f - Clamp01((1.0f - x) * factor);
}

// Exponent of push/pull (and gamma): 1 / amount, kZeroAmountExponent for 0.
inline float ExponentOfAmount(float amount) { return amount == 0.0f ? kZeroAmountExponent : 1.0f / amount; }

template <class F>
VXAI_COLOR_LANE_INLINE F PowClamped(F x, float e) {
    return Clamp01(PowPositive(x, e));
}

// ACES 1.3 reference gamut compression (default configuration) of an ACEScg
// colour: distances from the achromatic axis beyond their thresholds are
// compressed with power 1.2. A colour whose largest channel is 0 gives 0.
inline void ACESRefGamutCompress(float& r, float& g, float& b) {
    const float ach = r > g ? (r > b ? r : b) : (g > b ? g : b);
    if (ach == 0.0f) {
        r = g = b = 0.0f;
        return;
    }
    const float absAch = std::fabs(ach);
    auto compress = [](float d, float threshold, float scale) {
        if (d < threshold) return d;
        const float y = (d - threshold) / scale;
        return threshold + scale * y / std::pow(1.0f + std::pow(y, 1.2f), 0.8333333f);
    };
    const float dr = compress((ach - r) / absAch, 0.815f, 0.32730192f);
    const float dg = compress((ach - g) / absAch, 0.803f, 0.28593805f);
    const float db = compress((ach - b) / absAch, 0.88f, 0.14682145f);
    r = ach - dr * absAch;
    g = ach - dg * absAch;
    b = ach - db * absAch;
}

// ------------------------------------------------------ whole grades ----

// The look-building stages with every setting decided once per image.
struct LookParams {
    bool preProcess = false;
    float preProcessMix = 1.0f;
    bool crunch = false;
    float crunchAmount = 0.0f;
    bool sop = false;  // the baked CDL, skipped when neutral
    SopParams sopParams;
    bool temperature = false;
    float temperatureFactors[3] = {1.0f, 1.0f, 1.0f};
    bool subtractive = false;
    float subtractiveFactors[3] = {1.0f, 1.0f, 1.0f};
    bool pushPull = false;
    float pushPullExponent = 1.0f;
    bool saturation = false;
    float saturationFactor = 1.0f;
    bool contrast = false;
    float contrastMix = 0.5f;
    bool negative = false;
    float negativeMix = 0.5f;
    bool printGamut = false;
    float printGamutMix = 0.5f;
    bool postProcess = false;
    float postProcessMix = 0.5f;
    bool global = false;  // mix of the stages' result with their input
    float globalMix = 1.0f;
};

struct LookLuts {
    Lut3DView preProcess;
    Lut3DView negative;
    Lut1DView contrast;
    Lut3DView printGamut;
    Lut3DView postProcess;
};

inline void MixLut3D(const Lut3DView& lut, float m, float& r, float& g, float& b) {
    float lr, lg, lb;
    Lut3DTetrahedral(lut, r, g, b, lr, lg, lb);
    r = Mix(r, lr, m);
    g = Mix(g, lg, m);
    b = Mix(b, lb, m);
}

// The look-building stages in order: pre-process LUT, crunch, baked CDL,
// temperature, subtractive, push/pull, saturation, contrast 1D LUT, negative,
// print and post-process 3D LUTs, then the look's global mix.
inline void ApplyLookStages(const LookParams& p, const LookLuts& luts, float& r, float& g, float& b) {
    const float inR = r, inG = g, inB = b;
    if (p.preProcess) MixLut3D(luts.preProcess, p.preProcessMix, r, g, b);
    if (p.crunch) {
        const float layer = CrunchLayer(r, g, b);
        r = Crunch(r, layer, p.crunchAmount);
        g = Crunch(g, layer, p.crunchAmount);
        b = Crunch(b, layer, p.crunchAmount);
    }
    if (p.sop) ApplySop(p.sopParams, r, g, b);
    if (p.temperature) {
        r = Temperature(r, p.temperatureFactors[0]);
        g = Temperature(g, p.temperatureFactors[1]);
        b = Temperature(b, p.temperatureFactors[2]);
    }
    if (p.subtractive) {
        r = Subtractive(r, p.subtractiveFactors[0]);
        g = Subtractive(g, p.subtractiveFactors[1]);
        b = Subtractive(b, p.subtractiveFactors[2]);
    }
    if (p.pushPull) {
        r = PowClamped(r, p.pushPullExponent);
        g = PowClamped(g, p.pushPullExponent);
        b = PowClamped(b, p.pushPullExponent);
    }
    if (p.saturation) SaturateClamped(r, g, b, p.saturationFactor);
    if (p.contrast) {
        r = Mix(r, Lut1DLinear(luts.contrast, 0, r), p.contrastMix);
        g = Mix(g, Lut1DLinear(luts.contrast, 1, g), p.contrastMix);
        b = Mix(b, Lut1DLinear(luts.contrast, 2, b), p.contrastMix);
    }
    if (p.negative) MixLut3D(luts.negative, p.negativeMix, r, g, b);
    if (p.printGamut) MixLut3D(luts.printGamut, p.printGamutMix, r, g, b);
    if (p.postProcess) MixLut3D(luts.postProcess, p.postProcessMix, r, g, b);
    if (p.global) {
        r = Mix(inR, r, p.globalMix);
        g = Mix(inG, g, p.globalMix);
        b = Mix(inB, b, p.globalMix);
    }
}

// The gamut limit: for each of red, green and blue in turn whose limit m is
// below 1, the colour becomes colour x m + LUT(colour) x (1 - m) with that
// channel's limiting LUT. Limits are clamped to 0..1.
struct GamutLimitParams {
    bool active[3] = {false, false, false};
    float limit[3] = {1.0f, 1.0f, 1.0f};
};

inline GamutLimitParams MakeGamutLimitParams(float limitR, float limitG, float limitB) {
    GamutLimitParams p;
    const float limits[3] = {limitR, limitG, limitB};
    for (int c = 0; c < 3; ++c) {
        p.limit[c] = Clamp01(limits[c]);
        p.active[c] = p.limit[c] < 1.0f;
    }
    return p;
}

inline void ApplyGamutLimit(const GamutLimitParams& p, const Lut3DView luts[3], float& r, float& g, float& b) {
    for (int c = 0; c < 3; ++c) {
        if (p.active[c]) MixLut3D(luts[c], 1.0f - p.limit[c], r, g, b);
    }
}

// The whole grade of the colour pipeline, settings decided once per image.
struct GradeParams {
    bool gamutLimit = false;
    GamutLimitParams gamut;
    bool cdlFirst = false;
    bool cdl = false;
    SopParams sop;
    bool inputTransform = false;
    bool outputTransform = false;
    LookParams look;
    float blend = 1.0f;  // 0: the image entering the look stages, 1: their result
};

struct GradeLuts {
    Lut3DView gamut[3];
    Lut3DView inputTransform;
    Lut3DView outputTransform;
    LookLuts look;
};

// Order: with cdlFirst, CDL, gamut limit, input transform; otherwise gamut
// limit, input transform, CDL. Then the look stages, blended with the colour
// that entered them, then the output transform.
inline void ApplyGrade(const GradeParams& p, const GradeLuts& luts, float& r, float& g, float& b) {
    if (p.cdlFirst && p.cdl) ApplySop(p.sop, r, g, b);
    if (p.gamutLimit) ApplyGamutLimit(p.gamut, luts.gamut, r, g, b);
    if (p.inputTransform) Lut3DTetrahedral(luts.inputTransform, r, g, b, r, g, b);
    if (!p.cdlFirst && p.cdl) ApplySop(p.sop, r, g, b);
    const float preR = r, preG = g, preB = b;
    ApplyLookStages(p.look, luts.look, r, g, b);
    if (p.blend != 1.0f) {  // blend 1 is the look itself, infinities included
        r = Mix(preR, r, p.blend);
        g = Mix(preG, g, p.blend);
        b = Mix(preB, b, p.blend);
    }
    if (p.outputTransform) Lut3DTetrahedral(luts.outputTransform, r, g, b, r, g, b);
}

// ------------------------------------------------------------ batches ----
// The same grades over planes of n pixels (red, green and blue planes): each
// stage runs as one loop over the batch, so that the arithmetic vectorises.
// They give the same results as the per-pixel forms above (the per-pixel forms
// are the reference; tests compare the two).

// Runs fn over the n values of a plane, kLanes at a time where lanes exist,
// the rest one by one; fn is a generic lambda (float or Lanes).
template <class Fn>
VXAI_COLOR_BATCH void ForEach1(float* x, int n, Fn fn) {
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLanes <= n; i += kLanes) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        v = fn(v);
        std::memcpy(x + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i) x[i] = fn(x[i]);
}

// The same over three planes; fn(r, g, b) updates its arguments.
template <class Fn>
VXAI_COLOR_BATCH void ForEach3(float* r, float* g, float* b, int n, Fn fn) {
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLanes <= n; i += kLanes) {
        Lanes vr, vg, vb;
        std::memcpy(&vr, r + i, sizeof vr);
        std::memcpy(&vg, g + i, sizeof vg);
        std::memcpy(&vb, b + i, sizeof vb);
        fn(vr, vg, vb);
        std::memcpy(r + i, &vr, sizeof vr);
        std::memcpy(g + i, &vg, sizeof vg);
        std::memcpy(b + i, &vb, sizeof vb);
    }
#endif
    for (; i < n; ++i) fn(r[i], g[i], b[i]);
}

// Planes of at most kMaxBatch pixels.
inline constexpr int kMaxBatch = 64;

// Tetrahedral lookups of n <= kMaxBatch pixels into outR/outG/outB (which may
// be the input planes). The corners and weights are found kLanes pixels at a
// time; then each pixel reads its four RGBA entries as whole 4-float vectors
// and weighs them in one go. Per channel that is the sum of Lut3DTetrahedral,
// in the same order, so the results are the same to the bit.
VXAI_COLOR_BATCH void Lut3DBatchTo(const Lut3DView& lut, const float* r, const float* g, const float* b, float* outR,
                                   float* outG, float* outB, int n) {
    alignas(32) int32_t offset[4][kMaxBatch];
    alignas(32) float weight[4][kMaxBatch];
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLanes <= n; i += kLanes) {
        Lanes vr, vg, vb;
        std::memcpy(&vr, r + i, sizeof vr);
        std::memcpy(&vg, g + i, sizeof vg);
        std::memcpy(&vb, b + i, sizeof vb);
        const TetraCorners<Lanes> c = Lut3DCorners(lut, vr, vg, vb);
        // One vector at a time, from registers (a loop over k goes through
        // the stack).
        const LaneInts o0 = c.offset[0], o1 = c.offset[1], o2 = c.offset[2], o3 = c.offset[3];
        const Lanes w0 = c.weight[0], w1 = c.weight[1], w2 = c.weight[2], w3 = c.weight[3];
        std::memcpy(&offset[0][i], &o0, sizeof o0);
        std::memcpy(&offset[1][i], &o1, sizeof o1);
        std::memcpy(&offset[2][i], &o2, sizeof o2);
        std::memcpy(&offset[3][i], &o3, sizeof o3);
        std::memcpy(&weight[0][i], &w0, sizeof w0);
        std::memcpy(&weight[1][i], &w1, sizeof w1);
        std::memcpy(&weight[2][i], &w2, sizeof w2);
        std::memcpy(&weight[3][i], &w3, sizeof w3);
    }
#endif
    for (; i < n; ++i) {
        const TetraCorners<float> c = Lut3DCorners(lut, r[i], g[i], b[i]);
        for (int k = 0; k < 4; ++k) {
            offset[k][i] = c.offset[k];
            weight[k][i] = c.weight[k];
        }
    }
    const float* data = lut.data;
    for (i = 0; i < n; ++i) {
#ifdef VXAI_COLOR_LANES
        typedef float Quad __attribute__((vector_size(16)));
        Quad c0, c1, c2, c3;
        std::memcpy(&c0, data + offset[0][i], sizeof c0);
        std::memcpy(&c1, data + offset[1][i], sizeof c1);
        std::memcpy(&c2, data + offset[2][i], sizeof c2);
        std::memcpy(&c3, data + offset[3][i], sizeof c3);
        const Quad v = weight[0][i] * c0 + weight[1][i] * c1 + weight[2][i] * c2 + weight[3][i] * c3;
        outR[i] = v[0];
        outG[i] = v[1];
        outB[i] = v[2];
#else
        const float* c0 = data + offset[0][i];
        const float* c1 = data + offset[1][i];
        const float* c2 = data + offset[2][i];
        const float* c3 = data + offset[3][i];
        const float w0 = weight[0][i], w1 = weight[1][i], w2 = weight[2][i], w3 = weight[3][i];
        outR[i] = w0 * c0[0] + w1 * c1[0] + w2 * c2[0] + w3 * c3[0];
        outG[i] = w0 * c0[1] + w1 * c1[1] + w2 * c2[1] + w3 * c3[1];
        outB[i] = w0 * c0[2] + w1 * c1[2] + w2 * c2[2] + w3 * c3[2];
#endif
    }
}

// Linear 1D lookups of one channel's column for n <= kMaxBatch values into
// out (which may be x): positions and fractions kLanes values at a time, then
// the two entries of each value, then the interpolation over lanes. The same
// operations as Lut1DLinear, so the same results to the bit.
VXAI_COLOR_BATCH void Lut1DBatchTo(const Lut1DView& lut, int channel, const float* x, float* out, int n) {
    alignas(32) int32_t at[kMaxBatch], next[kMaxBatch];
    alignas(32) float lo[kMaxBatch], hi[kMaxBatch], frac[kMaxBatch];
    const float scale = static_cast<float>(lut.n - 1);
    const int last = lut.n - 1;
    const float* column = lut.data + channel;
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLanes <= n; i += kLanes) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        const Lanes t = Clamp01(v) * scale;
        const LaneInts k = TruncToInt(t);
        const Lanes f = t - ToFloat(k);
        const LaneInts j = k < last ? k + 1 : k;
        const LaneInts k4 = k * 4, j4 = j * 4;
        std::memcpy(frac + i, &f, sizeof f);
        std::memcpy(at + i, &k4, sizeof k4);
        std::memcpy(next + i, &j4, sizeof j4);
    }
#endif
    for (; i < n; ++i) {
        const float t = Clamp01(x[i]) * scale;
        const int k = static_cast<int>(t);
        const int j = k < last ? k + 1 : k;
        frac[i] = t - static_cast<float>(k);
        at[i] = k * 4;
        next[i] = j * 4;
    }
    for (i = 0; i < n; ++i) {
        lo[i] = column[at[i]];
        hi[i] = column[next[i]];
    }
    i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLanes <= n; i += kLanes) {
        Lanes a, b, f;
        std::memcpy(&a, lo + i, sizeof a);
        std::memcpy(&b, hi + i, sizeof b);
        std::memcpy(&f, frac + i, sizeof f);
        const Lanes v = a + (b - a) * f;
        std::memcpy(out + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i) out[i] = lo[i] + (hi[i] - lo[i]) * frac[i];
}

// n at most kMaxBatch.
VXAI_COLOR_BATCH void Lut3DBatch(const Lut3DView& lut, float* r, float* g, float* b, int n) {
    Lut3DBatchTo(lut, r, g, b, r, g, b, n);
}

// n at most kMaxBatch.
VXAI_COLOR_BATCH void MixLut3DBatch(const Lut3DView& lut, float m, float* r, float* g, float* b, int n) {
    alignas(32) float lr[kMaxBatch], lg[kMaxBatch], lb[kMaxBatch];
    Lut3DBatchTo(lut, r, g, b, lr, lg, lb, n);
    for (int i = 0; i < n; ++i) {
        r[i] = Mix(r[i], lr[i], m);
        g[i] = Mix(g[i], lg[i], m);
        b[i] = Mix(b[i], lb[i], m);
    }
}

VXAI_COLOR_BATCH void SaturateBatch(float factor, float* r, float* g, float* b, int n) {
    ForEach3(r, g, b, n, [factor](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN { SaturateClamped(vr, vg, vb, factor); });
}

// The three channels go through one loop: their powers are independent chains
// of dependent operations, which the processor then overlaps.
VXAI_COLOR_BATCH void SopBatch(const SopParams& p, float* r, float* g, float* b, int n) {
    const float sr = p.slope[0], sg = p.slope[1], sb = p.slope[2];
    const float or_ = p.offset[0], og = p.offset[1], ob = p.offset[2];
    const float pr = SafeExponent(p.power[0]), pg = SafeExponent(p.power[1]), pb = SafeExponent(p.power[2]);
    const float sat = p.saturation;
    ForEach3(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
        vr = SopChannel(vr, sr, or_, pr);
        vg = SopChannel(vg, sg, og, pg);
        vb = SopChannel(vb, sb, ob, pb);
        SaturateClamped(vr, vg, vb, sat);
    });
}

VXAI_COLOR_BATCH void GamutLimitBatch(const GamutLimitParams& p, const Lut3DView luts[3], float* r, float* g,
                                      float* b, int n) {
    for (int c = 0; c < 3; ++c) {
        if (p.active[c]) MixLut3DBatch(luts[c], 1.0f - p.limit[c], r, g, b, n);
    }
}

VXAI_COLOR_BATCH void LookStagesBatch(const LookParams& p, const LookLuts& luts, float* r, float* g, float* b,
                                      int n) {
    float inR[kMaxBatch], inG[kMaxBatch], inB[kMaxBatch];
    if (p.global) {
        for (int i = 0; i < n; ++i) {
            inR[i] = r[i];
            inG[i] = g[i];
            inB[i] = b[i];
        }
    }
    if (p.preProcess) MixLut3DBatch(luts.preProcess, p.preProcessMix, r, g, b, n);
    if (p.crunch) {
        const float k = p.crunchAmount;
        ForEach3(r, g, b, n, [k](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            const auto layer = CrunchLayer(vr, vg, vb);
            vr = Crunch(vr, layer, k);
            vg = Crunch(vg, layer, k);
            vb = Crunch(vb, layer, k);
        });
    }
    if (p.sop) SopBatch(p.sopParams, r, g, b, n);
    float* planes[3] = {r, g, b};
    if (p.temperature) {
        const float fr = p.temperatureFactors[0], fg = p.temperatureFactors[1], fb = p.temperatureFactors[2];
        ForEach3(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            vr = Temperature(vr, fr);
            vg = Temperature(vg, fg);
            vb = Temperature(vb, fb);
        });
    }
    if (p.subtractive) {
        const float fr = p.subtractiveFactors[0], fg = p.subtractiveFactors[1], fb = p.subtractiveFactors[2];
        ForEach3(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            vr = Subtractive(vr, fr);
            vg = Subtractive(vg, fg);
            vb = Subtractive(vb, fb);
        });
    }
    if (p.pushPull) {
        const float e = p.pushPullExponent;
        ForEach3(r, g, b, n, [e](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
            vr = PowClamped(vr, e);
            vg = PowClamped(vg, e);
            vb = PowClamped(vb, e);
        });
    }
    if (p.saturation) SaturateBatch(p.saturationFactor, r, g, b, n);
    if (p.contrast) {
        const float m = p.contrastMix;
        alignas(32) float l[kMaxBatch];
        for (int c = 0; c < 3; ++c) {
            float* x = planes[c];
            Lut1DBatchTo(luts.contrast, c, x, l, n);
            for (int i = 0; i < n; ++i) x[i] = Mix(x[i], l[i], m);
        }
    }
    if (p.negative) MixLut3DBatch(luts.negative, p.negativeMix, r, g, b, n);
    if (p.printGamut) MixLut3DBatch(luts.printGamut, p.printGamutMix, r, g, b, n);
    if (p.postProcess) MixLut3DBatch(luts.postProcess, p.postProcessMix, r, g, b, n);
    if (p.global) {
        const float m = p.globalMix;
        for (int i = 0; i < n; ++i) {
            r[i] = Mix(inR[i], r[i], m);
            g[i] = Mix(inG[i], g[i], m);
            b[i] = Mix(inB[i], b[i], m);
        }
    }
}

// n at most kMaxBatch.
VXAI_COLOR_BATCH void GradeBatch(const GradeParams& p, const GradeLuts& luts, float* r, float* g, float* b, int n) {
    if (p.cdlFirst && p.cdl) SopBatch(p.sop, r, g, b, n);
    if (p.gamutLimit) GamutLimitBatch(p.gamut, luts.gamut, r, g, b, n);
    if (p.inputTransform) Lut3DBatch(luts.inputTransform, r, g, b, n);
    if (!p.cdlFirst && p.cdl) SopBatch(p.sop, r, g, b, n);
    const bool blend = p.blend != 1.0f;
    float preR[kMaxBatch], preG[kMaxBatch], preB[kMaxBatch];
    if (blend) {
        for (int i = 0; i < n; ++i) {
            preR[i] = r[i];
            preG[i] = g[i];
            preB[i] = b[i];
        }
    }
    LookStagesBatch(p.look, luts.look, r, g, b, n);
    if (blend) {
        const float t = p.blend;
        for (int i = 0; i < n; ++i) {
            r[i] = Mix(preR[i], r[i], t);
            g[i] = Mix(preG[i], g[i], t);
            b[i] = Mix(preB[i], b[i], t);
        }
    }
    if (p.outputTransform) Lut3DBatch(luts.outputTransform, r, g, b, n);
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
