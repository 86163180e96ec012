#pragma once
// What the figures were measured on: the processor's model and the compute
// device (its threads and the vector instruction set its kernels run with),
// added to the context that the benchmark prints above its table.

#include "GPU/Context.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace vxai::bench {

inline std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown";
}

inline void DescribeMachine() {
    benchmark::AddCustomContext("cpu_model", CpuModel());
    auto context = gpu::Context::create();
    benchmark::AddCustomContext("compute_device", context ? context->deviceName() : "none");
}

// The main of a benchmark program: the machine's description, then the
// benchmarks its arguments select; 1 for an argument it does not know.
inline int RunBenchmarks(int argc, char** argv) {
    DescribeMachine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vxai::bench
