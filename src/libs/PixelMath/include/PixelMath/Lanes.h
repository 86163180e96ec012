#pragma once
// The per-pixel colour maths of the grade, written once, below every library
// that grades a pixel.
//
// The compute kernels (GPU), the LUT bakes and lookups (Shared), the grade fits
// (Core) and the plug-ins' CPU paths all call these functions, so that a pixel
// is graded the same way everywhere. One header per operation (cdl/, lut/,
// look/), Grade.h for the whole grade; this header holds the lane types and
// the elementary functions they share. They are plain inline functions,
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
#include <type_traits>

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
// for one pixel, or a lane vector (GCC vector extension) inside the batch
// loops. It is the same text either way, so batches and single pixels agree.
// Lanes (8 floats) is the batch width of AVX2 and of the baseline build;
// Lanes16 (16 floats) that of AVX-512, one register there (on AVX2 GCC splits
// it badly: it is for the AVX-512 code only, and for tests of it).
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
typedef float Lanes __attribute__((vector_size(32)));
typedef int32_t LaneInts __attribute__((vector_size(32)));
typedef uint32_t LaneBits __attribute__((vector_size(32)));
typedef float Lanes16 __attribute__((vector_size(64)));
typedef int32_t LaneInts16 __attribute__((vector_size(64)));
typedef uint32_t LaneBits16 __attribute__((vector_size(64)));
#define VXAI_COLOR_LANES 1
#endif

template <class F>
struct LaneTypes {
    using Int = int32_t;
    using Bits = uint32_t;
    static constexpr bool kVector = false;
};
#ifdef VXAI_COLOR_LANES
template <>
struct LaneTypes<Lanes> {
    using Int = LaneInts;
    using Bits = LaneBits;
    static constexpr bool kVector = true;
};
template <>
struct LaneTypes<Lanes16> {
    using Int = LaneInts16;
    using Bits = LaneBits16;
    static constexpr bool kVector = true;
};
template <class V>
    requires LaneTypes<V>::kVector
VXAI_COLOR_LANE_INLINE typename LaneTypes<V>::Bits FloatBits(V v) {
    return (typename LaneTypes<V>::Bits)v;
}
template <class U>
    requires(std::is_same_v<U, LaneBits> || std::is_same_v<U, LaneBits16>)
VXAI_COLOR_LANE_INLINE auto BitsFloat(U u) {
    using V = std::conditional_t<std::is_same_v<U, LaneBits>, Lanes, Lanes16>;
    return (V)u;
}
template <class I>
    requires(std::is_same_v<I, LaneInts> || std::is_same_v<I, LaneInts16>)
VXAI_COLOR_LANE_INLINE auto ToFloat(I i) {
    using V = std::conditional_t<std::is_same_v<I, LaneInts>, Lanes, Lanes16>;
    return __builtin_convertvector(i, V);
}
template <class V>
    requires LaneTypes<V>::kVector
VXAI_COLOR_LANE_INLINE typename LaneTypes<V>::Int TruncToInt(V f) {
    return __builtin_convertvector(f, typename LaneTypes<V>::Int);
}
#endif

// The floats a batch lane type holds.
template <class V>
inline constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(float));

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

// The constant c as an F: every lane of Lanes, or F(c) for a scalar type
// (float, double, an automatic-differentiation number).
template <class F>
VXAI_COLOR_LANE_INLINE F Splat(float c) {
    if constexpr (LaneTypes<F>::kVector) return F{} + c;
    else return F(c);
}

template <class F>
VXAI_COLOR_LANE_INLINE F Clamp01(F v) {
    const F zero = Splat<F>(0.0f);
    const F one = Splat<F>(1.0f);
    // Two selects of the form the processor's max and min instructions
    // compute exactly (NaN gives the second operand): NaN and v <= 0 give 0.
    const F low = v > zero ? v : zero;
    return low < one ? low : one;
}

template <class F>
VXAI_COLOR_LANE_INLINE F Luma709(F r, F g, F b) {
    return Splat<F>(kLumaR) * r + Splat<F>(kLumaG) * g + Splat<F>(kLumaB) * b;
}

// a at t = 0, b at t = 1.
template <class F>
VXAI_COLOR_LANE_INLINE F Mix(F a, F b, float t) {
    return a * (1.0f - t) + b * t;
}

