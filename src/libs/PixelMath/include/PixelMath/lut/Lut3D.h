#pragma once
// Tetrahedral lookup into a 3D LUT: one pixel, and batches of pixels.

#include "PixelMath/Lanes.h"

// The weighing of several pixels per register below, for AVX2 (two pixels in
// eight floats) and AVX-512 (four in sixteen); their intrinsics come with
// Lanes.h, and only code compiled for those instruction sets
// (-march=x86-64-v3 or v4) sees them.
#if defined(VXAI_COLOR_LANES) && defined(__AVX2__) && defined(__FMA__)
#define VXAI_LUT3D_ROWS_AVX2 1
#endif
#if defined(VXAI_LUT3D_ROWS_AVX2) && defined(__AVX512F__)
#define VXAI_LUT3D_ROWS_AVX512 1
#endif

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // every function here is inlined
#endif

namespace vxai::color {
// ---------------------------------------------------------------- LUTs ----

// A 3D LUT as the kernels see it: float entries of `stride` floats, RGBA (4)
// or RGB (3), red varying fastest, then green, then blue (entry (ri, gi, bi)
// at ((bi * ny + gi) * nx + ri) * stride), grid point i of an axis standing
// for i / (n - 1). Alpha, where there is one, is ignored.
struct Lut3DView {
    const float* data = nullptr;
    int nx = 0;
    int ny = 0;
    int nz = 0;
    int stride = 4;
};

// The constants of a lookup into one LUT, worked out once per batch (or per
// pixel, for a single lookup): the scales from 0..1 to grid coordinates, the
// offsets (in floats) of one step along each axis, and the highest cell
// origin of each axis.
//
// An input of exactly 1 lies in the last cell, at fraction 1 (not on a cell of
// its own at fraction 0), so every cell has all eight corners and the steps
// are the same for every pixel. A LUT of 1 point along an axis has one cell of
// size 0 along it: step 0, origin 0.
struct Lut3DGrid {
    float scale[3];
    float lastCell[3];
    float stride[3];  // the offsets of one step, as floats (exact below 2^24)
    int32_t step[3];

