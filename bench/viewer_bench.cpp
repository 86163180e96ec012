// The viewer's main-thread cost of one played frame: from the player's
// playerFrameChanged notification to the painted video surface (the copy
// into the presentation surface, its read-back, the paint of the GPU widget
// and of the overlay over it), at 1080p and 2160p, for the 8-bit and the
// float texel formats the player hands out. The real main window runs
// offscreen over the UI test harness (CPU GPU backend); the surface keeps
// the panel's size in the 1400 x 1000 window.
#include "BenchMachine.h"
#include "UiHarness.h"

#include "app-context/facade/AppToUI.h"
#include "ui/GpuWidget.h"
#include "ui/MainWindowForm.h"
#include "ui/MediaPlayer.h"
#include "ui/VideoContentsLabel.h"

#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

using namespace vxai;
using namespace vxai::testing;

namespace {

struct Fixture {
    static Fixture& get() {
        static Fixture f;
        return f;
    }
    Fixture() {
        window->resize(1400, 1000);
        window->show();
        UiHarness::processEvents();
        ui.app().drainBus();
    }
    AppHarness::Options options() {
        AppHarness::Options o;
        o.gpu = true;
        return o;
    }
    UiHarness ui{options()};
    std::unique_ptr<MainWindow> window = ui.makeMainWindow();
};

gpu::Texture Frame(gpu::Context& ctx, int w, int h, bool asFloat) {
    std::vector<float> p(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* t = &p[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float u = float(x) / float(w), v = float(y) / float(h);
            t[0] = 0.5f + 0.4f * std::sin(6.0f * u + 2.0f * v);
            t[1] = 0.45f + 0.35f * std::cos(4.0f * v - 3.0f * u);
            t[2] = 0.4f + 0.3f * std::sin(9.0f * u * v);
            t[3] = 1.0f;
        }
    auto texture = gpu::Texture::create2D(ctx, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    texture->write(std::as_bytes(std::span(p)));
    if (asFloat) return std::move(*texture);
    return std::move(*texture->convertTo(ctx, TexelFormat::RGBA8UB));
}

void BM_FrameToPaintedSurface(benchmark::State& state) {
    Fixture& f = Fixture::get();
    AppToUI& facade = f.ui.app().facade();
    const glm::ivec2 size(int(state.range(0)), int(state.range(1)));
    const gpu::Texture frame = Frame(*facade.getGPUContext(), size.x, size.y, state.range(2) != 0);
    GpuWidget* surface = f.window->form()._mediaPlayerPanel->videoSurface()->gpuWidget();
    for (auto _ : state) {
        facade.playerFrameChanged.notify(&frame, size);
        surface->repaint();  // the paint Qt would run next, done at once
    }
    f.ui.app().drainBus();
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
    benchmark::Initialize(&argc, argv);
    vxai::bench::DescribeMachine();
    UiApplication();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
