#pragma once
// Linear lookup into a 1D LUT (one column per channel): one value, and batches.

#include "PixelMath/Lanes.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
// A 1D LUT: n RGBA float entries, one column per channel.
struct Lut1DView {
    const float* data = nullptr;
    int n = 0;
};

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

// Linear 1D lookups of one channel's column for n <= kMaxBatch values into
// out (which may be x): positions and fractions V values at a time, then
// the two entries of each value, then the interpolation over lanes. The same
// operations as Lut1DLinear, so the same results to the bit.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut1DBatchTo(const Lut1DView& lut, int channel, const float* x, float* out, int n) {
    alignas(32) int32_t at[kMaxBatch], next[kMaxBatch];
    alignas(32) float lo[kMaxBatch], hi[kMaxBatch], frac[kMaxBatch];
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
        const Int k4 = k * 4, j4 = j * 4;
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
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V a, b, f;
        std::memcpy(&a, lo + i, sizeof a);
        std::memcpy(&b, hi + i, sizeof b);
        std::memcpy(&f, frac + i, sizeof f);
        const V v = a + (b - a) * f;
        std::memcpy(out + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i) out[i] = lo[i] + (hi[i] - lo[i]) * frac[i];
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
