// The look-model framework at full HD: one style transfer of a 1920 x 1080
// image (two performers over four patches each, the half-precision networks
// on every pixel), and one style cube (two encodings, two predictions and two
// performers on the 32768-colour lattice).

#include "BenchMachine.h"

#include <Prismind/PrismindWrapper.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

using vxai::prismind::Image8;
using vxai::prismind::PixelLayout;

Image8 Scene(int w, int h, float r, float g, float b, unsigned seed) {
    Image8 image = *Image8::Create(w, h, PixelLayout::eARGB, true);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t(y) * w + x) * 4];
            const float shade = 0.5f + 0.5f * float(x) / w;
            p[0] = 255;
            p[1] = std::uint8_t(std::clamp(int(r * shade * 255) + noise(rng), 0, 255));
            p[2] = std::uint8_t(std::clamp(int(g * shade * 255) + noise(rng), 0, 255));
            p[3] = std::uint8_t(std::clamp(int(b * (1.0f - 0.3f * float(y) / h) * 255) + noise(rng), 0, 255));
        }
    return image;
}

// One wrapper for every benchmark (the models load once); null, with the
// benchmark marked as skipped, when they do not load.
vxai::prismind::PrismindWrapper* Wrapper(benchmark::State& state) {
    static auto* wrapper = [] {
        auto* w = new vxai::prismind::PrismindWrapper();
        if (!w->initializeModels()) {
            delete w;
            return static_cast<vxai::prismind::PrismindWrapper*>(nullptr);
        }
        return w;
    }();
    if (!wrapper) state.SkipWithError("the Prismind models did not load");
    return wrapper;
}

void BM_TransferStyleFullHD(benchmark::State& state) {
    auto* wrapper = Wrapper(state);
    if (!wrapper) return;
    const Image8 target = Scene(1920, 1080, 0.8f, 0.6f, 0.4f, 1);
    const Image8 style = Scene(640, 360, 0.3f, 0.5f, 0.7f, 2);
    wrapper->prepareTarget(target);
    wrapper->setStyle(style);
    for (auto _ : state) {
        auto out = wrapper->transferStyle(target);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TransferStyleFullHD)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GetStyleLUTWithTarget(benchmark::State& state) {
    auto* wrapper = Wrapper(state);
    if (!wrapper) return;
    const Image8 target = Scene(1920, 1080, 0.8f, 0.6f, 0.4f, 1);
    const Image8 style = Scene(1920, 1080, 0.3f, 0.5f, 0.7f, 2);
    for (auto _ : state) {
        auto lut = wrapper->getStyleLUTWithTarget(target, style);
        benchmark::DoNotOptimize(lut);
    }
}
BENCHMARK(BM_GetStyleLUTWithTarget)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
