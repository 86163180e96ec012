// Grade values: converting and sampling a grade, hashing look parameters.
#include "Shared/CDLValue.h"
#include "Shared/CMParams.h"

#include <benchmark/benchmark.h>

namespace {

// One fixed grade for all benchmarks here. Red and blue are pushed in opposite directions around
// each wheel's middle, 0 for lift and 1 for gamma and gain, so the channels differ.
vxai::CDLValue SampleGrade() {
    using Mode = vxai::ColorWheelValue::ControlMode;
    vxai::CDLValue c;
    c.liftValue = vxai::ColorWheelValue::fromRgb({0.05f, 0.0f, -0.05f}, Mode::Lift);
    c.gammaValue = vxai::ColorWheelValue::fromRgb({1.1f, 1.0f, 0.9f}, Mode::Gamma);
    c.gainValue = vxai::ColorWheelValue::fromRgb({1.2f, 1.0f, 0.8f}, Mode::Gain);
    c.temperature = 300.0;
    c.contrast = 1.2;
    c.saturation = 0.9;
    return c;
}

void BM_GenerateLUT(benchmark::State& state) {
    const vxai::CDLValue grade = SampleGrade();
    const int n = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(vxai::GenerateLUT(grade, n));
    // An item is one table entry: 4,913 for n = 17 and 274,625 for n = 65. Items per second thus
    // stay comparable between sizes.
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
}
BENCHMARK(BM_GenerateLUT)->Arg(17)->Arg(33)->Arg(65);

void BM_SopFromCDL(benchmark::State& state) {
    const vxai::CDLValue grade = SampleGrade();
    for (auto _ : state) benchmark::DoNotOptimize(vxai::SOPValue::fromCDLValue(grade));
}
BENCHMARK(BM_SopFromCDL);

// Each iteration makes both calls, so the time is the sum of building the block and hashing. The
// parameters are set once, outside the loop.
void BM_CMParamsBlockAndHash(benchmark::State& state) {
    vxai::CMParams p;
    p.cdl = SampleGrade();
    p.modifiersFlag = true;
    p.preProcessUID = "5B0C6E1A-8D1E-4C55-9C1B-0A7C2C2D9E11";
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.toCMParamsStruct());
        benchmark::DoNotOptimize(p.hash());
    }
}
BENCHMARK(BM_CMParamsBlockAndHash);

}  // namespace

BENCHMARK_MAIN();
