// The main thread's share of a played frame's scope: the player delivers the
// A2BGR10 scope picture through updateScopesFn, and the scopes display reads
// it back, converts it to a Qt image and scales it into its pane (delivery);
// then it paints the pane with its scale, graticule or legend (paint). Each
// scope of a 1080p and a 2160p frame, in a 600 x 400 display on the offscreen
// platform, with the CPU backend of the GPU layer.

#include "BenchMachine.h"
#include "AppHarness.h"

#include "app-context/facade/AppToUI.h"
#include "ui/Resources.h"
#include "ui/ScopesVideoWidget.h"

#include "Core/Scopes.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace vxai;

// One harness and one display for the whole program (the message receiver
// is installed once per process).
struct Display {
    Display() {
        widget.setAttribute(Qt::WA_DontShowOnScreen);
        widget.resize(600, 400);
        widget.initialize(&harness.facade());
        widget.show();
        QCoreApplication::processEvents();
    }
    gpu::Context& context() { return *harness.facade().getGPUContext(); }
    static Display& get() {
        static Display* display = new Display;  // lives until the process ends, as the QApplication does
        return *display;
    }

    static QApplication& application() {
        static int argc = 1;
        static char name[] = "scope_display_bench";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication* app = [] {
            auto* made = new QApplication(argc, argv);
            EnsureUiResources();  // the zones legend
            return made;
        }();
        return *app;
    }

    QApplication& app = application();
    testing::AppHarness harness{[] {
        testing::AppHarness::Options o;
        o.gpu = true;
        return o;
    }()};
    ScopesVideoWidget widget;
};

// Smooth gradients with some texture, like a graded picture.
gpu::Texture Frame(gpu::Context& context, int w, int h) {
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
    auto texture = gpu::Texture::create2D(context, TexelFormat::RGBA32F, 1, glm::ivec2(w, h));
    texture->write(std::as_bytes(std::span(p)));
    return std::move(*texture);
}

// The picture the player delivers for `scope` of a w x h frame.
std::optional<gpu::Texture> Delivered(Display& d, int w, int h, ActiveScope scope) {
    const gpu::Texture frame = Frame(d.context(), w, h);
    auto picture = GetScopeImage(d.context(), frame, scope);
    if (!picture) return std::nullopt;
    auto packed = picture->convertTo(d.context(), TexelFormat::A2BGR10);
    if (!packed) return std::nullopt;
    return std::move(*packed);
}

const char* Name(ActiveScope scope) {
    static const char* names[] = {"", "waveform", "parade", "vectorscope", "zones"};
    return names[static_cast<int>(scope)];
}

void BM_ScopeDelivery(benchmark::State& state) {
    Display& d = Display::get();
    const auto scope = static_cast<ActiveScope>(state.range(2));
    d.widget.setActiveScope(scope);
    const auto packed = Delivered(d, int(state.range(0)), int(state.range(1)), scope);
    if (!packed) {
        state.SkipWithError("no scope picture");
        return;
    }
    for (auto _ : state) {
        d.harness.facade().updateScopesFn(&*packed);
        benchmark::DoNotOptimize(d.widget.pane(0).pixmap);
    }
    d.harness.drainBus();  // the ScopeChanged of the scope switch
    state.SetLabel(Name(scope));
}

void BM_ScopePaint(benchmark::State& state) {
    Display& d = Display::get();
    const auto scope = static_cast<ActiveScope>(state.range(2));
    d.widget.setActiveScope(scope);
    const auto packed = Delivered(d, int(state.range(0)), int(state.range(1)), scope);
    if (!packed) {
        state.SkipWithError("no scope picture");
        return;
    }
    d.harness.facade().updateScopesFn(&*packed);
    QImage canvas(d.widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        d.widget.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    d.harness.drainBus();
    state.SetLabel(Name(scope));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (auto size : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int scope = 1; scope <= 4; ++scope) b->Args({size.first, size.second, scope});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ScopeDelivery)->Apply(Sizes);
BENCHMARK(BM_ScopePaint)->Apply(Sizes);

int main(int argc, char** argv) {
    vxai::bench::DescribeMachine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
