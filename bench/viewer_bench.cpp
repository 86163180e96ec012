// The viewer's main-thread cost of one played frame: from the player's
// playerFrameChanged notification to the painted video surface (the copy
// into the presentation surface, its read-back, the paint of the GPU widget
// and of the overlay over it), at 1080p and 2160p, for the 8-bit and the
// float texel formats the player hands out. The real viewer panel runs
// offscreen over the application test harness (CPU GPU backend), 960 x 700
// with its own tool manager.
#include "AppHarness.h"
#include "support/BenchFixture.h"
#include "BenchMachine.h"
#include "BenchScopes.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/viewer/MediaPlayer.h"
#include "ui/viewer/VideoContentsLabel.h"
#include "ui/widgets/tools/ExposureSelection.h"
#include "ui/widgets/tools/MatchRegionSelection.h"
#include "ui/widgets/tools/ToolManager.h"
#include "ui/widgets/tools/ToolWidget.h"

#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

using namespace vxai;
using namespace vxai::testing;

namespace {

struct Player {
    Player() {
        tools.registerTool(std::make_unique<ExposureSelection>());
        tools.registerTool(std::make_unique<MatchRegionSelection>());
        SetToolManagerSource([this] { return &tools; });
        player.initialize(&harness.facade());
        player.resize(960, 700);
        player.show();
        QApplication::processEvents();
        harness.drainBus();
    }
    static AppHarness::Options options() {
        AppHarness::Options o;
        o.gpu = true;
        return o;
    }
    AppHarness harness{options()};
    ToolManager tools{&harness.facade()};
    MediaPlayer player;
};

gpu::Texture Frame(gpu::Context& ctx, int w, int h, bool asFloat) {
    gpu::Texture frame = bench::ScopeFrame(ctx, w, h);
    if (asFloat) return frame;
    return std::move(*frame.convertTo(ctx, TexelFormat::RGBA8UB));
}

void BM_FrameToPaintedSurface(benchmark::State& state) {
    Player& f = bench::Fixture<Player>::get();
    AppToUI& facade = f.harness.facade();
    const glm::ivec2 size(int(state.range(0)), int(state.range(1)));
    const gpu::Texture frame = Frame(*facade.getGPUContext(), size.x, size.y, state.range(2) != 0);
    GpuWidget* surface = f.player.videoSurface()->gpuWidget();
    for (auto _ : state) {
        facade.playerFrameChanged.notify(&frame, size);
        surface->repaint();  // the paint Qt would run next, done at once
    }
    f.harness.drainBus();
    state.SetLabel(state.range(2) ? "RGBA32F" : "RGBA8UB");
    state.counters["surface_w"] = surface->width();
    state.counters["surface_h"] = surface->height();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameToPaintedSurface)
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return vxai::bench::RunBenchmarks(argc, argv, nullptr, [] { vxai::bench::Fixture<Player>::end(); });
}