    explicit Lut3DGrid(const Lut3DView& lut) {
        const int n[3] = {lut.nx, lut.ny, lut.nz};
        const int32_t strides[3] = {lut.stride, lut.stride * lut.nx, lut.stride * lut.nx * lut.ny};
        for (int c = 0; c < 3; ++c) {
            scale[c] = static_cast<float>(n[c] - 1);
            lastCell[c] = static_cast<float>(n[c] > 1 ? n[c] - 2 : 0);
            stride[c] = static_cast<float>(strides[c]);
            step[c] = n[c] > 1 ? strides[c] : 0;
        }
    }
};

// Where a tetrahedral lookup reads and with what weights: the offsets (in
// floats) of the four corners of the tetrahedron holding (r, g, b) and their
// weights. F is float for one pixel or a lane vector for as many pixels; the same text
// serves both, so batches and single pixels compute the same numbers.
//
// Each input is clamped to 0..1 (NaN to 0). The tetrahedron is chosen
// branch-free from the order of the three fractions (largest axis stepped
// first); equal fractions give the same result whichever tetrahedron is taken.
template <class F>
struct TetraCorners {
    using Int = typename LaneTypes<F>::Int;
    Int offset[4];
    F weight[4];
};

template <class F>
VXAI_COLOR_LANE_INLINE TetraCorners<F> Lut3DCorners(const Lut3DGrid& grid, F r, F g, F b) {
    using Int = typename LaneTypes<F>::Int;
    const F sr = Clamp01(r) * grid.scale[0];
    const F sg = Clamp01(g) * grid.scale[1];
    const F sb = Clamp01(b) * grid.scale[2];
    // Cell origins, kept as floats: whole numbers, exact, and the origin's
    // offset is then one conversion instead of integer multiplies.
    // (Truncated values are never NaN: MinOrSecond is the plain minimum.)
    const F ir = MinOrSecond(ToFloat(TruncToInt(sr)), Splat<F>(grid.lastCell[0]));
    const F ig = MinOrSecond(ToFloat(TruncToInt(sg)), Splat<F>(grid.lastCell[1]));
    const F ib = MinOrSecond(ToFloat(TruncToInt(sb)), Splat<F>(grid.lastCell[2]));
    const F fr = sr - ir;
    const F fg = sg - ig;
    const F fb = sb - ib;
    const Int dr = Int{} + grid.step[0];
    const Int dg = Int{} + grid.step[1];
    const Int db = Int{} + grid.step[2];
    // The largest and smallest fractions by max and min (the fractions are
    // never NaN), and the axes they lie on by equality: largest ties r
    // before g before b, smallest b before g before r, so the two are never
    // the same axis. A tie gives a weight of 0 to the corner it decides.
    const F f1 = MaxOrSecond(MaxOrSecond(fr, fg), fb);
    const F f3 = MinOrSecond(MinOrSecond(fr, fg), fb);
    const F f2 = fr + fg + fb - f1 - f3;
    const Int step1 = fr == f1 ? dr : (fg == f1 ? dg : db);
    const Int stepMin = fb == f3 ? db : (fg == f3 ? dg : dr);
    TetraCorners<F> c;
    // Whole numbers below 2^24: exact, fused or not.
    c.offset[0] =
        TruncToInt(MulAdd(ib, Splat<F>(grid.stride[2]), MulAdd(ig, Splat<F>(grid.stride[1]), ir * grid.stride[0])));
    c.offset[1] = c.offset[0] + step1;
    c.offset[2] = c.offset[0] + (dr + dg + db - stepMin);  // first two axes together
    c.offset[3] = c.offset[0] + (dr + dg + db);
    c.weight[0] = 1.0f - f1;
    c.weight[1] = f1 - f2;
    c.weight[2] = f2 - f3;
    c.weight[3] = f3;
    return c;
}

// The four corner entries c0..c3 weighed by w[0..3], channel by channel: the
// sum every lookup makes, in this order.
inline void WeighCorners(const float* c0, const float* c1, const float* c2, const float* c3, const float w[4],
                         float& outR, float& outG, float& outB) {
    outR = MulAdd(w[3], c3[0], MulAdd(w[2], c2[0], MulAdd(w[1], c1[0], w[0] * c0[0])));
    outG = MulAdd(w[3], c3[1], MulAdd(w[2], c2[1], MulAdd(w[1], c1[1], w[0] * c0[1])));
    outB = MulAdd(w[3], c3[2], MulAdd(w[2], c2[2], MulAdd(w[1], c1[2], w[0] * c0[2])));
}

// Tetrahedral interpolation of the LUT at (r, g, b) (see Lut3DCorners). A LUT
// of 1 point per axis returns its one entry.
inline void Lut3DTetrahedral(const Lut3DView& lut, float r, float g, float b, float& outR, float& outG,
                             float& outB) {
    const TetraCorners<float> c = Lut3DCorners(Lut3DGrid(lut), r, g, b);
    WeighCorners(lut.data + c.offset[0], lut.data + c.offset[1], lut.data + c.offset[2], lut.data + c.offset[3],
                 c.weight, outR, outG, outB);
}

inline void MixLut3D(const Lut3DView& lut, float m, float& r, float& g, float& b) {
    float lr, lg, lb;
    Lut3DTetrahedral(lut, r, g, b, lr, lg, lb);
    r = Mix(r, lr, m);
    g = Mix(g, lg, m);
    b = Mix(b, lb, m);
}

#ifdef VXAI_LUT3D_ROWS_AVX2
// Registers of several pixels' RGBA for the batch weighing of Lut3DBatchTo,
// four to a group (8 pixels of AVX2, 16 of AVX-512): register q holds pixels
// q, q + 4, q + 8 and so on, one per 128-bit lane, so that a pixel's weight is
// spread over its lane by an in-lane shuffle, and the four registers become
// the group's red, green and blue planes by an in-lane transpose.
struct QuadRow8 {
    using Reg = __m256;
    static VXAI_COLOR_LANE_INLINE Reg LoadWeights(const float* w) { return _mm256_loadu_ps(w); }
    // The entries at base + o[0] and base + o[4].
    static VXAI_COLOR_LANE_INLINE Reg LoadEntries(const float* base, const int32_t* o) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + o[0])), _mm_loadu_ps(base + o[4]), 1);
    }
    template <int kImm>
    static VXAI_COLOR_LANE_INLINE Reg Spread(Reg w) {
        return _mm256_permute_ps(w, kImm);
    }
    static VXAI_COLOR_LANE_INLINE Reg Mul(Reg a, Reg b) { return _mm256_mul_ps(a, b); }
    static VXAI_COLOR_LANE_INLINE Reg MulAdd(Reg a, Reg b, Reg c) { return _mm256_fmadd_ps(a, b, c); }
    static VXAI_COLOR_LANE_INLINE Reg UnpackLo(Reg a, Reg b) { return _mm256_unpacklo_ps(a, b); }
    static VXAI_COLOR_LANE_INLINE Reg UnpackHi(Reg a, Reg b) { return _mm256_unpackhi_ps(a, b); }
    static VXAI_COLOR_LANE_INLINE Reg PairsLo(Reg a, Reg b) {
        return _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    }
    static VXAI_COLOR_LANE_INLINE Reg PairsHi(Reg a, Reg b) {
        return _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(a), _mm256_castps_pd(b)));
    }
    static VXAI_COLOR_LANE_INLINE void Store(float* p, Reg v) { _mm256_storeu_ps(p, v); }
};
#endif

