/*
 * Grades n RGBA float texels from src into dst, in batches of at most color::kMaxBatch.
 */
#include "GPU/GradeRows.h"

#include "ColorRows.h"

#include <algorithm>

namespace vxai::gpu {

void GradeRGBATexels(const color::GradeParams& params, const color::GradeLuts& luts, const float* src, float* dst,
                     std::size_t n) {
    // Looked up on the first call only; later calls reuse it.
    static const cpu::GradeTexelsFn<cpu::GradeOp> grade = cpu::GradeTexelsHere<cpu::GradeOp>();
    const cpu::GradeOp op{params, luts};
    for (std::size_t i = 0; i < n; i += color::kMaxBatch) {
        // The last batch takes just the remainder of n.
        const int count = static_cast<int>(std::min<std::size_t>(color::kMaxBatch, n - i));
        grade(op, src + 4 * i, dst + 4 * i, count);
    }
}

}  // namespace vxai::gpu
