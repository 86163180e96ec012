// The video scopes of one frame: each scope at 1080p and 2160p from an
// RGBA32F picture-like frame (the main thread's share of showing it is
// scope_display_bench's).

#include "BenchMachine.h"
#include "Core/Scopes.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

namespace {

using namespace vxai;

gpu::Context& TheContext() {
    static std::optional<gpu::Context> context = gpu::Context::create();
    return *context;
}

// Smooth gradients with some texture, like a graded picture.
gpu::Texture Frame(int w, int h) {
    std::vector<float> p(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* t = &p[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const float u = float(x) / float(w), v = float(y) / float(h);
            t[0] = 0.5f + 0.4f * std::sin(6.0f * u + 2.0f * v);
            t[1] = 0.45f + 0.35f * std::cos(4.0f * v - 3.0f * u);
            t[2] = 0.4f + 0.3f * std::sin(9.0f * u * v);
            t[3] = 1.0f;
        }
    auto texture = gpu::Texture::create2D(TheContext(), TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    texture->write(std::as_bytes(std::span(p)));
    return std::move(*texture);
}

void BM_Scope(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto scope = static_cast<ActiveScope>(state.range(2));
    gpu::Context& ctx = TheContext();
    const gpu::Texture frame = Frame(w, h);
    for (auto _ : state) {
        auto picture = GetScopeImage(ctx, frame, scope);
        benchmark::DoNotOptimize(picture);
    }
    static const char* names[] = {"", "waveform", "parade", "vectorscope", "zones"};
    state.SetLabel(names[state.range(2)]);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (auto size : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int scope = 1; scope <= 4; ++scope) b->Args({size.first, size.second, scope});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Scope)->Apply(Sizes);

int main(int argc, char** argv) {
    vxai::bench::DescribeMachine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
