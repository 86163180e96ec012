/*
 * Writes the OpenCL devices to the debug log, platform by platform. Lists and texts are each asked
 * for twice, first for the size and then for the content. A failed platform query ends the
 * listing, while a failed device query skips only that platform.
 */
#include "GpuProbe.h"

#include <CL/cl.h>

#include <string>
#include <vector>

namespace VexmereBeta2 {

namespace {

std::string DeviceText(cl_device_id device, cl_device_info what) {
    size_t size = 0;
    // Any failure gives an empty text, so the log line still appears with a blank value; the cap
    // keeps an absurd reported size from being allocated.
    if (clGetDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0 || size > 65536) return {};
    std::string text(size, '\0');
    // The reported size includes the terminating null, which is stripped below so that it does not
    // reach the log.
    if (clGetDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

void LogOpenCLDevices(spdlog::logger& log) {
    if (!log.should_log(spdlog::level::debug)) return;
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) return;
    std::vector<cl_platform_id> platforms(platformCount);
    if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) return;
    for (cl_platform_id platform : platforms) {
        cl_uint deviceCount = 0;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount) != CL_SUCCESS || deviceCount == 0)
            continue;
        std::vector<cl_device_id> devices(deviceCount);
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, deviceCount, devices.data(), nullptr) != CL_SUCCESS) continue;
        for (cl_uint i = 0; i < deviceCount; ++i) {
            // Numbering restarts at 1 on each platform.
            const unsigned n = i + 1;
            // Stays 0 in the log when the query fails, as its status is not checked.
            cl_uint units = 0;
            clGetDeviceInfo(devices[i], CL_DEVICE_MAX_COMPUTE_UNITS, sizeof units, &units, nullptr);
            log.debug("{}. Device: {}", n, DeviceText(devices[i], CL_DEVICE_NAME));
            log.debug(" {}.{} Hardware version: {}", n, 1, DeviceText(devices[i], CL_DEVICE_VERSION));
            log.debug(" {}.{} Software version: {}", n, 2, DeviceText(devices[i], CL_DRIVER_VERSION));
            log.debug(" {}.{} OpenCL C version: {}", n, 3, DeviceText(devices[i], CL_DEVICE_OPENCL_C_VERSION));
            log.debug(" {}.{} Parallel compute units: {}", n, 4, units);
        }
    }
}

}  // namespace VexmereBeta2
