#pragma once
// The displayed cost's per-pixel maths over lanes of floats (eight pixels at a
// time): CIE L*a*b* of Rec.709 linear light and the CIEDE2000 difference, in
// the same steps as the per-colour forms in Core/ColorMatching.h, which are
// the reference (their tests hold the published test data) and which tests
// compare these with. Private to the fit's sources and their white-box tests.

#include "PixelMath/Lanes.h"

#include "PixelMath/cdl/AscCdl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::matching::lanes {

using F = color::Lanes;
using color::MulAdd;
using color::Splat;

// Square roots lane by lane: the processor's instruction where the build
// has it, one lane at a time otherwise (which the compiler turns into the
// narrower vector instruction).
VXAI_COLOR_LANE_INLINE F Sqrt(F v) {
#if defined(__AVX__)
    return (F)_mm256_sqrt_ps((__m256)v);
#else
    float x[8];
    std::memcpy(x, &v, sizeof x);
    for (float& e : x) e = __builtin_sqrtf(e);
    std::memcpy(&v, x, sizeof x);
    return v;
#endif
}

// atan2(y, x) in [-pi, pi], 0 for (0, 0), to about 4e-9 before rounding:
// the angle of the smaller over the larger magnitude, taken below
// tan(pi / 8) by atan(t) = pi/4 + atan((t - 1) / (t + 1)), is an odd
// polynomial fitted at Chebyshev nodes of [0, tan(pi/8)]; then the octant.
VXAI_COLOR_LANE_INLINE F Atan2(F y, F x) {
    constexpr float kPi = 3.14159265358979f;
    const F ax = x < 0.0f ? -x : x;
    const F ay = y < 0.0f ? -y : y;
    const F big = color::MaxOrSecond(ax, ay);
    const F small = color::MinOrSecond(ax, ay);
    F t = small / (big > 0.0f ? big : Splat<F>(1.0f));  // 0..1
    const auto upper = t > 0.41421356f;
    t = upper ? (t - 1.0f) / (t + 1.0f) : t;
    const F t2 = t * t;
    F p = MulAdd(t2, Splat<F>(0.07767609989f), Splat<F>(-0.1376835503f));
    p = MulAdd(t2, p, Splat<F>(0.1996386046f));
    p = MulAdd(t2, p, Splat<F>(-0.3333230668f));
    p = MulAdd(t2, p, Splat<F>(0.9999999221f));
    F a = t * p + (upper ? Splat<F>(kPi / 4.0f) : Splat<F>(0.0f));
    a = ay > ax ? kPi / 2.0f - a : a;
    a = x < 0.0f ? kPi - a : a;
    return y < 0.0f ? -a : a;
}

// sin(x) for x in [0, pi/3], to the x^11 term (error below 2e-8).
VXAI_COLOR_LANE_INLINE F SinSmall(F x) {
    const F x2 = x * x;
    F p = MulAdd(x2, Splat<F>(-1.0f / 39916800.0f), Splat<F>(1.0f / 362880.0f));
    p = MulAdd(x2, p, Splat<F>(-1.0f / 5040.0f));
    p = MulAdd(x2, p, Splat<F>(1.0f / 120.0f));
    p = MulAdd(x2, p, Splat<F>(-1.0f / 6.0f));
    p = MulAdd(x2, p, Splat<F>(1.0f));
    return x * p;
}

// Rec.709 primaries, D65 white, linear light to CIE XYZ (ITU-R BT.709).
inline constexpr float kToXYZ[3][3] = {
    {0.4123908f, 0.3575843f, 0.1804808f}, {0.2126390f, 0.7151687f, 0.0721923f}, {0.0193308f, 0.1191948f, 0.9505322f}};

