// The displayed cost's sums over lanes for AVX2 with FMA; this file is compiled with -march=x86-64-v3.

#include "matching/DisplayedLanes.h"

namespace vxai::matching::lanes {

void SumOverLanesAvx2(const LanePlanes& p, const LaneGrade& g, bool clamp, bool logC, std::size_t begin,
                  std::size_t end, double* out) {
    SumOverLanesOf(p, g, clamp, logC, begin, end, out);
}

}  // namespace vxai::matching::lanes
