// The shot export of "Export Shot as Cube" after the Export click: a 65^3
// table of a CDL grade with an input transform before it and an output
// transform after it (both 33^3, resized to 65), the look-building
// parameters baked on the compute device, the chain combined and written as
// .cube text through a temporary file (BakeShotCube, then writeCubeFile).
//
// Counter: exports_per_second.

#include "project-state/ProjectState.h"
#include "ui/ExportAsLutPopup.h"

#include "Core/LUTCache.h"
#include "Shared/X01LUT.h"

#include "BenchLooks.h"
#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace vxai;

constexpr char kIdt[] = "BENCH-IDT";
constexpr char kOdt[] = "BENCH-ODT";

struct World {
    fs::path dir;
    gpu::Context ctx;
    std::unique_ptr<LUTCache> cache;
    Shot shot{"S", "bench shot"};

    World() : ctx(std::move(*gpu::Context::create())) {
        char tmpl[] = "/tmp/vxai_cube_bench_XXXXXX";
        dir = ::mkdtemp(tmpl);
        const fs::path base = dir / kLookFolderName;
        bench::WriteDoc(base / kUtilityFolderName, IDENTITY_1D_UID, X01LUT(1, 1024));
        bench::WriteDoc(base / kUtilityFolderName, IDENTITY_3D_UID, X01LUT(3, 33));
        for (const char* uid : {GAMUT_LIMIT_R_UID, GAMUT_LIMIT_G_UID, GAMUT_LIMIT_B_UID})
            bench::WriteDoc(base / kGamutLimitFolderName, uid, bench::Warp(33, 0.1f));
        bench::WriteDoc(base / "IDT", kIdt, bench::Warp(33, 0.2f));
        bench::WriteDoc(base / "ODT", kOdt, bench::Warp(33, 0.3f));
        cache = LUTCache::CreateForLookFolder(ctx, base);
        shot.idtUUID = kIdt;
        shot.CDL.saturation = 1.2;
        shot.CDL.contrast = 1.1;
        shot.cmParam.satFlag = true;
        shot.cmParam.sat = 0.2f;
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
        const BakedCube baked = BakeShotCube(*w.cache, w.ctx, w.shot, kOdt, 65, ColorPipeline::Advanced);
        if (!baked.lut || !baked.lut->writeCubeFile(file, "bench")) state.SkipWithError("the export failed");
    }
    state.counters["exports_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShotExport65WithIdtAndOdt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    vxai::bench::DescribeMachine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
