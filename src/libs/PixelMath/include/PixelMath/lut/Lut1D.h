#pragma once
// Linear lookup into a 1D LUT (one column per channel): one value, and batches.

#include "PixelMath/Lanes.h"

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
};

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

// Linear 1D lookups of one channel's column for n <= kMaxBatch values into
// out (which may be x), V values at a time, each reading its two entries by
// gathers: the same operations as Lut1DLinear, so the same results to the
// bit.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut1DBatchTo(const Lut1DView& lut, int channel, const float* x, float* out, int n) {
    const float scale = static_cast<float>(lut.n - 1);
    const int last = lut.n - 1;
    const float* column = lut.data + channel;
    int i = 0;
#ifdef VXAI_COLOR_LANES
    using Int = typename LaneTypes<V>::Int;
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        const V t = Clamp01(v) * scale;
        const Int k = TruncToInt(t);
        const V f = t - ToFloat(k);
        const Int j = k < last ? k + 1 : k;
        const V a = GatherLanes<V>(column, k * lut.stride);
        const V b = GatherLanes<V>(column, j * lut.stride);
        const V o = MulAdd(b - a, f, a);
        std::memcpy(out + i, &o, sizeof o);
    }
#endif
    for (; i < n; ++i) out[i] = Lut1DLinear(lut, channel, x[i]);
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
