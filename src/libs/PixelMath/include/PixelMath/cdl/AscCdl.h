#pragma once
// The ASC CDL (slope, offset, power, saturation): one colour of any scalar
// type, and batches of float planes.

#include "PixelMath/Lanes.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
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

// The parameters of any record holding slope, offset and power triples (each
// indexable by channel) and a saturation: the grade values' SOP forms.
template <class Sop>
SopParams MakeSopParams(const Sop& sop) {
    SopParams p;
    for (int c = 0; c < 3; ++c) {
        p.slope[c] = static_cast<float>(sop.slope[c]);
        p.offset[c] = static_cast<float>(sop.offset[c]);
        p.power[c] = static_cast<float>(sop.power[c]);
    }
    p.saturation = static_cast<float>(sop.saturation);
    return p;
}

// The exponent a CDL power acts as. A power that is not a finite positive
// number (a gamma of 0 gives 1/0, and NaN) acts as kZeroAmountExponent, as the
// gamma stage defines; a power of 0 stays 0.
template <class S>
VXAI_COLOR_LANE_INLINE S SafeExponent(S power) {
    const S zero = S(0.0f);
    return (power > zero && power < S(1e30f)) ? power : (power == zero ? zero : S(kZeroAmountExponent));
}

// v^e for the CDL: the fast power of Lanes.h for float parameters (the
// kernels' maths, one pixel or a vector of them), std::pow or the overload
// that argument-dependent lookup finds (ceres::Jet) for every other type.
template <class F, class S>
VXAI_COLOR_LANE_INLINE F CdlPow(F v, S e) {
    if constexpr (std::is_same_v<S, float>) {
        return PowPositive(v, e);
    } else {
        using std::pow;
        return pow(v, e);
    }
}

// One channel of the ASC CDL: x * slope + offset, then the power.
// kClamp (the ASC CDL): clamped to 0..1 before and after the power, NaN to 0,
// so an even power never folds a negative back up into the image; a power of
// 0 gives 1 (0^0 included). Without kClamp nothing is clamped and values at
// or below 0 pass the power unchanged (the form a solver fits in).
// F is the value type (float, Lanes, double, ceres::Jet); S the parameter type,
// float for float and Lanes, F itself otherwise.
template <bool kClamp = true, class F, class S>
VXAI_COLOR_LANE_INLINE F AscCdlChannel(F x, S slope, S offset, S power) {
    const S e = SafeExponent(power);
    const F v = x * slope + offset;
    if constexpr (!kClamp) {
        return v > Splat<F>(0.0f) ? CdlPow(v, e) : v;
    } else {
        const F c = Clamp01(v);
        if constexpr (std::is_same_v<S, float>) {
            // Decided once per image, not per pixel.
            if (e == 1.0f) return c;
            if (e == 0.0f) return Splat<F>(1.0f);
            // c in 0..1 and e finite and positive: the power is never
            // negative nor NaN, and only the clamp to 1 remains.
            return MinOrSecond(PowPositive<Exp2Domain::eFiniteBelow128>(c, e), Splat<F>(1.0f));
        } else {
            return Clamp01(CdlPow(c, e));
        }
    }
}

// Saturation about Rec. 709 luma; clamped to 0..1 with kClamp.
template <bool kClamp = true, class F, class S>
VXAI_COLOR_LANE_INLINE void AscCdlSaturation(F& r, F& g, F& b, S factor) {
    const F y = Luma709(r, g, b);
    r = y + factor * (r - y);
    g = y + factor * (g - y);
    b = y + factor * (b - y);
    if constexpr (kClamp) {
        r = Clamp01(r);
        g = Clamp01(g);
        b = Clamp01(b);
    }
}

template <class F>
VXAI_COLOR_LANE_INLINE void SaturateClamped(F& r, F& g, F& b, float factor) {
    AscCdlSaturation<true>(r, g, b, factor);
}

// The ASC CDL of one colour for any scalar type T: float (the kernels' maths),
// double, or an automatic-differentiation number (ceres::Jet), so that a fit
// differentiates the very function the kernels apply. The parameters are
// arrays of three, as a solver's parameter blocks hold them.
template <bool kClamp = true, class T>
VXAI_COLOR_LANE_INLINE void ApplyAscCdl(const T slope[3], const T offset[3], const T power[3], T saturation, T& r,
                                        T& g, T& b) {
    r = AscCdlChannel<kClamp>(r, slope[0], offset[0], power[0]);
    g = AscCdlChannel<kClamp>(g, slope[1], offset[1], power[1]);
    b = AscCdlChannel<kClamp>(b, slope[2], offset[2], power[2]);
    AscCdlSaturation<kClamp>(r, g, b, saturation);
}

inline void ApplySop(const SopParams& p, float& r, float& g, float& b) {
    ApplyAscCdl<true>(p.slope, p.offset, p.power, p.saturation, r, g, b);
}

template <class V = Lanes>
VXAI_COLOR_BATCH void SaturateBatch(float factor, float* r, float* g, float* b, int n) {
    ForEach3<V>(r, g, b, n, [factor](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN { SaturateClamped(vr, vg, vb, factor); });
}

// ApplySop over planes. The three channels go through one loop: their powers
// are independent chains of dependent operations, which the processor then
// overlaps.
template <class V = Lanes>
VXAI_COLOR_BATCH void SopBatch(const SopParams& p, float* r, float* g, float* b, int n) {
    const float sr = p.slope[0], sg = p.slope[1], sb = p.slope[2];
    const float or_ = p.offset[0], og = p.offset[1], ob = p.offset[2];
    const float pr = p.power[0], pg = p.power[1], pb = p.power[2];
    const float sat = p.saturation;
    ForEach3<V>(r, g, b, n, [=](auto& vr, auto& vg, auto& vb) VXAI_LANE_FN {
        vr = AscCdlChannel(vr, sr, or_, pr);
        vg = AscCdlChannel(vg, sg, og, pg);
        vb = AscCdlChannel(vb, sb, ob, pb);
        SaturateClamped(vr, vg, vb, sat);
    });
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
