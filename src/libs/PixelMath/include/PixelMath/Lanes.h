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

// The fused multiply-add of MulAdd below and the gathers of the 1D lookups,
// where the build's instruction set has them, and SSE2 (every x86-64) for
// MulAddByDouble where it has no FMA.
#if defined(__FMA__) || defined(__AVX2__) || defined(__AVX512F__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Whether any lane of a comparison holds.
template <class I>
    requires(std::is_same_v<I, LaneInts> || std::is_same_v<I, LaneInts16>)
VXAI_COLOR_LANE_INLINE bool AnyLane(I m) {
    std::int32_t v[sizeof(I) / sizeof(std::int32_t)];
    std::memcpy(v, &m, sizeof v);
    std::int32_t any = 0;
    for (const std::int32_t e : v) any |= e;
    return any != 0;
}
#endif

// The floats a batch lane type holds.
template <class V>
inline constexpr int kLaneCount = static_cast<int>(sizeof(V) / sizeof(float));

#ifdef VXAI_COLOR_LANES
// Four floats: one pixel's RGBA, as the 3D lookups weigh it.
typedef float Quad __attribute__((vector_size(16)));
#endif

// a x b + c rounded once, without an FMA instruction. The product of two
// floats is exact in double; their sum with c is made round-to-odd (a sum
// that was rounded, and whose last bit is even, moves one unit towards the
// exact value), and a double rounded to odd rounds to the same float as the
// exact value does (double has more than twice float's precision plus two
// bits). Infinities and NaN leave the sum as it is. The rounded sum can only
// round to another float than the exact value where it lies on the midpoint
// between two floats (its low 29 bits 0x10000000), or below float's normal
// range; other sums need no correction.
inline float MulAddByDouble(float a, float b, float c) {
    const double p = static_cast<double>(a) * static_cast<double>(b);
    const double dc = c;
    const double s = p + dc;
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const double magnitude = std::fabs(s);
    if ((bits & 0x1fffffff) != 0x10000000 && (magnitude >= 0x1p-126 || magnitude == 0.0))
        return static_cast<float>(s);
    const double v = s - p;
    const double e = (p - (s - v)) + (dc - v);  // the sum's rounding error
    if (e != 0.0 && e == e && (bits & 1) == 0) bits += (e > 0.0) == (s > 0.0) ? 1 : ~uint64_t{0};
    double odd;
    std::memcpy(&odd, &bits, sizeof odd);
    return static_cast<float>(odd);
}

#if defined(VXAI_COLOR_LANES) && defined(__SSE2__)
// The same for four lanes, two at a time in SSE2 registers of doubles; pairs
// that need no correction skip it. Written with intrinsics: GCC 12 at -O3
// vectorised the same steps written over lanes into code that rounded wrongly.
VXAI_COLOR_LANE_INLINE __m128 MulAddByDouble4(__m128 a, __m128 b, __m128 c) {
    const auto pair = [](__m128d p, __m128d dc) VXAI_LANE_FN {
        const __m128d s = _mm_add_pd(p, dc);
        const __m128i bits = _mm_castpd_si128(s);
        // Low 32 bits of each lane against 0x10000000 (the high halves compare 0 with 0).
        const __m128i low = _mm_and_si128(bits, _mm_set1_epi64x(0x1fffffff));
        const int midpoint = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(low, _mm_set1_epi64x(0x10000000)))) & 5;
        const __m128d magnitude = _mm_and_pd(s, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff)));
        const int tiny = _mm_movemask_pd(
            _mm_and_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(0x1p-126)), _mm_cmpneq_pd(magnitude, _mm_setzero_pd())));
        if ((midpoint | tiny) == 0) return s;
        const __m128d v = _mm_sub_pd(s, p);
        const __m128d e = _mm_add_pd(_mm_sub_pd(p, _mm_sub_pd(s, v)), _mm_sub_pd(dc, v));
        const __m128i one = _mm_set1_epi64x(1);
        const __m128i inexact = _mm_castpd_si128(_mm_and_pd(_mm_cmpneq_pd(e, _mm_setzero_pd()), _mm_cmpord_pd(e, e)));
        const __m128i even = _mm_sub_epi64(_mm_and_si128(bits, one), one);  // all ones when the last bit is 0
        // +1, or -1 where e and s differ in sign.
        const __m128i sign = _mm_srli_epi64(_mm_xor_si128(_mm_castpd_si128(e), bits), 63);
        const __m128i towards = _mm_or_si128(one, _mm_sub_epi64(_mm_setzero_si128(), sign));
        return _mm_castsi128_pd(_mm_add_epi64(bits, _mm_and_si128(_mm_and_si128(inexact, even), towards)));
    };
    const __m128d lo = pair(_mm_mul_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), _mm_cvtps_pd(c));
    const __m128d hi = pair(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b))),
                            _mm_cvtps_pd(_mm_movehl_ps(c, c)));
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}
#endif

