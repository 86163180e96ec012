#pragma once
// The graded part of the colour kernels' row loop, compiled once per
// instruction set in files of its own: ColorRowsBaseline.cpp with the build's
// flags, ColorRowsAvx2.cpp with -march=x86-64-v3 (8-float lanes) and
// ColorRowsAvx512.cpp with -march=x86-64-v4 (16-float lanes). A kernel picks
// the widest copy the processor runs once, when it is prepared, and calls it
// for every batch of texels.
//
// Whole files rather than target attributes on functions: GCC lays out the
// comparisons of the inlined lane functions for the instruction set of the
// function they are written in, and on AVX-512 (where a comparison yields a
// mask register) the 16-float selects of a default-target template then come
// out one lane at a time, three to four times slower than 8-float AVX2 code.
//
// The wide files must not define inline functions that other files share:
// the linker keeps one copy of such a function, and a copy with AVX-512
// instructions would then run on every processor. Everything they compile is
// therefore either forced inline (PixelMath's batch and lane functions) or a
// template over the instruction-set tag below; a test checks their symbols.
//
// Every copy does the same operations in the same order, with no contraction
// by the compiler: the fused multiply-adds are PixelMath's MulAdd, exact in
// every copy. So all give the same numbers.

#include "VectorDispatch.h"
#include "PixelMath/Grade.h"

#include <array>

namespace vxai::gpu::cpu {

// The instruction sets, as template tags: the lane type their copy runs on.
struct IsaBaseline {
    using Lanes = color::Lanes;
};
struct IsaAvx2 {
    using Lanes = color::Lanes;
};
struct IsaAvx512 {
    using Lanes = color::Lanes16;
};

// The grading operations of the colour kernels over planes of n <= kMaxBatch
// pixels, each with the parameters it was prepared with.
struct GradeOp {
    color::GradeParams params;
    color::GradeLuts luts;
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::GradeBatch<V>(params, luts, r, g, b, n);
    }
};

struct LookOp {
    color::LookParams params;
    color::LookLuts luts;
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::LookStagesBatch<V>(params, luts, r, g, b, n);
    }
};

struct Lut1DOp {
    color::Lut1DView lut;
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::Lut1DBatchTo<V>(lut, 0, r, r, n);
        color::Lut1DBatchTo<V>(lut, 1, g, g, n);
        color::Lut1DBatchTo<V>(lut, 2, b, b, n);
    }
};

struct Lut3DOp {
    color::Lut3DView lut;
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::Lut3DBatch<V>(lut, r, g, b, n);
    }
};

struct SopOp {
    color::SopParams params;
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::SopBatch<V>(params, r, g, b, n);
    }
};

struct GamutLimitOp {
    color::GamutLimitParams params;
    std::array<color::Lut3DView, 3> luts{};
    template <class V>
    VXAI_COLOR_BATCH void apply(float* r, float* g, float* b, int n) const {
        color::GamutLimitBatch<V>(params, luts.data(), r, g, b, n);
    }
};

// Grades n <= kMaxBatch RGBA float texels from src into dst (which may be
// src) with op, in the copy for Isa: splits them into planes, grades the
// planes, and writes them back with each texel's alpha. Defined in
// ColorRowsImpl.h, for the files of each instruction set alone.
template <class Isa, class Op>
void GradeTexels(const Op& op, const float* src, float* dst, int n);

template <class Op>
using GradeTexelsFn = void (*)(const Op&, const float*, float*, int);

// The copy of GradeTexels for the widest instruction set this processor runs.
template <class Op>
GradeTexelsFn<Op> GradeTexelsHere() {
#ifdef VXAI_KERNEL_HAS_TARGETS
    switch (KernelIsaLevel()) {
    case 2: return &GradeTexels<IsaAvx512, Op>;
    case 1: return &GradeTexels<IsaAvx2, Op>;
    default: break;
    }
#endif
    return &GradeTexels<IsaBaseline, Op>;
}

}  // namespace vxai::gpu::cpu
