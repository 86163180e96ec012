// The main thread's share of a played frame's scope: the player delivers the
// A2BGR10 scope picture through updateScopesFn, and the scopes display reads
// it back, converts it to a Qt image and scales it into its pane (delivery);
// then it paints the pane with its scale, graticule or legend (paint). Each
// scope of a 1080p and a 2160p frame, in a 600 x 400 display on the offscreen
// platform, with the CPU backend of the GPU layer.

#include "BenchMachine.h"
#include "BenchScopes.h"
#include "AppHarness.h"

#include "app-context/facade/AppToUI.h"
#include "ui/widgets/Resources.h"
#include "ui/scopes/ScopesVideoWidget.h"

#include "Core/Scopes.h"
#include "GPU/Context.h"
#include "GPU/Texture.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <optional>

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

// The picture the player delivers for `scope` of a w x h frame.
std::optional<gpu::Texture> Delivered(Display& d, int w, int h, ActiveScope scope) {
    const gpu::Texture frame = bench::ScopeFrame(d.context(), w, h);
    auto picture = GetScopeImage(d.context(), frame, scope);
    if (!picture) return std::nullopt;
    auto packed = picture->convertTo(d.context(), TexelFormat::A2BGR10);
    if (!packed) return std::nullopt;
    return std::move(*packed);
}

// The display showing state's scope, and the picture the player delivers for it.
const gpu::Texture* Prepare(Display& d, benchmark::State& state, std::optional<gpu::Texture>& packed) {
    const auto scope = static_cast<ActiveScope>(state.range(2));
    d.widget.setActiveScope(scope);
    state.SetLabel(bench::ScopeName(state.range(2)));
    packed = Delivered(d, int(state.range(0)), int(state.range(1)), scope);
    if (!packed) state.SkipWithError("no scope picture");
    return packed ? &*packed : nullptr;
}

void BM_ScopeDelivery(benchmark::State& state) {
    Display& d = Display::get();
    std::optional<gpu::Texture> packed;
    const gpu::Texture* picture = Prepare(d, state, packed);
    if (!picture) return;
    for (auto _ : state) {
        d.harness.facade().updateScopesFn(picture);
        benchmark::DoNotOptimize(d.widget.pane(0).pixmap);
    }
    d.harness.drainBus();  // the ScopeChanged of the scope switch
}

void BM_ScopePaint(benchmark::State& state) {
    Display& d = Display::get();
    std::optional<gpu::Texture> packed;
    const gpu::Texture* picture = Prepare(d, state, packed);
    if (!picture) return;
    d.harness.facade().updateScopesFn(picture);
    QImage canvas(d.widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        d.widget.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    d.harness.drainBus();
}

}  // namespace

BENCHMARK(BM_ScopeDelivery)->Apply(bench::ScopeSizes);
BENCHMARK(BM_ScopePaint)->Apply(bench::ScopeSizes);

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
