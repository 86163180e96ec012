#pragma once
// The vector instruction sets the kernels run with, chosen at run time in one
// binary. The colour kernels' graded rows are compiled once per instruction set
// (ColorRows.h) and picked by KernelIsaLevel(); kernels whose loops keep one
// vector width on every instruction set (the format conversions) are target
// clones of the same text (VXAI_KERNEL_CLONES).
//
// VXAI_GPU_VECTORS=avx2 or sse2 caps the colour kernels' instruction set
// (benchmarks of the narrower copies on a wider processor).

#include "PixelMath/Lanes.h"

#include <cstdlib>
#include <string_view>

// Sanitised builds get one version, as the other kernels do.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define VXAI_KERNEL_HAS_TARGETS 1
#endif

// Target clones are bound by the loader's resolver once, at start-up.
#ifdef VXAI_KERNEL_HAS_TARGETS
#define VXAI_KERNEL_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define VXAI_KERNEL_CLONES
#endif

namespace vxai::gpu::cpu {

// The instruction set the colour kernels run with on this processor, and the
// floats their lanes hold: "AVX-512" 16, "AVX2" 8, "SSE2" 8 (in two registers
// of 4).
struct VectorIsa {
    const char* name;
    int lanes;
    int level;  // 2 AVX-512, 1 AVX2, 0 the baseline
};

inline VectorIsa KernelVectorIsa() {
#ifdef VXAI_KERNEL_HAS_TARGETS
    const char* cap = std::getenv("VXAI_GPU_VECTORS");
    const std::string_view limit = cap ? cap : "";
    __builtin_cpu_init();
    if (limit.empty() && __builtin_cpu_supports("x86-64-v4"))
        return {"AVX-512", color::kLaneCount<color::Lanes16>, 2};
    if (limit != "sse2" && __builtin_cpu_supports("x86-64-v3")) return {"AVX2", color::kLaneCount<color::Lanes>, 1};
#endif
    return {"SSE2", color::kLaneCount<color::Lanes>, 0};
}

// KernelVectorIsa().level, found once.
inline int KernelIsaLevel() {
    static const int level = KernelVectorIsa().level;
    return level;
}

}  // namespace vxai::gpu::cpu
