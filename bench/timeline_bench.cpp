// The timeline of a 5,000-shot project (50 scenes of 100 shots, one in ten
// graded, every twentieth selected) in the real main window, offscreen, 1900
// x 1150, over the application test harness (its render controller answers
// "no picture yet", so this is the strip's own cost, not the thumbnails').
//
// BM_Rebuild: the strip filled from the project (rebuildTimelineFn: every
// scene header and shot tile), then its active shot, selection and markers
// (activeShotChanged, as the core notifies after a load), then its paint.
// Counters fill_ms, marks_ms and paint_ms split that time; items counts the tiles.
// BM_ScrollPage: the strip scrolled by one page (its scroll bar's page step)
// to the end of the paint that shows it, right and left by turns.

#include "AppHarness.h"
#include "support/BenchDesktop.h"
#include "support/BenchFixture.h"
#include "BenchMachine.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "project-state/ProjectState.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowForm.h"
#include "ui/timeline/TimelinePanel.h"

#include "Core/project/Shot.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace vxai;
using Clock = std::chrono::steady_clock;
constexpr int kScenes = 50;
constexpr int kShotsPerScene = 100;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Strip {
    Strip() {
        ProjectState& project = h.facade().getProjectState();
        project.timeline.scenes.clear();
        for (int s = 0; s < kScenes; ++s) {
            Scene scene;
            scene.uuid = "scene-" + std::to_string(s);
            scene.name = std::to_string(s + 1);
            for (int n = 0; n < kShotsPerScene; ++n) {
                const int index = s * kShotsPerScene + n;
                Shot shot("shot-" + std::to_string(index), "Shot " + std::to_string(s + 1) + "." + std::to_string(n + 1));
                if (index % 10 == 0) shot.CDL.saturation = 1.2;
                shot.isSelected = index % 20 == 0;
                scene.shots.push_back(std::move(shot));
            }
            project.timeline.scenes.push_back(std::move(scene));
        }
        h.facade().getUIState().timeline.activeShotUuid = "shot-2500";
        window->resize(1900, 1150);
        window->show();
        QCoreApplication::processEvents();
        h.drainBus();
    }
    TimelinePanel& timeline() { return *window->form()._timelineListWidget; }

    testing::AppHarness h;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(&h.facade(), nullptr);
};

void BM_Rebuild(benchmark::State& state) {
    Strip& f = bench::Fixture<Strip>::get();
    double fill = 0, marks = 0, paint = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        f.h.facade().rebuildTimelineFn();
        const auto filled = Clock::now();
        f.h.facade().activeShotChanged.notify();
        const auto marked = Clock::now();
        f.timeline().viewport()->repaint();
        const auto painted = Clock::now();
        fill += Ms(start, filled), marks += Ms(filled, marked), paint += Ms(marked, painted);
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
        state.PauseTiming();
        f.h.drainBus();  // what the tiles posted, outside the measure
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["fill_ms"] = fill / n;
    state.counters["marks_ms"] = marks / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["items"] = f.timeline().count();
}
BENCHMARK(BM_Rebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ScrollPage(benchmark::State& state) {
    Strip& f = bench::Fixture<Strip>::get();
    if (f.timeline().count() == 0) {
        f.h.facade().rebuildTimelineFn();
        f.h.facade().activeShotChanged.notify();
        QCoreApplication::processEvents();
    }
    QScrollBar* bar = f.timeline().horizontalScrollBar();
    bar->setValue(bar->maximum() / 2);
    f.timeline().viewport()->repaint();
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bar->setValue(bar->value() + (step++ % 2 == 0 ? bar->pageStep() : -bar->pageStep()));
        f.timeline().viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["page_px"] = bar->pageStep();
    state.counters["viewport_w"] = f.timeline().viewport()->width();
}
BENCHMARK(BM_ScrollPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    vxai::bench::DesktopBench desktop(argc, argv);
    return vxai::bench::RunBenchmarks(argc, argv, nullptr, [] { vxai::bench::Fixture<Strip>::end(); });
}
