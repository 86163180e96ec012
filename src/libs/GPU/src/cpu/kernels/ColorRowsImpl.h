/*
 * Unpacks interleaved RGBA into three stack planes, has the operation grade them in place, then
 * interleaves them again; the macro emits this function for each listed operation under one tag.
 */
#pragma once
// GradeTexels itself (ColorRows.h), included by the file of each instruction
// set, which instantiates it for every operation with
// VXAI_INSTANTIATE_COLOR_ROWS(its tag).

#include "ColorRows.h"

namespace vxai::gpu::cpu {

template <class Isa, class Op>
void GradeTexels(const Op& op, const float* src, float* dst, int n) {
    using color::kMaxBatch;
    // 64 bytes is one 16-float vector, the widest lane type; entries from n on stay uninitialised.
    alignas(64) float r[kMaxBatch];
    alignas(64) float g[kMaxBatch];
    alignas(64) float b[kMaxBatch];
    for (int i = 0; i < n; ++i) {
        r[i] = src[4 * i];
        g[i] = src[4 * i + 1];
        b[i] = src[4 * i + 2];
    }
    op.template apply<typename Isa::Lanes>(r, g, b, n);
    for (int i = 0; i < n; ++i) {
        dst[4 * i] = r[i];
        dst[4 * i + 1] = g[i];
        dst[4 * i + 2] = b[i];
        // Alpha skips the planes, so with dst equal to src it must still be unwritten here.
        dst[4 * i + 3] = src[4 * i + 3];
    }
}

// A new operation needs a line here, or GradeTexelsHere's pointers to it fail to link.
#define VXAI_INSTANTIATE_COLOR_ROWS(Isa)                                                  \
    template void GradeTexels<Isa, GradeOp>(const GradeOp&, const float*, float*, int); \
    template void GradeTexels<Isa, LookOp>(const LookOp&, const float*, float*, int);   \
    template void GradeTexels<Isa, Lut1DOp>(const Lut1DOp&, const float*, float*, int); \
    template void GradeTexels<Isa, Lut3DOp>(const Lut3DOp&, const float*, float*, int); \
    template void GradeTexels<Isa, SopOp>(const SopOp&, const float*, float*, int);     \
    template void GradeTexels<Isa, GamutLimitOp>(const GamutLimitOp&, const float*, float*, int);

}  // namespace vxai::gpu::cpu