// CIE L*a*b* (D65) of Rec.709 linear light held to 0..1 (NaN to 0).
VXAI_COLOR_LANE_INLINE void Lab(F r, F g, F b, F& L, F& A, F& B) {
    r = color::Clamp01(r);
    g = color::Clamp01(g);
    b = color::Clamp01(b);
    const auto f = [](F t) VXAI_LANE_FN {
        constexpr float kEpsilon = 216.0f / 24389.0f;  // (6/29)^3
        const F cube = color::PowPositive<color::Exp2Domain::eNormal>(t, 1.0f / 3.0f);
        return t > kEpsilon ? cube : MulAdd(t, Splat<F>(841.0f / 108.0f), Splat<F>(4.0f / 29.0f));
    };
    const F fx = f((kToXYZ[0][0] * r + kToXYZ[0][1] * g + kToXYZ[0][2] * b) * (1.0f / 0.95047f));
    const F fy = f(kToXYZ[1][0] * r + kToXYZ[1][1] * g + kToXYZ[1][2] * b);
    const F fz = f((kToXYZ[2][0] * r + kToXYZ[2][1] * g + kToXYZ[2][2] * b) * (1.0f / 1.08883f));
    L = 116.0f * fy - 16.0f;
    A = 500.0f * (fx - fy);
    B = 200.0f * (fy - fz);
}

