#pragma once
// The effect's OpenCL render path on the host's command queue (pocl on the
// CPU here): the kernel "applyEffectKernel", built from its source text once
// per queue, grades the frame from the render block as the CPU kernel does,
// and the two captures are read back.

#include "RenderParams.h"

#include <functional>

// True when the kernel drew the frame. False (logged) when it could not: the
// destination is then untouched and no capture was written, and the caller
// draws the frame itself.
bool RunOpenCLKernel(void* commandQueue, int width, int height, const RenderParams& params, const float* source,
                     unsigned sourceRowLength, float* destination, unsigned destinationRowLength, int flagA, int flagB);

// Draws an OpenCL frame on the CPU: reads the source buffer into memory,
// runs draw(source, destination) on width x height RGBA floats, writes the
// destination buffer. False (logged) when a transfer fails.
bool RunOnHostCopies(void* commandQueue, int width, int height, void* sourceBuffer, void* destinationBuffer,
                     const std::function<void(const float*, float*)>& draw);

// Test seam: with VXAI_OFX_TEST_KERNEL_FILE set, a queue builds the text of
// that file instead of the plug-in's kernel.

// "OpenCL Error: <status> <message>" at error level when status is not 0; 0.
int CheckError(int status, const char* message);