#ifdef VXAI_COLOR_LANES
// The lane types four lanes at a time where SSE2 exists, lane by lane
// otherwise.
template <class F>
VXAI_COLOR_LANE_INLINE F MulAddByDouble(F a, F b, F c) {
    F r;
#if defined(__SSE2__)
    for (int i = 0; i < kLaneCount<F>; i += 4) {
        __m128 qa, qb, qc;
        std::memcpy(&qa, reinterpret_cast<const float*>(&a) + i, sizeof qa);
        std::memcpy(&qb, reinterpret_cast<const float*>(&b) + i, sizeof qb);
        std::memcpy(&qc, reinterpret_cast<const float*>(&c) + i, sizeof qc);
        const __m128 q = MulAddByDouble4(qa, qb, qc);
        std::memcpy(reinterpret_cast<float*>(&r) + i, &q, sizeof q);
    }
#else
    for (int i = 0; i < kLaneCount<F>; ++i) r[i] = MulAddByDouble(a[i], b[i], c[i]);
#endif
    return r;
}
#endif

// a x b + c rounded once (fused multiply-add), for float and for every lane
// type: one instruction where the build has FMA (the AVX2 and AVX-512 copies
// of the kernels), MulAddByDouble elsewhere, so that every copy and the
// per-pixel functions give the same bits on any processor. The polynomials
// and the lookups' weighing use it: one operation instead of two, and one
// rounding. Other types (double, automatic-differentiation numbers) take
// a x b + c.
template <class F>
VXAI_COLOR_LANE_INLINE F MulAdd(F a, F b, F c) {
    if constexpr (std::is_same_v<F, float>) {
#if defined(__FMA__)
        return __builtin_fmaf(a, b, c);
#else
        return MulAddByDouble(a, b, c);
#endif
    }
#ifdef VXAI_COLOR_LANES
    else if constexpr (std::is_same_v<F, Lanes16> || std::is_same_v<F, Lanes> || std::is_same_v<F, Quad>) {
#if defined(__AVX512F__)
        if constexpr (sizeof(F) == 64) return (F)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
#endif
#if defined(__FMA__)
        if constexpr (sizeof(F) == 32) return (F)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
        if constexpr (sizeof(F) == 16) return (F)_mm_fmadd_ps((__m128)a, (__m128)b, (__m128)c);
#endif
        return MulAddByDouble(a, b, c);
    }
#endif
    else {
        return a * b + c;
    }
}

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

// a > b ? a : b and a < b ? a : b, a NaN in either giving b: the selects
// that the processor's max and min instructions compute. Over lanes they are
// those instructions, one each; GCC would write a compare and a blend. (The
// AVX-512 ones zero-masked with every lane set: the plain intrinsics leave
// their merge source undefined, which GCC 12 warns of.)
template <class F>
VXAI_COLOR_LANE_INLINE F MaxOrSecond(F a, F b) {
#if defined(VXAI_COLOR_LANES) && defined(__AVX512F__)
    if constexpr (std::is_same_v<F, Lanes16>) return (F)_mm512_maskz_max_ps(0xffff, (__m512)a, (__m512)b);
#endif
#if defined(VXAI_COLOR_LANES) && defined(__AVX2__)
    if constexpr (std::is_same_v<F, Lanes>) return (F)_mm256_max_ps((__m256)a, (__m256)b);
#endif
    return a > b ? a : b;
}

template <class F>
VXAI_COLOR_LANE_INLINE F MinOrSecond(F a, F b) {
#if defined(VXAI_COLOR_LANES) && defined(__AVX512F__)
    if constexpr (std::is_same_v<F, Lanes16>) return (F)_mm512_maskz_min_ps(0xffff, (__m512)a, (__m512)b);
#endif
#if defined(VXAI_COLOR_LANES) && defined(__AVX2__)
    if constexpr (std::is_same_v<F, Lanes>) return (F)_mm256_min_ps((__m256)a, (__m256)b);
#endif
    return a < b ? a : b;
}

