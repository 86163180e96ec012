// One style match of a full-HD target to a reference, end to end (model
// object creation, style and target encoding, the transfer: LUT on the
// lattice, applied to every pixel, and the LUT text), then each of its steps
// alone, the white balance, and the image conversions between the program's
// float images and the scripts' 8-bit bytes.

#include "BenchMachine.h"

#include <Core/AppEnvironment.h>
#include <ML/MLRuntime.h>
#include <ML/StyleMatcher.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

// Builds a noisy test picture from a mean colour: red ramps from left to right, green from top to
// bottom, blue has no ramp, and each channel gets noise of up to 0.15 either way before the clamp
// to 0..1. With a red mean of 0.3, the left edge centres on 0.3 - 0.5 * 0.3 = 0.15 and the right
// edge on nearly 0.45. The fixed seed gives the same pixels for the same arguments, so runs stay
// comparable.
std::unique_ptr<vxai::CPUImage> Scene(int w, int h, glm::vec3 mean, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> n(-0.15f, 0.15f);
    std::vector<glm::vec3> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                glm::clamp(mean + glm::vec3(float(x) / w - 0.5f, float(y) / h - 0.5f, 0.0f) * 0.3f +
                               glm::vec3(n(rng), n(rng), n(rng)),
                           0.0f, 1.0f);
    return vxai::CPUImage::createFromRGBPixels(px, {w, h});
}

// Built on the first call and kept until the process ends, so the rows share one picture and the
// returned reference stays valid.
const vxai::CPUImage& Target() {
    static const auto image = Scene(1920, 1080, {0.3f, 0.4f, 0.5f}, 1);
    return *image;
}
// The warm mean and the other seed set this picture apart from the bluish target, so the match has
// a real colour shift to work out.
const vxai::CPUImage& Reference() {
    static const auto image = Scene(1920, 1080, {0.6f, 0.45f, 0.3f}, 2);
    return *image;
}

// The static initialiser runs once per process, so a failed start is remembered, not retried, and
// each benchmark that asks is skipped. The order of the && chain matters: both paths are tested
// before they are dereferenced, and Python is queried only after Initialize succeeds.
bool StartRuntime(benchmark::State& state) {
    static bool ok = [] {
        auto onnx = vxai::GetResourcePath("Onnx");
        auto python = vxai::GetResourcePath("Python");
        return onnx && python && vxai::ml::Initialize(*onnx, *python) && vxai::ml::PythonReady();
    }();
    if (!ok) state.SkipWithError("machine-learning runtime did not start");
    return ok;
}

// Every caller runs StartRuntime first and returns if it fails.
vxai::ml::StyleMatcher NewMatcher() { return *vxai::ml::StyleMatcher::Create(vxai::ml::MatchingModel::kDefault); }

void BM_StyleMatchFullHD(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    for (auto _ : state) {
        // Created inside the loop, so that model object creation counts towards the end-to-end
        // time.
        auto sm = NewMatcher();
        sm.setStyle(Reference());
        sm.prepareTarget(Target());
        auto out = sm.transferStyle(Target());
        auto lut = sm.getLut();
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(lut);
    }
}
BENCHMARK(BM_StyleMatchFullHD)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StyleMatcherCreate(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    for (auto _ : state) benchmark::DoNotOptimize(NewMatcher());
}
BENCHMARK(BM_StyleMatcherCreate)->Unit(benchmark::kMillisecond)->Iterations(10);

// The matcher is made before the loop, which leaves only the style encoding in the time; the same
// object takes the style again on each pass.
void BM_StyleMatcherSetStyle(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    auto sm = NewMatcher();
    for (auto _ : state) sm.setStyle(Reference());
}
BENCHMARK(BM_StyleMatcherSetStyle)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StyleMatcherPrepareTarget(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    auto sm = NewMatcher();
    for (auto _ : state) sm.prepareTarget(Target());
}
BENCHMARK(BM_StyleMatcherPrepareTarget)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StyleMatcherTransfer(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    auto sm = NewMatcher();
    // Style and target are set once outside the timing, so the loop measures the transfer alone.
    sm.setStyle(Reference());
    sm.prepareTarget(Target());
    for (auto _ : state) benchmark::DoNotOptimize(sm.transferStyle(Target()));
}
BENCHMARK(BM_StyleMatcherTransfer)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StyleMatcherLutText(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    auto sm = NewMatcher();
    sm.setStyle(Reference());
    sm.prepareTarget(Target());
    (void)sm.transferStyle(Target());
    // The one untimed transfer above comes first, as in the end-to-end row, where the LUT is read
    // after transferStyle.
    for (auto _ : state) benchmark::DoNotOptimize(sm.getLut());
}
BENCHMARK(BM_StyleMatcherLutText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WhiteBalanceFullHD(benchmark::State& state) {
    if (!StartRuntime(state)) return;
    for (auto _ : state) {
        // Creation is inside the loop, so this row measures it together with the correction.
        auto awb = vxai::ml::AutoWhiteBalance::Create();
        benchmark::DoNotOptimize(awb->transferStyle(Target()));
    }
}
BENCHMARK(BM_WhiteBalanceFullHD)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImageToBytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vxai::ml::CpuImageToRGBU8(Target()));
}
BENCHMARK(BM_ImageToBytes)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BytesToImage(benchmark::State& state) {
    // Converted once ahead of the loop, to time only the way back to floats. The width and height
    // passed below must stay equal to those of Target().
    const auto bytes = vxai::ml::CpuImageToRGBU8(Target());
    for (auto _ : state)
        benchmark::DoNotOptimize(vxai::ml::RGBU8ToCpuImage(bytes.data(), bytes.size(), 1920, 1080));
}
BENCHMARK(BM_BytesToImage)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
