#pragma once
// The parameter block of the GPU kernels: the render block's grade values,
// sizes and codes in one little-endian record. The OpenCL kernel reads all
// 240 bytes; the 232-byte form is the same bytes without the pre-process
// stage's two words, and the 228-byte form (the layout the Metal kernel
// would read) those without the word at 228, its byte 224 a reserved 0. The row
// lengths (pixels) give the rows' spacing; the OpenCL kernel takes the
// rows' exact layout (signed strides, for padded and top-down rows) as
// arguments of its own.

#include "RenderParams.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct KernelParams {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t sourceRowLength = 0;
    std::uint32_t destinationRowLength = 0;
    std::int32_t inputSpace = 0;
    std::int32_t outputSpace = 0;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::uint8_t padding26[2] = {0, 0};
    float lift[3] = {0, 0, 0};
    float gamma[3] = {0, 0, 0};
    float gain[3] = {0, 0, 0};
    float printerLights[3] = {0, 0, 0};
    float pushPull[3] = {0, 0, 0};
    float temperature[3] = {0, 0, 0};
    float saturation = 0;
    float cmy[3] = {0, 0, 0};
    float gamutMix[3] = {0, 0, 0};
    float postProcessMix = 0;
    float contrastMix = 0;
    float negativeMix = 0;
    float printMix = 0;
    float blend = 0;
    float crunch = 0;
    std::uint32_t idtShaperSize = 0;  // entries of the input transform's shaper (0: none)
    std::uint32_t idtSize = 0;
    std::uint32_t contrastSize = 0;
    std::uint32_t negativeSize = 0;
    std::uint32_t printSize = 0;
    std::uint32_t odtSize = 0;
    std::uint32_t gamutSize[3] = {0, 0, 0};
    std::uint32_t postProcessSize = 0;
    std::uint32_t odtShaperSize = 0;  // entries of the output transform's shaper (0: none)
    std::uint32_t testImageBytes = 0;
    std::uint32_t zonesLUTSize = 0;
    std::uint32_t zonesOverlayBytes = 0;
    std::uint32_t referenceBytes = 0;
    std::uint32_t referenceWidth = 0;
    std::uint32_t referenceHeight = 0;
    std::int32_t referenceCorner = 0;
    std::uint32_t reserved224 = 0;
    std::uint32_t one228 = 1;
    std::uint32_t preProcessSize = 0;  // points per edge of the show look's pre-process table (0: none)
    float preProcessMix = 0;
};
static_assert(sizeof(KernelParams) == 240);
static_assert(offsetof(KernelParams, inputSpace) == 16);
static_assert(offsetof(KernelParams, flagA) == 24);
static_assert(offsetof(KernelParams, lift) == 28);
static_assert(offsetof(KernelParams, gamma) == 40);
static_assert(offsetof(KernelParams, gain) == 52);
static_assert(offsetof(KernelParams, printerLights) == 64);
static_assert(offsetof(KernelParams, pushPull) == 76);
static_assert(offsetof(KernelParams, temperature) == 88);
static_assert(offsetof(KernelParams, saturation) == 100);
static_assert(offsetof(KernelParams, cmy) == 104);
static_assert(offsetof(KernelParams, gamutMix) == 116);
static_assert(offsetof(KernelParams, postProcessMix) == 128);
static_assert(offsetof(KernelParams, crunch) == 148);
static_assert(offsetof(KernelParams, idtShaperSize) == 152);
static_assert(offsetof(KernelParams, idtSize) == 156);
static_assert(offsetof(KernelParams, gamutSize) == 176);
static_assert(offsetof(KernelParams, postProcessSize) == 188);
static_assert(offsetof(KernelParams, odtShaperSize) == 192);
static_assert(offsetof(KernelParams, testImageBytes) == 196);
static_assert(offsetof(KernelParams, referenceCorner) == 220);
static_assert(offsetof(KernelParams, reserved224) == 224);
static_assert(offsetof(KernelParams, one228) == 228);
static_assert(offsetof(KernelParams, preProcessSize) == 232);
static_assert(offsetof(KernelParams, preProcessMix) == 236);

// The fields from offset 16 on, from the render block (offset 228 is 1);
// size, row lengths and flags stay 0.
KernelParams fillArguments(RenderParams params);

// The whole block with the frame's size, row lengths and flags.
KernelParams MakeKernelParams(const RenderParams& params, int width, int height, unsigned sourceRowLength,
                              unsigned destinationRowLength, int flagA, int flagB);

// The 228-byte form of the block.
std::array<std::uint8_t, 228> PackBlock228(const KernelParams& block);
// The 232-byte form of the block (little-endian, as the host is).
std::array<std::uint8_t, 232> PackBlock232(const KernelParams& block);
