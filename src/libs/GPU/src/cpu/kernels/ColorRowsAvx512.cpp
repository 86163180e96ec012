// The colour kernels' graded rows for AVX-512, on 16-float lanes; this file
// is compiled with -march=x86-64-v4 (see ColorRows.h).

#include "ColorRowsImpl.h"

#ifdef VXAI_KERNEL_HAS_TARGETS
namespace vxai::gpu::cpu {
VXAI_INSTANTIATE_COLOR_ROWS(IsaAvx512)
}  // namespace vxai::gpu::cpu
#endif
