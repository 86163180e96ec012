// The 16-lane grade batch for the build's own instruction set (WideBatches.h).

#include "WideBatches.h"

namespace vxai::color::widebatch {

void GradeBatch16(const GradeParams& p, const GradeLuts& luts, float* r, float* g, float* b, int n) {
    GradeBatch<Lanes16>(p, luts, r, g, b, n);
}

}  // namespace vxai::color::widebatch
