// The graded previews of shot versions on a 1080p clip, on the compute
// layer's CPU backend with identity and gamut-limit documents (every grade
// needs them), offscreen:
//
// - BM_MatchChoicesUncached: matchReferenceListFn for a five-candidate
//   version that is not cached yet (one frame read at the match time, scaled
//   to fit 132 x 96, five pipeline runs, the row built).
// - BM_VersionsRebuildTenUncached: the versions panel listing a shot with ten
//   versions none of which has a preview yet (ten frames read and scaled to
//   fit 227 x 128, ten pipeline runs, ten rows).
//
// The clip is made once per run with the ffmpeg command line in a temporary folder.

#include "AppHarness.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"
#include "ui/match/MatchReferenceListWidget.h"
#include "ui/match/VersionsPanel.h"

#include "Core/LUTCache.h"
#include "Core/project/Asset.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include "BenchMachine.h"
#include "support/BaseLooks.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path MakeClip() {
    char tmpl[] = "/tmp/vxai_versions_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    const fs::path clip = fs::path(dir ? dir : "/tmp") / "clip1080.mov";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=24:d=2 -c:v libx264 -preset veryfast "
        "-pix_fmt yuv420p '" + clip.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return clip;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "versions_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// A harness over the real facade with the CPU backend and the built-in documents,
// holding one shot of a 1080p clip with `versions` versions of five candidates.
struct World {
    explicit World(int versions) {
        App();
        vxai::MediaEngine::MediaIO::RegisterExtensions();
        clip = MakeClip();
        if (clip.empty()) return;
        const fs::path looks = clip.parent_path() / vxai::kLookFolderName;
        vxai::bench::WriteBaseLooks(looks);
        vxai::testing::AppHarness::Options options;
        options.initialize = false;
        harness = std::make_unique<vxai::testing::AppHarness>(options);
        auto gpu = std::make_unique<vxai::gpu::Context>(std::move(*vxai::gpu::Context::create()));
        auto cache = vxai::LUTCache::CreateForLookFolder(*gpu, looks);
        harness->context().initialize(std::move(gpu), std::move(cache));
        auto& project = harness->context().getProjectState();
        project.assets.emplace("asset", vxai::Asset("asset", clip));
        vxai::Shot shot("shot", "clip");
        shot.assetUUID = "asset";
        for (int i = 0; i < versions; ++i) {
            vxai::ShotVersion v;
            v.cdlVariations.resize(5);
            for (int c = 0; c < 5; ++c) v.cdlVariations[c].saturation = 0.8 + 0.1 * c;
            v.matchInfo.timeStamp = 0.5f;
            shot.versions.push_back(v);
        }
        project.appendSceneWithNewShots({shot});
        harness->context().getUIState().timeline.activeShotUuid = "shot";
    }
    vxai::AppToUI& facade() { return harness->facade(); }
    const vxai::Shot& shot() { return harness->context().getProjectState().timeline.scenes.back().shots.back(); }

    fs::path clip;
    std::unique_ptr<vxai::testing::AppHarness> harness;
};

void BM_MatchChoicesUncached(benchmark::State& state) {
    World world(1);
    if (!world.harness) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    vxai::MatchReferenceListWidget list(&world.facade(), nullptr);
    const std::string version = world.shot().versions.back().uuid;
    for (auto _ : state) {
        list.clearCache();
        world.facade().matchReferenceListFn(version);
        benchmark::DoNotOptimize(list.count());
    }
    if (list.count() != 5) state.SkipWithError("the row was not built");
}
BENCHMARK(BM_MatchChoicesUncached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VersionsRebuildTenUncached(benchmark::State& state) {
    World world(10);
    if (!world.harness) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        vxai::VersionsPanel panel;  // a new panel has no previews
        panel.initialize(&world.facade());
        world.facade().activeShotChanged.notify();
        rows = panel.list()->count();
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 10) state.SkipWithError("the rows were not built");
}
BENCHMARK(BM_VersionsRebuildTenUncached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