#ifdef VXAI_LUT3D_ROWS_AVX512
// The zero-masked forms of the AVX-512 intrinsics: the plain ones leave their
// merge source undefined, which GCC 12 warns of (and CI builds with -Werror);
// with every lane set they are the plain instructions.
struct QuadRow16 {
    using Reg = __m512;
    static VXAI_COLOR_LANE_INLINE Reg LoadWeights(const float* w) { return _mm512_loadu_ps(w); }
    // The entries at base + o[0], o[4], o[8] and o[12].
    static VXAI_COLOR_LANE_INLINE Reg LoadEntries(const float* base, const int32_t* o) {
        Reg v = _mm512_castps128_ps512(_mm_loadu_ps(base + o[0]));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(base + o[4]), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(base + o[8]), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(base + o[12]), 3);
    }
    template <int kImm>
    static VXAI_COLOR_LANE_INLINE Reg Spread(Reg w) {
        return _mm512_maskz_permute_ps(0xffff, w, kImm);
    }
    static VXAI_COLOR_LANE_INLINE Reg Mul(Reg a, Reg b) { return _mm512_mul_ps(a, b); }
    static VXAI_COLOR_LANE_INLINE Reg MulAdd(Reg a, Reg b, Reg c) { return _mm512_fmadd_ps(a, b, c); }
    static VXAI_COLOR_LANE_INLINE Reg UnpackLo(Reg a, Reg b) { return _mm512_maskz_unpacklo_ps(0xffff, a, b); }
    static VXAI_COLOR_LANE_INLINE Reg UnpackHi(Reg a, Reg b) { return _mm512_maskz_unpackhi_ps(0xffff, a, b); }
    static VXAI_COLOR_LANE_INLINE Reg PairsLo(Reg a, Reg b) {
        return _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xff, _mm512_castps_pd(a), _mm512_castps_pd(b)));
    }
    static VXAI_COLOR_LANE_INLINE Reg PairsHi(Reg a, Reg b) {
        return _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xff, _mm512_castps_pd(a), _mm512_castps_pd(b)));
    }
    static VXAI_COLOR_LANE_INLINE void Store(float* p, Reg v) { _mm512_storeu_ps(p, v); }
};
#endif

