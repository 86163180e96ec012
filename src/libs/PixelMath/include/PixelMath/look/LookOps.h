#pragma once
// The per-channel look stages: crunch, temperature, subtractive density,
// push/pull, and the ACES reference gamut compression.

#include "PixelMath/Lanes.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
// The soft-light blend of c with the luma layer p = Y^kCrunchExponent,
// applied with strength k.
template <class F>
VXAI_COLOR_LANE_INLINE F CrunchLayer(F r, F g, F b) {
    static_assert(kCrunchExponent <= kNormalPowExponent);
    return PowPositive<Exp2Domain::eNormal>(Luma709(r, g, b), kCrunchExponent);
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

// kDomain as for PowPositive; in the narrower domains the power is never
// negative nor NaN, and only the clamp to 1 remains.
template <Exp2Domain kDomain = Exp2Domain::eAny, class F>
VXAI_COLOR_LANE_INLINE F PowClamped(F x, float e) {
    if constexpr (kDomain == Exp2Domain::eAny) return Clamp01(PowPositive(x, e));
    else return MinOrSecond(PowPositive<kDomain>(x, e), Splat<F>(1.0f));
}

// Whether every power x^e lies in FastExp2's eNormal domain.
inline bool IsNormalPowExponent(float e) { return e >= -kNormalPowExponent && e <= kNormalPowExponent; }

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

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
