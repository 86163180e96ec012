// One style match of a full-HD target to a reference, end to end: model
// object creation, style and target encoding, the transfer (LUT on the
// lattice, applied to every pixel) and the LUT text.

#include <Core/AppEnvironment.h>
#include <ML/MLRuntime.h>
#include <ML/StyleMatcher.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

namespace {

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

bool StartRuntime() {
    static bool ok = [] {
        auto onnx = vxai::GetResourcePath("Onnx");
        auto python = vxai::GetResourcePath("Python");
        return onnx && python && vxai::ml::Initialize(*onnx, *python) && vxai::ml::PythonReady();
    }();
    return ok;
}

void BM_StyleMatchFullHD(benchmark::State& state) {
    if (!StartRuntime()) {
        state.SkipWithError("machine-learning runtime did not start");
        return;
    }
    auto target = Scene(1920, 1080, {0.3f, 0.4f, 0.5f}, 1);
    auto reference = Scene(1920, 1080, {0.6f, 0.45f, 0.3f}, 2);
    for (auto _ : state) {
        auto sm = vxai::ml::StyleMatcher::Create(vxai::ml::MatchingModel::kDefault);
        sm->setStyle(*reference);
        sm->prepareTarget(*target);
        auto out = sm->transferStyle(*target);
        auto lut = sm->getLut();
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(lut);
    }
}
BENCHMARK(BM_StyleMatchFullHD)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
