// The video scopes of one frame: each scope at 1080p and 2160p from an
// RGBA32F picture-like frame (the main thread's share of showing it is
// scope_display_bench's).

#include "BenchMachine.h"
#include "BenchScopes.h"
#include "Core/Scopes.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace {

using namespace vxai;

gpu::Context& TheContext() {
    static std::optional<gpu::Context> context = gpu::Context::create();
    return *context;
}

void BM_Scope(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const auto scope = static_cast<ActiveScope>(state.range(2));
    gpu::Context& ctx = TheContext();
    const gpu::Texture frame = bench::ScopeFrame(ctx, w, h);
    for (auto _ : state) {
        auto picture = GetScopeImage(ctx, frame, scope);
        benchmark::DoNotOptimize(picture);
    }
    state.SetLabel(bench::ScopeName(state.range(2)));
}

}  // namespace

BENCHMARK(BM_Scope)->Apply(bench::ScopeSizes);

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
