#pragma once
// The effect's OpenCL render path on the host's command queue (pocl on the
// CPU here): the kernel "applyEffectKernel", built from its source text once
// per queue, grades the frame from the render block as the CPU kernel does,
// and the two captures are read back.

#include "RenderParams.h"

#include "OpenFX/OfxApi.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Where a frame's pixels lie in the host's two OpenCL buffers, in floats of
// RGBA float pixels. An OpenCL buffer cannot be handed over at an offset, so
// an image whose rows are stored top-down (negative row bytes) has the row
// of its bounds' y1 last in its buffer. Coordinates are frame positions:
// (0, 0) is the source bounds' corner, width x height their size.
struct OpenCLFrame {
    int width = 0, height = 0;
    // The part drawn (the render window within the frame).
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    // Frame pixel (x, y) is at origin + y * stride + x * 4; the strides are signed.
    std::int64_t sourceOrigin = 0, sourceStride = 0;
    std::int64_t destinationOrigin = 0, destinationStride = 0;
    // The floats each buffer must hold for the window's pixels.
    std::size_t sourceFloats = 0, destinationFloats = 0;
};

// The whole frame in packed buffers whose rows hold the given pixel counts.
OpenCLFrame PackedFrame(int width, int height, unsigned sourceRowLength, unsigned destinationRowLength);
// The frame of two host images (bounds and row bytes as the host reports
// them) and a render window in canonical pixels; nullopt when a row length is
// no whole number of floats or shorter than its row, or when the window lies
// outside either image.
std::optional<OpenCLFrame> HostFrame(OfxRectI sourceBounds, int sourceRowBytes, OfxRectI destinationBounds,
                                     int destinationRowBytes, OfxRectI window);

// True when the kernel drew the frame's window. False (logged) when it could
// not: the destination is then untouched and no capture was written, and the
// caller draws the frame itself.
bool RunOpenCLKernel(void* commandQueue, const OpenCLFrame& frame, const RenderParams& params, const float* source,
                     float* destination, int flagA, int flagB);
// The whole frame in packed buffers.
bool RunOpenCLKernel(void* commandQueue, int width, int height, const RenderParams& params, const float* source,
                     unsigned sourceRowLength, float* destination, unsigned destinationRowLength, int flagA, int flagB);

// Draws an OpenCL frame's window on the CPU: reads both buffers into memory,
// runs draw(in, out, count, x, y) on each row of the window (count pixels
// from frame position x, y), and writes those rows back, leaving the rest of
// the destination buffer as it was. False (logged) when a transfer fails.
bool RunOnHostCopies(void* commandQueue, const OpenCLFrame& frame, void* sourceBuffer, void* destinationBuffer,
                     const std::function<void(const float*, float*, int, int, int)>& draw);

// Test seam: with VXAI_OFX_TEST_KERNEL_FILE set, a queue builds the text of
// that file instead of the plug-in's kernel.

// "OpenCL Error: <status> <message>" at error level when status is not 0; 0.
int CheckError(int status, const char* message);
