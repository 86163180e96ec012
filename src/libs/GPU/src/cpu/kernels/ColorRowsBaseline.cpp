// The colour kernels' graded rows for the build's own instruction set (see
// ColorRows.h).

#include "ColorRowsImpl.h"

namespace vxai::gpu::cpu {
VXAI_INSTANTIATE_COLOR_ROWS(IsaBaseline)
}  // namespace vxai::gpu::cpu