// NaN and v <= 0 give 0.
template <class F>
VXAI_COLOR_LANE_INLINE F Clamp01(F v) {
    return MinOrSecond(MaxOrSecond(v, Splat<F>(0.0f)), Splat<F>(1.0f));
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
    const F p01 = MulAdd(t, Splat<F>(-0.7213474512f), Splat<F>(1.442695022f));
    const F p23 = MulAdd(t, Splat<F>(-0.3606932759f), Splat<F>(0.4809107482f));
    const F p45 = MulAdd(t, Splat<F>(-0.2391698807f), Splat<F>(0.2879032493f));
    const F p67 = MulAdd(t, Splat<F>(-0.2058618814f), Splat<F>(0.2160782218f));
    const F p = MulAdd(t8, Splat<F>(0.1231096834f), MulAdd(t4, MulAdd(t2, p67, p45), MulAdd(t2, p23, p01)));
    return MulAdd(t, p, ToFloat(k) - (tiny ? 64.0f : 0.0f));
}

// What the caller of FastExp2 knows of its argument y, so that the clamps and
// selects for the values it rules out are left out (the results are the same):
// - eAny: any float, NaN and infinities included;
// - eFiniteBelow128: finite and below 128;
// - eNormal: in -126..126, where every result is a normal float.
enum class Exp2Domain { eAny, eFiniteBelow128, eNormal };

// 2^y to about 2e-7 relative for y in [-126, 128); below gives 0, above +inf.
template <Exp2Domain kDomain = Exp2Domain::eAny, class F>
VXAI_COLOR_LANE_INLINE F FastExp2(F y) {
    using Int = typename LaneTypes<F>::Int;
    using Bits = typename LaneTypes<F>::Bits;
    // y clamped to -126..128 (NaN to 128: its result is replaced below).
    F yc = y;
    if constexpr (kDomain == Exp2Domain::eAny) yc = MinOrSecond(yc, Splat<F>(128.0f));
    if constexpr (kDomain != Exp2Domain::eNormal) yc = MaxOrSecond(yc, Splat<F>(-126.0f));
    // floor(yc + 0.5) by truncation of a positive value: -126 to 128.
    const Int i = TruncToInt(yc + 127.5f) - 127;
    const F f = yc - ToFloat(i);  // [-0.5, 0.5]
    // e^(f ln2) to the f^7 term, by Estrin's scheme (see FastLog2).
    const F f2 = f * f;
    const F f4 = f2 * f2;
    const F p01 = MulAdd(f, Splat<F>(0.69314718f), Splat<F>(1.0f));
    const F p23 = MulAdd(f, Splat<F>(0.05550411f), Splat<F>(0.24022651f));
    const F p45 = MulAdd(f, Splat<F>(0.00133336f), Splat<F>(0.00961813f));
    const F p67 = MulAdd(f, Splat<F>(1.5253e-05f), Splat<F>(0.00015404f));
    const F p = MulAdd(f4, MulAdd(f2, p67, p45), MulAdd(f2, p23, p01));
    // p x 2^i by adding i to p's exponent (2^128, for y in [127.5, 128), is
    // no float to multiply by). p lies in [0.7, 1.42], and in [1, 1.42] when
    // i = -126, so the sum is the normal float p x 2^i for every y in
    // [-126, 128); the others take the results below (NaN stays NaN).
    const F r = BitsFloat((Bits)((Int)FloatBits(p) + (i << 23)));
    if constexpr (kDomain == Exp2Domain::eNormal) return r;
    else if constexpr (kDomain == Exp2Domain::eFiniteBelow128) return y < -126.0f ? 0.0f : r;
    else return y < -126.0f ? 0.0f : (y >= 128.0f ? INFINITY : (y == y ? r : y));
}

// An |e| up to which e log2 x lies in -126..126 for every positive float x
// (infinity included): FastLog2 of those lies in [-149, 128], and
// 0.84 x 149 < 126.
inline constexpr float kNormalPowExponent = 0.84f;

// x^e for x > 0; 0 for x <= 0 and NaN (0 stays 0). Relative error below
// 2e-6 + 3e-7 e + 5e-8 |e log2 x| for results in the normal float range: the
// log2 error grows with the exponent, and the rounding of the product
// e log2 x with its size (tiny or huge results).
// kDomain is that of e log2 x (see FastExp2): eFiniteBelow128 holds for
// x <= 1 and a finite e >= 0 (log2 of a float in (0, 1] is at most 0),
// eNormal for |e| <= kNormalPowExponent. The result is then never NaN.
template <Exp2Domain kDomain = Exp2Domain::eAny, class F>
VXAI_COLOR_LANE_INLINE F PowPositive(F x, float e) {
    const F r = FastExp2<kDomain>(e * FastLog2(x > 0.0f ? x : 1.0f));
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