#ifdef VXAI_LUT3D_ROWS_AVX2
// Weighs the group of pixels from i on (their corner offsets and
// weights worked out by Lut3DBatchTo) into the output planes: per pixel and
// channel the sum of WeighCorners, in its order.
template <class Row>
VXAI_COLOR_BATCH void WeighRows(const float* data, const float* data3, const int32_t (&offset)[3][kMaxBatch],
                                const float (&weight)[4][kMaxBatch], int i, float* outR, float* outG, float* outB) {
    using Reg = typename Row::Reg;
    const Reg w0 = Row::LoadWeights(&weight[0][i]), w1 = Row::LoadWeights(&weight[1][i]);
    const Reg w2 = Row::LoadWeights(&weight[2][i]), w3 = Row::LoadWeights(&weight[3][i]);
    const auto weigh = [&]<int kQ>() VXAI_LANE_FN {
        constexpr int kSpread = kQ * 0x55;  // lane element kQ to all four
        const int j = i + kQ;
        const Reg c0 = Row::LoadEntries(data, &offset[0][j]);
        const Reg c1 = Row::LoadEntries(data, &offset[1][j]);
        const Reg c2 = Row::LoadEntries(data, &offset[2][j]);
        const Reg c3 = Row::LoadEntries(data3, &offset[0][j]);
        const Reg sum = Row::MulAdd(Row::template Spread<kSpread>(w1), c1,
                                    Row::Mul(Row::template Spread<kSpread>(w0), c0));
        return Row::MulAdd(Row::template Spread<kSpread>(w3), c3,
                           Row::MulAdd(Row::template Spread<kSpread>(w2), c2, sum));
    };
    const Reg p0 = weigh.template operator()<0>(), p1 = weigh.template operator()<1>();
    const Reg p2 = weigh.template operator()<2>(), p3 = weigh.template operator()<3>();
    // Per lane: red and green of pixels 0, 1, then 2, 3; blue and alpha likewise.
    const Reg rg01 = Row::UnpackLo(p0, p1), ba01 = Row::UnpackHi(p0, p1);
    const Reg rg23 = Row::UnpackLo(p2, p3), ba23 = Row::UnpackHi(p2, p3);
    Row::Store(outR + i, Row::PairsLo(rg01, rg23));
    Row::Store(outG + i, Row::PairsHi(rg01, rg23));
    Row::Store(outB + i, Row::PairsLo(ba01, ba23));
}
#endif

