#include "OpenCLRender.h"

#include "PluginLog.h"

#include <CL/cl.h>

#include <vector>

int CheckError(int status, const char* message) {
    if (status != CL_SUCCESS) glLog::GetLogger()->error("OpenCL Error: {} {}", status, message);
    return 0;
}

bool RunOpenCLKernel(void*, int, int, const RenderParams&, const float*, unsigned, float*, unsigned, int, int) {
    CheckError(CL_INVALID_KERNEL, "Skipping OpenCL processing due to invalid kernel");
    return false;
}

void SetOpenCLKernelSourceForTests(const char*) {}

bool RunOnHostCopies(void* commandQueue, int width, int height, void* sourceBuffer, void* destinationBuffer,
                     const std::function<void(const float*, float*)>& draw) {
    auto queue = static_cast<cl_command_queue>(commandQueue);
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4 * sizeof(float);
    if (!queue || !sourceBuffer || !destinationBuffer || width <= 0 || height <= 0) return false;
    std::vector<float> src(bytes / sizeof(float)), dst(bytes / sizeof(float));
    cl_int status = clEnqueueReadBuffer(queue, static_cast<cl_mem>(sourceBuffer), CL_TRUE, 0, bytes, src.data(), 0,
                                        nullptr, nullptr);
    if (status != CL_SUCCESS) {
        CheckError(status, "clEnqueueReadBuffer failed with error");
        return false;
    }
    draw(src.data(), dst.data());
    status = clEnqueueWriteBuffer(queue, static_cast<cl_mem>(destinationBuffer), CL_TRUE, 0, bytes, dst.data(), 0,
                                  nullptr, nullptr);
    if (status != CL_SUCCESS) {
        CheckError(status, "clEnqueueWriteBuffer failed with error");
        return false;
    }
    return true;
}