// log2 of a positive finite float, to about 2e-7 absolute (and relative near
// 1). Denormals are handled (scaled into the normal range first). x = 2^k m
// with m in [sqrt(1/2), sqrt(2)), found with integer operations only (no
// compare and select); log2(m) = t P(t), t = m - 1, with P the degree-8
// polynomial that interpolates log2(1 + t) / t at the Chebyshev nodes of that
// range (error below 3e-8 before rounding). No division: it, and a select to
// fold the mantissa, lengthened the chain of dependent operations that sets
// the time per pixel.
template <class F>
VXAI_COLOR_LANE_INLINE F FastLog2(F x) {
    using Int = typename LaneTypes<F>::Int;
    using Bits = typename LaneTypes<F>::Bits;
    const auto tiny = x < 1.17549435e-38f;
    x = tiny ? x * 18446744073709551616.0f : x;  // 2^64
    const Int bits = (Int)FloatBits(x);
    const Int k = (bits - 0x3f3504f3) >> 23;  // 0x3f3504f3: sqrt(1/2); the shift floors
    const F t = BitsFloat((Bits)(bits - (k << 23))) - 1.0f;
    // Estrin's scheme: the terms of Horner's rule in a shallower tree.
    const F t2 = t * t;
    const F t4 = t2 * t2;
    const F t8 = t4 * t4;
    const F p01 = 1.442695022f + t * -0.7213474512f;
    const F p23 = 0.4809107482f + t * -0.3606932759f;
    const F p45 = 0.2879032493f + t * -0.2391698807f;
    const F p67 = 0.2160782218f + t * -0.2058618814f;
    const F p = ((p01 + t2 * p23) + t4 * (p45 + t2 * p67)) + t8 * 0.1231096834f;
    return (ToFloat(k) - (tiny ? 64.0f : 0.0f)) + t * p;
}

// 2^y to about 2e-7 relative for y in [-126, 128); below gives 0, above +inf.
template <class F>
VXAI_COLOR_LANE_INLINE F FastExp2(F y) {
    using Int = typename LaneTypes<F>::Int;
    using Bits = typename LaneTypes<F>::Bits;
    const F yc = y < -126.0f ? -126.0f : (y > 128.0f ? 128.0f : y);
    // floor(yc + 0.5) by truncation of a positive value: -126 to 128.
    const Int i = TruncToInt(yc + 127.5f) - 127;
    const F f = yc - ToFloat(i);  // [-0.5, 0.5]
    // e^(f ln2) to the f^7 term, by Estrin's scheme (see FastLog2).
    const F f2 = f * f;
    const F f4 = f2 * f2;
    const F p01 = 1.0f + f * 0.69314718f;
    const F p23 = 0.24022651f + f * 0.05550411f;
    const F p45 = 0.00961813f + f * 0.00133336f;
    const F p67 = 0.00015404f + f * 1.5253e-05f;
    const F p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67);
    // p x 2^i by adding i to p's exponent (2^128, for y in [127.5, 128), is
    // no float to multiply by). p lies in [0.7, 1.42], and in [1, 1.42] when
    // i = -126, so the sum is the normal float p x 2^i for every y in
    // [-126, 128); the others take the results below (NaN stays NaN).
    const F r = BitsFloat((Bits)((Int)FloatBits(p) + (i << 23)));
    return y < -126.0f ? 0.0f : (y >= 128.0f ? INFINITY : (y == y ? r : y));
}

// x^e for x > 0; 0 for x <= 0 and NaN (0 stays 0). Relative error below
// 2e-6 + 3e-7 e + 5e-8 |e log2 x| for results in the normal float range: the
// log2 error grows with the exponent, and the rounding of the product
// e log2 x with its size (tiny or huge results).
template <class F>
VXAI_COLOR_LANE_INLINE F PowPositive(F x, float e) {
    const F r = FastExp2(e * FastLog2(x > 0.0f ? x : 1.0f));
    return x > 0.0f ? r : 0.0f;
}

// ------------------------------------------------------------ batches ----
// The same grades over planes of n pixels (red, green and blue planes): each
// stage runs as one loop over the batch, so that the arithmetic vectorises.
// They give the same results as the per-pixel forms above (the per-pixel forms
// are the reference; tests compare the two).

// Runs fn over the n values of a plane, V (a lane type) at a time where lanes
// exist, the rest one by one; fn is a generic lambda (float or V).
template <class V = Lanes, class Fn>
VXAI_COLOR_BATCH void ForEach1(float* x, int n, Fn fn) {
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        v = fn(v);
        std::memcpy(x + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i) x[i] = fn(x[i]);
}

// The same over three planes; fn(r, g, b) updates its arguments.
template <class V = Lanes, class Fn>
VXAI_COLOR_BATCH void ForEach3(float* r, float* g, float* b, int n, Fn fn) {
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V vr, vg, vb;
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

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
