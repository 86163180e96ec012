#pragma once
// The desktop application's real main window (offscreen, 1900 x 1150) over
// the real general, grading and player systems (Qt message bus, the compute
// layer's CPU backend), and with `analysis` the real frame-analysis system,
// for the benchmarks that time an action to the paint of the viewer; and the
// main of such a benchmark program, whose run's temporary folder it hands
// out (its clips are made there).

#include "BenchDesktop.h"
#include "BenchFixture.h"
#include "BenchLoop.h"
#include "../BenchMachine.h"
#include "AppHarness.h"

#include "app-context/player/App_Player.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/GpuWidget.h"

#include "Core/LUTCache.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vxai::bench {

// The temporary folder of the run (set by RunWindowBenchmarks).
inline std::filesystem::path& WindowBenchRoot() {
    static std::filesystem::path root;
    return root;
}

class BenchWindow {
public:
    explicit BenchWindow(bool analysis) : h(testing::AppHarness::RealDesktop(analysis)) {}
    ~BenchWindow() {
        if (App_Player* p = player()) {
            p->setPresentObserver(nullptr);
            p->setRenderStage(nullptr);
        }
        window.reset();
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;

    // Initialises the context over the look folder `looks` (after `prepare`,
    // given the new LUT cache, succeeds) and shows the window; whether all of
    // it, the viewer's surface included, is there.
    bool open(const std::filesystem::path& looks, const std::function<bool(LUTCache&)>& prepare = nullptr) {
        MediaEngine::MediaIO::RegisterExtensions();
        auto gpu = std::make_unique<gpu::Context>(std::move(*gpu::Context::create()));
        auto cache = LUTCache::CreateForLookFolder(*gpu, looks);
        if (!cache || (prepare && !prepare(*cache))) return false;
        if (!h.context().initialize(std::move(gpu), std::move(cache))) return false;
        window = std::make_unique<MainWindow>(&h.facade(), nullptr);
        window->resize(1900, 1150);
        window->show();
        surface = window->findChild<GpuWidget*>("_videoGpuWidget");
        if (!surface) return false;
        paints.emplace(surface);
        return true;
    }

    App_Player* player() { return dynamic_cast<App_Player*>(h.context().getPlayer()); }

    testing::AppHarness h;
    std::unique_ptr<MainWindow> window;
    GpuWidget* surface = nullptr;
    std::optional<PaintCounter> paints;

};

// The main of a window benchmark whose fixture is `Window` (Fixture<Window>).
template <typename Window>
int RunWindowBenchmarks(int argc, char** argv) {
    DesktopBench desktop(argc, argv);
    WindowBenchRoot() = desktop.root();
    return RunBenchmarks(argc, argv, nullptr, [] { Fixture<Window>::end(); });
}

}  // namespace vxai::bench
