#pragma once
// The 16-lane grade batches, each compiled in a file of its own: every copy of
// the whole grade, inlined for a vector width and an instruction set, is a
// large function, and one file holding them all was the slowest of the build.

#include "PixelMath/Grade.h"

namespace vxai::color::widebatch {

// The AVX-512 width, compiled for the build's own instruction set.
void GradeBatch16(const GradeParams& p, const GradeLuts& luts, float* r, float* g, float* b, int n);

// The same compiled for AVX2 (this machine need not have AVX-512: the same
// template, other instructions). Callers check the processor first.
void GradeBatch16Avx2(const GradeParams& p, const GradeLuts& luts, float* r, float* g, float* b, int n);
bool HaveGradeBatch16Avx2();

}  // namespace vxai::color::widebatch
