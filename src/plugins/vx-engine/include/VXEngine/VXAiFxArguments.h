#pragma once
// The blocks the renderer hands its kernels: the 320-byte argument block, the
// 336-byte render argument buffer and the 32-byte overlay argument buffer.
// Little-endian; 3-component vectors take 16 bytes.

#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <cstddef>
#include <cstdint>

namespace vxai::vxengine {

struct alignas(16) VXAiFxMetalArguments {
    float gamutLimits[4];          // R, G, B, padding
    std::int32_t gamutDims[4];     // edge lengths of the gamut limit LUTs, 0 when off
    std::int32_t IDTDims;
    std::int32_t ODTDims;
    // Entries of the input and output profiles' shapers (1D tables stored in
    // their LUT buffers after the 3D table), 0 when the profile has none.
    std::int32_t IDTShaperDims;
    std::int32_t ODTShaperDims;
    SOPBlock sop;
    LookParamsBlock look;
    std::int32_t lookPreProcDims;
    std::int32_t lookNegativeDims;
    std::int32_t lookContrastDims;
    std::int32_t lookPrintDims;
    std::int32_t lookPostProcDims;
    std::uint8_t _pad1[12];
};
static_assert(sizeof(VXAiFxMetalArguments) == 320);
static_assert(offsetof(VXAiFxMetalArguments, gamutDims) == 16);
static_assert(offsetof(VXAiFxMetalArguments, IDTDims) == 32);
static_assert(offsetof(VXAiFxMetalArguments, ODTDims) == 36);
static_assert(offsetof(VXAiFxMetalArguments, IDTShaperDims) == 40);
static_assert(offsetof(VXAiFxMetalArguments, ODTShaperDims) == 44);
static_assert(offsetof(VXAiFxMetalArguments, sop) == 48);
static_assert(offsetof(VXAiFxMetalArguments, look) == 112);
static_assert(offsetof(VXAiFxMetalArguments, lookPreProcDims) == 288);
static_assert(offsetof(VXAiFxMetalArguments, lookNegativeDims) == 292);
static_assert(offsetof(VXAiFxMetalArguments, lookContrastDims) == 296);
static_assert(offsetof(VXAiFxMetalArguments, lookPrintDims) == 300);
static_assert(offsetof(VXAiFxMetalArguments, lookPostProcDims) == 304);

struct alignas(16) VXAiFxRenderArguments {
    std::uint8_t bgra;  // the host's pixels are B, G, R, A (else A, R, G, B)
    std::uint8_t _pad0[3];
    std::int32_t rowLength;  // pixels
    std::uint8_t _pad1[8];
    VXAiFxMetalArguments arguments;
};
static_assert(sizeof(VXAiFxRenderArguments) == 336);
static_assert(offsetof(VXAiFxRenderArguments, rowLength) == 4);
static_assert(offsetof(VXAiFxRenderArguments, arguments) == 16);

struct VXAiFxOverlayArguments {
    std::uint8_t vflip;
    std::uint8_t bgra;
    std::uint8_t _pad0[2];
    std::int32_t rowLength;
    std::int32_t position0[2];
    std::int32_t position1[2];
    float scale0;
    float scale1;
};
static_assert(sizeof(VXAiFxOverlayArguments) == 32);
static_assert(offsetof(VXAiFxOverlayArguments, position0) == 8);
static_assert(offsetof(VXAiFxOverlayArguments, position1) == 16);
static_assert(offsetof(VXAiFxOverlayArguments, scale0) == 24);
static_assert(offsetof(VXAiFxOverlayArguments, scale1) == 28);

// Buffer indices of the grading kernels' LUTs.
enum VXAiFxLUTBinding : unsigned {
    eBindGamutR = 2, eBindGamutG = 3, eBindGamutB = 4, eBindIDT = 5, eBindPreProcess = 6,
    eBindNegative = 7, eBindContrast = 8, eBindPrint = 9, eBindPostProcess = 10, eBindODT = 11,
};

}  // namespace vxai::vxengine
