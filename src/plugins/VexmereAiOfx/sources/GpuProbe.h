#pragma once
// The GPU devices the effect could render on, for the debug log.

#include <spdlog/logger.h>

namespace VexmereBeta2 {

// Lists every OpenCL device of every platform at debug level: name, hardware,
// software and OpenCL C versions and compute units. Does nothing (not even
// ask OpenCL) when the logger does not write debug lines.
void LogOpenCLDevices(spdlog::logger& log);

}  // namespace VexmereBeta2