// CIEDE2000 of two colours of L*a*b*, as vxai::CIEDE2000. Two steps take
// another road to the same values, without angles: the hue difference term
// from the cross and dot products of the two (a', b) vectors, and the mean
// hue as the direction of the sum of their unit vectors, which halves the
// shorter arc between the two hues and is the other hue where one chroma is
// 0. Only the rotation term needs the mean hue as an angle.
VXAI_COLOR_LANE_INLINE F DeltaE2000(F L1, F a1, F b1, F L2, F a2, F b2) {
    constexpr float k25Pow7 = 6103515625.0f;
    constexpr float kDegree = 3.14159265358979f / 180.0f;
    const auto pow7 = [](F x) VXAI_LANE_FN {
        const F x2 = x * x;
        const F x3 = x2 * x;
        return x3 * x3 * x;
    };
    const F C1 = Sqrt(a1 * a1 + b1 * b1);
    const F C2 = Sqrt(a2 * a2 + b2 * b2);
    const F Cm7 = pow7((C1 + C2) * 0.5f);
    const F G = 0.5f * (1.0f - Sqrt(Cm7 / (Cm7 + k25Pow7)));
    const F a1p = (1.0f + G) * a1;
    const F a2p = (1.0f + G) * a2;
    const F C1p = Sqrt(a1p * a1p + b1 * b1);
    const F C2p = Sqrt(a2p * a2p + b2 * b2);

    const F dLp = L2 - L1;
    const F dCp = C2p - C1p;
    // 2 sqrt(P) sin(dh'/2), P = C1' C2', from the cross and dot products
    // (P sin dh' and P cos dh'): sqrt(2) cross / sqrt(P + dot) where the hues
    // lie within a quarter turn, which keeps its precision for nearly equal
    // colours, and sqrt(2 (P - dot)) with the cross product's sign where
    // they lie farther apart.
    const F cross = a1p * b2 - b1 * a2p;
    const F dot = a1p * a2p + b1 * b2;
    const F P = C1p * C2p;
    const F near = P + dot;
    const F nearForm = 1.41421356f * cross / Sqrt(near > 0.0f ? near : Splat<F>(1.0f));
    const F farAbs = Sqrt(color::MaxOrSecond(2.0f * (P - dot), Splat<F>(0.0f)));
    const F farForm = cross < 0.0f ? -farAbs : farAbs;
    const F dHp = dot >= 0.0f ? (near > 0.0f ? nearForm : Splat<F>(0.0f)) : farForm;

    // The mean hue's direction: a zero chroma adds no unit vector.
    const F u1 = C1p > 0.0f ? 1.0f / (C1p > 0.0f ? C1p : Splat<F>(1.0f)) : Splat<F>(0.0f);
    const F u2 = C2p > 0.0f ? 1.0f / (C2p > 0.0f ? C2p : Splat<F>(1.0f)) : Splat<F>(0.0f);
    const F mx = a1p * u1 + a2p * u2;
    const F my = b1 * u1 + b2 * u2;
    const F m = Sqrt(mx * mx + my * my);
    // Hues exactly opposite: the formula's mean is the smaller hue plus a
    // quarter turn (the one whose b is above 0, or 0 with a above 0).
    const auto opposite = (m == 0.0f) & (C1p > 0.0f) & (C2p > 0.0f);
    const auto firstSmaller = (b1 > 0.0f) | ((b1 == 0.0f) & (a1p > 0.0f));
    const F ox = -(firstSmaller ? b1 * u1 : b2 * u2);
    const F oy = firstSmaller ? a1p * u1 : a2p * u2;
    const auto none = (m == 0.0f) & ~opposite;
    const F inv = 1.0f / (m == 0.0f ? Splat<F>(1.0f) : m);
    const F c1 = opposite ? ox : (none ? Splat<F>(1.0f) : mx * inv);
    const F s1 = opposite ? oy : (none ? Splat<F>(0.0f) : my * inv);
    const F c2 = 2.0f * c1 * c1 - 1.0f, s2 = 2.0f * s1 * c1;
    const F c3 = c2 * c1 - s2 * s1, s3 = s2 * c1 + c2 * s1;
    const F c4 = c2 * c2 - s2 * s2, s4 = 2.0f * s2 * c2;
    // cos and sin of 30, 6 and 63 degrees.
    const float kCos30 = 0.866025404f, kSin30 = 0.5f;
    const float kCos6 = 0.994521895f, kSin6 = 0.104528463f;
    const float kCos63 = 0.453990500f, kSin63 = 0.891006524f;
    const F T = 1.0f - 0.17f * (c1 * kCos30 + s1 * kSin30) + 0.24f * c2 + 0.32f * (c3 * kCos6 - s3 * kSin6) -
                0.20f * (c4 * kCos63 + s4 * kSin63);
    F hMean = Atan2(s1, c1);
    hMean = hMean < 0.0f ? hMean + 2.0f * 3.14159265358979f : hMean;
    const F z = (hMean - 275.0f * kDegree) * (1.0f / (25.0f * kDegree));
    // 30 degrees times e^(-z^2), as 2^(-z^2 log2 e).
    const F dTheta = (30.0f * kDegree) * color::FastExp2(-1.44269504f * z * z);
    const F CpMean = (C1p + C2p) * 0.5f;
    const F CpMean7 = pow7(CpMean);
    const F RC = 2.0f * Sqrt(CpMean7 / (CpMean7 + k25Pow7));
    const F LMean50 = (L1 + L2) * 0.5f - 50.0f;
    const F LMean50sq = LMean50 * LMean50;
    const F SL = 1.0f + 0.015f * LMean50sq / Sqrt(20.0f + LMean50sq);
    const F SC = 1.0f + 0.045f * CpMean;
    const F SH = 1.0f + 0.015f * CpMean * T;
    const F RT = -SinSmall(2.0f * dTheta) * RC;
    const F tL = dLp / SL;
    const F tC = dCp / SC;
    const F tH = dHp / SH;
    return Sqrt(color::MaxOrSecond(tL * tL + tC * tC + tH * tH + RT * tC * tH, Splat<F>(0.0f)));
}

}  // namespace vxai::matching::lanes

