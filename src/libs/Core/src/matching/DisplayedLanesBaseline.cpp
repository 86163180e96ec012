// The displayed cost's sums over lanes for the baseline instruction set (SSE2: two registers of 4 floats a lane vector).

#include "matching/DisplayedLanes.h"

namespace vxai::matching::lanes {

void SumOverLanesBaseline(const LanePlanes& p, const LaneGrade& g, bool clamp, bool logC, std::size_t begin,
                  std::size_t end, double* out) {
    SumOverLanesOf(p, g, clamp, logC, begin, end, out);
}

}  // namespace vxai::matching::lanes
