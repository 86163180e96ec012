#pragma once
// Linear lookup into a 1D LUT (one column per channel): one value, and batches.

#include "PixelMath/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
// A 1D LUT: n float entries of `stride` floats, RGBA (4) or RGB (3), one
// column per channel.
struct Lut1DView {
    const float* data = nullptr;
    int n = 0;
    int stride = 4;
    // Optional, the same entries in pairs (Lut1DPairs): channel c's entry k
    // and the one after it (entry k again for the last) at pairs[2 (c n + k)]
    // and the float after. The AVX2 batch lookups then read both entries of a
    // value with one 8-byte read instead of two 4-byte ones.
    const float* pairs = nullptr;
};

// The pairs of Lut1DView::pairs for red, green and blue of lut.
inline std::vector<float> Lut1DPairs(const Lut1DView& lut) {
    std::vector<float> pairs(6 * static_cast<size_t>(std::max(lut.n, 0)));
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < lut.n; ++k) {
            const size_t at = 2 * (static_cast<size_t>(c) * static_cast<size_t>(lut.n) + static_cast<size_t>(k));
            pairs[at] = lut.data[k * lut.stride + c];
            pairs[at + 1] = lut.data[std::min(k + 1, lut.n - 1) * lut.stride + c];
        }
    }
    return pairs;
}

// Linear interpolation of one channel's column at x (clamped to 0..1).
inline float Lut1DLinear(const Lut1DView& lut, int channel, float x) {
    const float t = Clamp01(x) * static_cast<float>(lut.n - 1);
    const int i = static_cast<int>(t);
    const int j = i < lut.n - 1 ? i + 1 : i;
    const float f = t - static_cast<float>(i);
    const float a = lut.data[i * lut.stride + channel];
    const float b = lut.data[j * lut.stride + channel];
    return MulAdd(b - a, f, a);
}

// The start of a column that rises from 0 like a power below 1: a display
// curve's encode, whose slope at black is infinite. Read linearly, its first
// step is cut short however many points the column has: with 65536 points a
// 2.4 encode shows 8-bit code 1 as 0.28 and code 2 as 1.46, so that the
// deepest shadows of an ungraded picture come back a code darker. A column
// whose first entries are 0, c1 and c2 with c1 < c2 < 2 c1 is read on its
// first step as c1 t^p, the power through those entries (p = log2(c2 / c1);
// exact for a pure power law), t the position in entries; from its second
// entry on, and every other column, linearly. Below t = kSteepFloor it is
// read linearly again, towards 0: the power law's slope grows without bound
// there, and the float rounding of what feeds the column at black (a
// transform's table gives about 1e-9 of white for black, t 6e-5) would show
// as tens of 16-bit codes. The floor lies below 10-bit code 1 (t 0.004).
struct Lut1DSteepStart {
    static constexpr float kSteepFloor = 1.0f / 512.0f;
    float first = 0.0f;  // c1; 0 where the column is read linearly throughout
    float power = 1.0f;
    float atFloor = 0.0f;  // c1 kSteepFloor^p

    float operator()(float t) const {
        return t >= kSteepFloor ? first * std::pow(t, power) : atFloor * (t / kSteepFloor);
    }
};

inline Lut1DSteepStart SteepStartOf(const Lut1DView& lut, int channel) {
    if (lut.n < 3) return {};
    const float c0 = lut.data[channel], c1 = lut.data[lut.stride + channel], c2 = lut.data[2 * lut.stride + channel];
    if (!(c0 == 0.0f && c1 > 0.0f && c2 > c1 && c2 < 2.0f * c1)) return {};
    const float power = std::log2(c2 / c1);
    return {c1, power, c1 * std::pow(Lut1DSteepStart::kSteepFloor, power)};
}

// Lut1DLinear, with a steep start read as its power law.
inline float Lut1DEncode(const Lut1DView& lut, int channel, float x) {
    const float t = Clamp01(x) * static_cast<float>(lut.n - 1);
    if (t < 1.0f) {
        const Lut1DSteepStart start = SteepStartOf(lut, channel);
        if (start.first > 0.0f) return start(t);
    }
    return Lut1DLinear(lut, channel, x);
}

#ifdef VXAI_COLOR_LANES
// base[index] for every lane: one gather instruction where the build has one
// for the width (AVX2, AVX-512), lane by lane otherwise.
template <class V>
VXAI_COLOR_LANE_INLINE V GatherLanes(const float* base, typename LaneTypes<V>::Int index) {
#if defined(__AVX512F__)
    // The masked form: the plain one leaves its merge source undefined,
    // which GCC warns of.
    if constexpr (kLaneCount<V> == 16)
        return (V)_mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, (__m512i)index, base, 4);
    else
#endif
#if defined(__AVX2__)
    if constexpr (kLaneCount<V> == 8)
        return (V)_mm256_i32gather_ps(base, (__m256i)index, 4);
    else
#endif
    {
        V v;
        for (int i = 0; i < kLaneCount<V>; ++i) v[i] = base[index[i]];
        return v;
    }
}
#endif

