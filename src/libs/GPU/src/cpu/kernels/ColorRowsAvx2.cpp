// The colour kernels' graded rows for AVX2 with FMA, on 8-float lanes; this
// file is compiled with -march=x86-64-v3 (see ColorRows.h).

#include "ColorRowsImpl.h"

#ifdef VXAI_KERNEL_HAS_TARGETS
namespace vxai::gpu::cpu {
VXAI_INSTANTIATE_COLOR_ROWS(IsaAvx2)
}  // namespace vxai::gpu::cpu
#endif
