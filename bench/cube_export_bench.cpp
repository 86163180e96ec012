// The shot export of "Export Shot as Cube" after the Export click: a 65^3
// table of a CDL grade with an input transform before it and an output
// transform after it (both 33^3, resized to 65), the look-building
// parameters baked on the compute device, the chain combined and written as
// .cube text through a temporary file (BakeShotCube, then writeCubeFile).
//
// Counter: exports_per_second.

#include "ui/dialogs/ExportAsLutPopup.h"

#include "BenchMachine.h"
#include "support/CubeExportLooks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using bench::kExportOdt;

struct World {
    fs::path dir;
    gpu::Context ctx;
    std::unique_ptr<LUTCache> cache;
    Shot shot = bench::ExportShot("S");

    World() : ctx(std::move(*gpu::Context::create())) {
        char tmpl[] = "/tmp/vxai_cube_bench_XXXXXX";
        dir = ::mkdtemp(tmpl);
        cache = LUTCache::CreateForLookFolder(ctx, bench::WriteExportLookFolder(dir));
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void BM_ShotExport65WithIdtAndOdt(benchmark::State& state) {
    static World w;
    const fs::path file = w.dir / "shot.cube";
    for (auto _ : state) {
        const BakedCube baked = BakeShotCube(*w.cache, w.ctx, w.shot, kExportOdt, 65, ColorPipeline::Advanced);
        if (!baked.lut || !baked.lut->writeCubeFile(file, "bench")) state.SkipWithError("the export failed");
    }
    state.counters["exports_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShotExport65WithIdtAndOdt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
