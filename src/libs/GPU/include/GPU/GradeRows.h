#pragma once
// The colour kernels' graded rows for callers that hold their own texels:
// PixelMath's grade over RGBA float texels, in the copy for the widest
// instruction set this processor runs (the copy the colour kernels use, so
// the numbers are theirs). For other engines' kernels on the CPU backend.

#include <cstddef>

namespace vxai::color {
struct GradeParams;
struct GradeLuts;
}  // namespace vxai::color

namespace vxai::gpu {

// Grades n R, G, B, A float texels from src into dst (which may be src);
// alpha is copied. The LUT views must stay valid during the call. Safe to
// call from any number of threads at once.
void GradeRGBATexels(const color::GradeParams& params, const color::GradeLuts& luts, const float* src, float* dst,
                     std::size_t n);

}  // namespace vxai::gpu