#if defined(VXAI_COLOR_LANES) && defined(__AVX2__)
// The pairs of entries at pairs + 2 k for the eight lanes of k: the first of
// each pair in a, the second in b. Each gather reads four pairs as 8-byte
// elements, pixels 0, 1, 4, 5 and then 2, 3, 6, 7, so that one in-lane
// shuffle of the two makes a and another b, in pixel order. (The masked
// gathers with every element set: the plain ones leave their merge source
// undefined, which GCC 12 warns of.)
VXAI_COLOR_LANE_INLINE void GatherPairs(const float* pairs, LaneInts k, Lanes& a, Lanes& b) {
    const __m256i order = _mm256_permutevar8x32_epi32((__m256i)k, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
    const double* base = reinterpret_cast<const double*>(pairs);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const auto gather = [&](__m128i index) VXAI_LANE_FN {
        return _mm256_castpd_ps(_mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, index, all, 8));
    };
    const __m256 lo = gather(_mm256_castsi256_si128(order));
    const __m256 hi = gather(_mm256_extracti128_si256(order, 1));
    a = (Lanes)_mm256_shuffle_ps(lo, hi, 0x88);
    b = (Lanes)_mm256_shuffle_ps(lo, hi, 0xdd);
}
#endif

// Linear 1D lookups of one channel's column for n <= kMaxBatch values into
// out (which may be x), V values at a time, each reading its two entries by
// gathers (of the pairs, where the view has them and the lanes are AVX2's):
// the same operations on the same entries as Lut1DLinear, so the same results
// to the bit.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut1DBatchTo(const Lut1DView& lut, int channel, const float* x, float* out, int n) {
    const float scale = static_cast<float>(lut.n - 1);
    const int last = lut.n - 1;
    const float* column = lut.data + channel;
    int i = 0;
#ifdef VXAI_COLOR_LANES
    using Int = typename LaneTypes<V>::Int;
    const auto lookups = [&](auto gather) VXAI_LANE_FN {
        for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
            V v;
            std::memcpy(&v, x + i, sizeof v);
            const V t = Clamp01(v) * scale;
            const Int k = TruncToInt(t);
            const V f = t - ToFloat(k);
            V a, b;
            gather(k, a, b);
            const V o = MulAdd(b - a, f, a);
            std::memcpy(out + i, &o, sizeof o);
        }
    };
#if defined(__AVX2__)
    if constexpr (std::is_same_v<V, Lanes>) {
        if (lut.pairs) {
            const float* pairs = lut.pairs + 2 * static_cast<size_t>(channel) * static_cast<size_t>(lut.n);
            lookups([pairs](LaneInts k, Lanes& a, Lanes& b) VXAI_LANE_FN { GatherPairs(pairs, k, a, b); });
        }
    }
#endif
    // Every lane group, or none once the pairs have taken them.
    lookups([&](Int k, V& a, V& b) VXAI_LANE_FN {
        const Int j = k < last ? k + 1 : k;
        a = GatherLanes<V>(column, k * lut.stride);
        b = GatherLanes<V>(column, j * lut.stride);
    });
#endif
    for (; i < n; ++i) out[i] = Lut1DLinear(lut, channel, x[i]);
}

// Whether any of n values lies inside a column's first step, 0 < x < limit
// (at or below 0, and NaN, the linear reading gives the first entry, as the
// steep start does), a lane vector at a time.
template <class V = Lanes>
VXAI_COLOR_BATCH bool AnyOnFirstStep(const float* x, float limit, int n) {
    int i = 0;
    bool any = false;
#ifdef VXAI_COLOR_LANES
    const V zero = Splat<V>(0.0f), end = Splat<V>(limit);
    auto hit = zero < zero;
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        hit |= (v > zero) & (v < end);
    }
    any = AnyLane(hit);
#endif
    for (; i < n; ++i) any |= x[i] > 0.0f && x[i] < limit;
    return any;
}

// Lut1DEncode for n <= kMaxBatch values into out (which may be x): the
// batch lookups, then the few values on a steep start's first step again.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut1DEncodeBatchTo(const Lut1DView& lut, int channel, const float* x, float* out, int n) {
    const float scale = static_cast<float>(lut.n - 1);
    // The values first: most batches have none on the first step, and the
    // power law's exponent costs a logarithm and a power.
    const Lut1DSteepStart start =
        AnyOnFirstStep<V>(x, 1.0f / scale, n) ? SteepStartOf(lut, channel) : Lut1DSteepStart{};
    if (start.first <= 0.0f) {
        Lut1DBatchTo<V>(lut, channel, x, out, n);
        return;
    }
    float in[kMaxBatch];
    std::memcpy(in, x, sizeof(float) * static_cast<size_t>(n));
    Lut1DBatchTo<V>(lut, channel, in, out, n);
    for (int i = 0; i < n; ++i) {
        if (!(in[i] > 0.0f)) continue;
        const float t = Clamp01(in[i]) * scale;
        if (t < 1.0f) out[i] = start(t);
    }
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
