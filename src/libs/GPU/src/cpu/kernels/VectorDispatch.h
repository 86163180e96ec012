#pragma once
// How the colour kernels pick their vector width at run time, in one binary:
// a row loop passed to DispatchLanes is compiled three times, for AVX-512
// (x86-64-v4) on 16-float lanes (PixelMath's Lanes16, one register there),
// for AVX2 with FMA (x86-64-v3) on 8-float lanes (Lanes, one register), and
// for the SSE2 baseline on 8-float lanes (two registers); the widest copy the
// processor runs is chosen once, at the first dispatch. The loop receives a
// LaneTag naming its lane type and hands it to the batch functions.
// Every copy does the same operations in the same order, so all give the same
// numbers (no contraction into fused multiply-adds: see CMakeLists.txt); a
// test compiles the 16-lane batches for this build's instruction set and
// checks them against the 8-lane ones bit for bit.
//
// The lane width is a template argument rather than target_clones: clones
// share one text, so they cannot instantiate the batches with another lane
// type, and 16-float vectors on AVX2 take 3.7 times the time per pixel.

#include "PixelMath/Lanes.h"

// Sanitised builds get one version, as the other kernels do.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define VXAI_KERNEL_HAS_TARGETS 1
#endif

// Kernels whose loops keep one vector width on every instruction set (the
// format conversions) are simply compiled three times over the same text:
// target clones, bound by the loader's resolver once, at start-up.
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
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4")) return {"AVX-512", color::kLaneCount<color::Lanes16>, 2};
    if (__builtin_cpu_supports("x86-64-v3")) return {"AVX2", color::kLaneCount<color::Lanes>, 1};
#endif
    return {"SSE2", color::kLaneCount<color::Lanes>, 0};
}

// Names a lane type for a generic lambda: body(LaneTag<V>{}), then
// typename decltype(tag)::type inside.
template <class V>
struct LaneTag {
    using type = V;
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // the lane vectors never cross a call
#endif

#ifdef VXAI_KERNEL_HAS_TARGETS
// body must be always_inline (VXAI_LANE_FN), so that it is compiled into these.
template <class Body>
__attribute__((target("arch=x86-64-v4"))) void RunLanesAvx512(const Body& body) {
    body(LaneTag<color::Lanes16>{});
}

template <class Body>
__attribute__((target("arch=x86-64-v3"))) void RunLanesAvx2(const Body& body) {
    body(LaneTag<color::Lanes>{});
}
#endif

template <class Body>
void RunLanesBaseline(const Body& body) {
    body(LaneTag<color::Lanes>{});
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// KernelVectorIsa().level, found once.
inline int KernelIsaLevel() {
    static const int level = KernelVectorIsa().level;
    return level;
}

// Runs body(LaneTag<V>{}) in the copy for the widest instruction set here.
template <class Body>
void DispatchLanes(const Body& body) {
#ifdef VXAI_KERNEL_HAS_TARGETS
    switch (KernelIsaLevel()) {
    case 2: return RunLanesAvx512(body);
    case 1: return RunLanesAvx2(body);
    default: break;
    }
#endif
    RunLanesBaseline(body);
}

}  // namespace vxai::gpu::cpu