namespace vxai::matching {

// The lists as the evaluations read them: planes of floats, each padded
// to whole lanes with pixels that count nothing (no difference, no weight).
// The first `differenced` pixels (padded) are those the difference is the
// mean over.
struct LanePlanes {
    std::vector<float> r, g, b;         // the source colours
    std::vector<float> L, A, B;         // the target's L*a*b*, of the differenced pixels
    std::vector<float> counted;         // 1 for a differenced pixel, 0 for padding
    std::vector<float> grey;            // a balance's: how grey the target is, as a share of all greys
    std::vector<float> targetNear;      // NearlyClipped of the target colour
    std::vector<float> weight;          // share of the lists in the clipping counted
    std::size_t differenced = 0;        // pixels, a whole number of lanes
    float toLight[3][3]{};              // decoded values to linear light (the LogC3 road)
    // Linear light shown clipped (at or beyond), and where the count's ramp
    // starts, of clipRamp code steps.
    float clipLow = 0.0f, clipHigh = 1.0f, rampLow = 0.0f, rampHigh = 1.0f, clipRamp = 1.0f;
    // The black level: the shares of the picture whose luma (of the 8-bit
    // codes) lies below each of kBlackLevels codes, each pixel counting over
    // a ramp of its own width centred there; pixels with some channel's
    // light below blackLight are looked at (none at all when it is 0).
    float blackBelow[9]{};
    float blackRamp[9]{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float blackLight = 0.0f;
};

namespace lanes {

inline constexpr std::size_t kLanes = std::size_t(color::kLaneCount<F>);

// The grade of one evaluation, in the precision the render grades in.
struct LaneGrade {
    float slope[3], offset[3], power[3];
    float saturation;
};

// The sums SumLanes adds to: CIEDE2000 over the differenced pixels, the
// weighted shares clipped and counted nearly clipped beyond the target, the
// weighted shares below each black-level code, and the graded L*a*b* of the
// differenced pixels weighted by how grey their target is (from kGreySums).
inline constexpr std::size_t kBlackLevels = 9;
inline constexpr std::size_t kGreySums = 3 + kBlackLevels;
inline constexpr std::size_t kSums = kGreySums + 3;

// The sums of one run of whole lanes (blocks begin..end) as partsOver gives
// them (kSums of them).
template <bool kClamp, bool kLogC>
VXAI_COLOR_BATCH void SumLanes(const LanePlanes& p, const LaneGrade& g, std::size_t begin, std::size_t end,
                               double* out) {
    const float clipLow = p.clipLow, clipHigh = p.clipHigh;
    const float rampLow = p.rampLow, rampHigh = p.rampHigh, ramp = p.clipRamp;
    const auto load = [](const std::vector<float>& v, std::size_t i) VXAI_LANE_FN {
        F x;
        std::memcpy(&x, v.data() + i, sizeof x);
        return x;
    };
    // The light the display shows for a graded value of the grade's space.
    const auto decode = [](F v) VXAI_LANE_FN {
        if constexpr (kLogC) {
            // ARRI LogC3 (EI 800): 10^((v - d) / c) as 2^((v - d) log2(10) / c).
            const F high = (color::FastExp2((v - 0.385537f) * (3.32192809f / 0.24719f)) - 0.052272f) *
                           (1.0f / 5.555556f);
            return v > 0.149658f ? high : (v - 0.092809f) * (1.0f / 5.367655f);
        } else {
            return color::PowPositive(v, 2.4f);  // BT.1886, 0 below 0
        }
    };
    const auto nearly = [&](F l) VXAI_LANE_FN {
        const F code = 255.0f * color::PowPositive<color::Exp2Domain::eNormal>(color::Clamp01(l), 1.0f / 2.4f);
        const F off = color::MinOrSecond(code, 255.0f - code);
        const F part = color::Clamp01((0.5f + ramp - off) * (1.0f / ramp));
        return (l > rampLow && l < rampHigh) ? color::Splat<F>(0.0f) : part;
    };
    F difference = color::Splat<F>(0.0f), clipped = difference, near = difference;
    F below[kBlackLevels];
    for (F& b : below) b = difference;
    F greyL = difference, greyA = difference, greyB = difference;
    const float blackLight = p.blackLight;
    for (std::size_t k = begin; k < end; ++k) {
        const std::size_t i = k * kLanes;
        F r = load(p.r, i), gr = load(p.g, i), b = load(p.b, i);
        r = color::AscCdlChannel<kClamp>(r, g.slope[0], g.offset[0], g.power[0]);
        gr = color::AscCdlChannel<kClamp>(gr, g.slope[1], g.offset[1], g.power[1]);
        b = color::AscCdlChannel<kClamp>(b, g.slope[2], g.offset[2], g.power[2]);
        color::AscCdlSaturation<kClamp>(r, gr, b, g.saturation);
        F lr = decode(r), lg = decode(gr), lb = decode(b);
        if constexpr (kLogC) {
            const auto& m = p.toLight;
            const F dr = lr, dg = lg, db = lb;
            lr = m[0][0] * dr + m[0][1] * dg + m[0][2] * db;
            lg = m[1][0] * dr + m[1][1] * dg + m[1][2] * db;
            lb = m[2][0] * dr + m[2][1] * dg + m[2][2] * db;
        }
        const F w = load(p.weight, i);
        // Shown black where every channel is, white where every channel is
        // (a saturated colour with one channel at an end is neither): by the
        // channel farthest from black, and the one farthest from white.
        const F hi = color::MaxOrSecond(color::MaxOrSecond(lr, lg), lb);
        const F lo = color::MinOrSecond(color::MinOrSecond(lr, lg), lb);
        const auto atEnd = (hi <= clipLow) | (lo >= clipHigh);
        clipped += atEnd ? w : color::Splat<F>(0.0f);
        const auto nearBlack = hi <= rampLow;
        const auto nearWhite = lo >= rampHigh;
        if (color::AnyLane(nearBlack | nearWhite)) {
            const F zero = color::Splat<F>(0.0f);
            const F most = color::MaxOrSecond(nearBlack ? nearly(hi) : zero, nearWhite ? nearly(lo) : zero);
            near += w * color::MaxOrSecond(most - load(p.targetNear, i), zero);
        }
        const auto darkish = lo < blackLight;
        if (color::AnyLane(darkish)) {
            const auto code = [](F l) VXAI_LANE_FN {
                return 255.0f * color::PowPositive<color::Exp2Domain::eNormal>(color::Clamp01(l), 1.0f / 2.4f);
            };
            const F luma = 0.2126f * code(lr) + 0.7152f * code(lg) + 0.0722f * code(lb);
            const F zero = color::Splat<F>(0.0f);
            for (std::size_t j = 0; j < kBlackLevels; ++j) {
                const F part = color::Clamp01(0.5f + (p.blackBelow[j] - luma) * (1.0f / p.blackRamp[j]));
                below[j] += darkish ? w * part : zero;
            }
        }
        if (i < p.differenced) {
            F L, A, B;
            Lab(lr, lg, lb, L, A, B);
            difference += load(p.counted, i) *
                          DeltaE2000(L, A, B, load(p.L, i), load(p.A, i), load(p.B, i));
            const F grey = load(p.grey, i);
            greyL += grey * L;
            greyA += grey * A;
            greyB += grey * B;
        }
    }
    const auto sum = [&](std::size_t k) VXAI_LANE_FN {
        return k == 0   ? difference
               : k == 1 ? clipped
               : k == 2 ? near
               : k < kGreySums ? below[k - 3]
               : k == kGreySums ? greyL
               : k == kGreySums + 1 ? greyA
                                    : greyB;
    };
    for (std::size_t k = 0; k < kSums; ++k) {
        float lane[kLanes];
        const F v = sum(k);
        std::memcpy(lane, &v, sizeof lane);
        for (std::size_t j = 0; j < kLanes; ++j) out[k] += double(lane[j]);
    }
}

// SumLanes for the grade's clamp and road.
VXAI_COLOR_BATCH void SumOverLanesOf(const LanePlanes& p, const LaneGrade& g, bool clamp, bool logC,
                                     std::size_t begin, std::size_t end, double* out) {
    if (clamp) {
        if (logC) SumLanes<true, true>(p, g, begin, end, out);
        else SumLanes<true, false>(p, g, begin, end, out);
    } else {
        if (logC) SumLanes<false, true>(p, g, begin, end, out);
        else SumLanes<false, false>(p, g, begin, end, out);
    }
}

// SumOverLanesOf compiled for the baseline instruction set and for AVX2 with
// FMA (a file each, built with its own -march).
void SumOverLanesBaseline(const LanePlanes& p, const LaneGrade& g, bool clamp, bool logC, std::size_t begin,
                          std::size_t end, double* out);
void SumOverLanesAvx2(const LanePlanes& p, const LaneGrade& g, bool clamp, bool logC, std::size_t begin,
                      std::size_t end, double* out);

}  // namespace lanes

}  // namespace vxai::matching

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
