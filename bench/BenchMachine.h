#pragma once
// What the figures were measured on: the processor's model and the compute
// device (its threads and the vector instruction set its kernels run with),
// added to the context that the benchmark prints above its table.

#include "GPU/Context.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// "Machine: <processor>; <compute device>; load average a b c", the line a
// benchmark prints above the figures it sums up after its table.
inline std::string MachineLine() {
    double load[3] = {0, 0, 0};
    const int loads = getloadavg(load, 3);
    const auto context = gpu::Context::create();
    char text[128];
    std::snprintf(text, sizeof text, "; load average %.2f %.2f %.2f", loads > 0 ? load[0] : 0.0,
                  loads > 1 ? load[1] : 0.0, loads > 2 ? load[2] : 0.0);
    return "Machine: " + CpuModel() + "; " + (context ? context->deviceName() : "no compute device") + text;
}

// The main of a benchmark program: the machine's description, then the
// benchmarks its arguments select, reported through `reporter` when there is
// one, then `after` (a summary, a clean-up) before the library shuts down; 1
// for an argument it does not know.
inline int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr,
                         const std::function<void()>& after = {}) {
    DescribeMachine();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (reporter)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    if (after) after();
    benchmark::Shutdown();
    return 0;
}

}  // namespace vxai::bench