// Tetrahedral lookups of n <= kMaxBatch pixels into outR/outG/outB (which may
// be the input planes). The corners and weights are found V pixels at a
// time; then each pixel's four RGBA entries are read as whole 4-float vectors
// and weighed, and the RGBA results are turned into planes by shuffles. On
// AVX-512 and AVX2 a register holds four or two pixels' entries (WeighRows:
// fewer loads than a broadcast weight per pixel and corner), elsewhere one.
// Per channel that is the sum of Lut3DTetrahedral, in the same order, so the
// results are the same to the bit.
//
// Corner 3 always lies the same step from corner 0 (one step along every
// axis), so it is read at corner 0's offset from a second base.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut3DBatchTo(const Lut3DView& lut, const float* r, const float* g, const float* b, float* outR,
                                   float* outG, float* outB, int n) {
    alignas(64) int32_t offset[3][kMaxBatch];
    alignas(64) float weight[4][kMaxBatch];
    // A copy: the stores below could otherwise alias the view's fields, which
    // the compiler would then read again for every vector.
    const Lut3DGrid grid(lut);
    const float* const data = lut.data;
    const float* const data3 = data + (grid.step[0] + grid.step[1] + grid.step[2]);
    int i = 0;
#ifdef VXAI_COLOR_LANES
    for (; i + kLaneCount<V> <= n; i += kLaneCount<V>) {
        V vr, vg, vb;
        std::memcpy(&vr, r + i, sizeof vr);
        std::memcpy(&vg, g + i, sizeof vg);
        std::memcpy(&vb, b + i, sizeof vb);
        const TetraCorners<V> c = Lut3DCorners(grid, vr, vg, vb);
        // One vector at a time, from registers (a loop over k goes through
        // the stack).
        const typename LaneTypes<V>::Int o0 = c.offset[0], o1 = c.offset[1], o2 = c.offset[2];
        const V w0 = c.weight[0], w1 = c.weight[1], w2 = c.weight[2], w3 = c.weight[3];
        std::memcpy(&offset[0][i], &o0, sizeof o0);
        std::memcpy(&offset[1][i], &o1, sizeof o1);
        std::memcpy(&offset[2][i], &o2, sizeof o2);
        std::memcpy(&weight[0][i], &w0, sizeof w0);
        std::memcpy(&weight[1][i], &w1, sizeof w1);
        std::memcpy(&weight[2][i], &w2, sizeof w2);
        std::memcpy(&weight[3][i], &w3, sizeof w3);
    }
#endif
    for (; i < n; ++i) {
        const TetraCorners<float> c = Lut3DCorners(grid, r[i], g[i], b[i]);
        for (int k = 0; k < 3; ++k) offset[k][i] = c.offset[k];
        for (int k = 0; k < 4; ++k) weight[k][i] = c.weight[k];
    }
    i = 0;
#ifdef VXAI_COLOR_LANES
    // The whole-vector reads below take four floats per entry: RGB tables
    // are weighed one pixel at a time (the same sums, in the same order).
    if (lut.stride != 4) {
        for (; i < n; ++i) {
            const float w[4] = {weight[0][i], weight[1][i], weight[2][i], weight[3][i]};
            WeighCorners(data + offset[0][i], data + offset[1][i], data + offset[2][i], data3 + offset[0][i], w,
                         outR[i], outG[i], outB[i]);
        }
        return;
    }
    typedef int32_t QuadIndex __attribute__((vector_size(16)));
    // Pixel j's result as RGBA.
    const auto weigh = [&](int j) VXAI_LANE_FN {
        Quad c0, c1, c2, c3;
        std::memcpy(&c0, data + offset[0][j], sizeof c0);
        std::memcpy(&c1, data + offset[1][j], sizeof c1);
        std::memcpy(&c2, data + offset[2][j], sizeof c2);
        std::memcpy(&c3, data3 + offset[0][j], sizeof c3);
        const Quad w1 = Quad{} + weight[1][j], w2 = Quad{} + weight[2][j], w3 = Quad{} + weight[3][j];
        return MulAdd(w3, c3, MulAdd(w2, c2, MulAdd(w1, c1, weight[0][j] * c0)));
    };
#ifdef VXAI_LUT3D_ROWS_AVX512
    for (; i + 16 <= n; i += 16) WeighRows<QuadRow16>(data, data3, offset, weight, i, outR, outG, outB);
#endif
#ifdef VXAI_LUT3D_ROWS_AVX2
    for (; i + 8 <= n; i += 8) WeighRows<QuadRow8>(data, data3, offset, weight, i, outR, outG, outB);
#endif
    // Four pixels: a 4 x 4 transpose (the alpha row dropped).
    for (; i + 4 <= n; i += 4) {
        const Quad p0 = weigh(i), p1 = weigh(i + 1), p2 = weigh(i + 2), p3 = weigh(i + 3);
        const Quad rg01 = __builtin_shuffle(p0, p1, QuadIndex{0, 4, 1, 5});
        const Quad rg23 = __builtin_shuffle(p2, p3, QuadIndex{0, 4, 1, 5});
        const Quad ba01 = __builtin_shuffle(p0, p1, QuadIndex{2, 6, 3, 7});
        const Quad ba23 = __builtin_shuffle(p2, p3, QuadIndex{2, 6, 3, 7});
        const Quad vr = __builtin_shuffle(rg01, rg23, QuadIndex{0, 1, 4, 5});
        const Quad vg = __builtin_shuffle(rg01, rg23, QuadIndex{2, 3, 6, 7});
        const Quad vb = __builtin_shuffle(ba01, ba23, QuadIndex{0, 1, 4, 5});
        std::memcpy(outR + i, &vr, sizeof vr);
        std::memcpy(outG + i, &vg, sizeof vg);
        std::memcpy(outB + i, &vb, sizeof vb);
    }
    for (; i < n; ++i) {
        const Quad v = weigh(i);
        outR[i] = v[0];
        outG[i] = v[1];
        outB[i] = v[2];
    }
#else
    for (; i < n; ++i) {
        const float w[4] = {weight[0][i], weight[1][i], weight[2][i], weight[3][i]};
        WeighCorners(data + offset[0][i], data + offset[1][i], data + offset[2][i], data3 + offset[0][i], w,
                     outR[i], outG[i], outB[i]);
    }
#endif
}

// n at most kMaxBatch.
template <class V = Lanes>
VXAI_COLOR_BATCH void Lut3DBatch(const Lut3DView& lut, float* r, float* g, float* b, int n) {
    Lut3DBatchTo<V>(lut, r, g, b, r, g, b, n);
}

// n at most kMaxBatch.
template <class V = Lanes>
VXAI_COLOR_BATCH void MixLut3DBatch(const Lut3DView& lut, float m, float* r, float* g, float* b, int n) {
    alignas(32) float lr[kMaxBatch], lg[kMaxBatch], lb[kMaxBatch];
    Lut3DBatchTo<V>(lut, r, g, b, lr, lg, lb, n);
    for (int i = 0; i < n; ++i) {
        r[i] = Mix(r[i], lr[i], m);
        g[i] = Mix(g[i], lg[i], m);
        b[i] = Mix(b[i], lb[i], m);
    }
}

}  // namespace vxai::color

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
