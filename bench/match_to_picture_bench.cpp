// Match to picture: a click of the match panel's Match button to the paint
// of the viewer that shows the matched grade, through the real main window
// (offscreen, 1900 x 1150) over the real general, grading, frame-analysis
// and player systems (Qt message bus, the compute layer's CPU backend, the
// machine-learning style model), for a 1080p H.264 shot of 5 s:
// - same scene: the shot is a photograph under a warm cast and a lower
//   gamma, the reference the same photograph's clip, neutral;
// - different scenes: the reference is another photograph's clip;
// - frame: the frame shown is matched ("Frame" mode); shot: the shot's
//   frame most like the reference is searched first ("Shot" mode).
// The reference is made from its clip's frame at 1 s as the desktop makes
// one, once; each iteration is a new match of the same shot to it (the shot's
// versions and grade are cleared between them, so nothing is taken from a
// match before).
//
// The time of an iteration is from the click to the end of the first paint
// of the viewer's surface with a frame whose render started after the match's
// result was recorded. Counters, means over the matches: to_result_ms, from
// the click to the result recorded in the project (the request's path, the
// frame search, the frame and reference preparation, the style model, the
// fit, the result's message); to_frame_ms, from there to the player's
// handing over of the graded frame; paint_ms, the rest; cpu_ms, the
// processor time of the whole program over the iteration (all threads: on a
// loaded machine wall time alone says little).
//
// The clips are made once per run with the ffmpeg command line from the
// photographs of Debian's python3-skimage, in the run's temporary folder.

#include "support/BenchWindow.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/player/App_Player.h"
#include "app-context/player/PlayerEvents.h"
#include "project-state/ProjectState.h"
#include "ui/match/MatchControlPanel.h"
#include "ui/shell/MainWindow.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/widgets/ToolButton.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "ML/MLRuntime.h"
#include "MediaEngine/media-engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using Clock = std::chrono::steady_clock;

constexpr char kPhotos[] = "/usr/lib/python3/dist-packages/skimage/data/";

// A 5 s 1080p H.264 clip of a photograph panning slowly (so that its frames
// differ), with `grade` (ffmpeg filters) after the pan.
fs::path MakeClip(const fs::path& dir, const std::string& photo, const std::string& name, const std::string& grade) {
    const fs::path clip = dir / (name + ".mp4");
    const std::string command = "ffmpeg -nostdin -v error -y -loop 1 -framerate 24 -i '" + std::string(kPhotos) +
                                photo + ".png' -t 5 -vf \"scale=2112:1188,crop=1920:1080:'t*30':'t*15'," + grade +
                                "format=yuv420p\" -c:v libx264 -preset veryfast '" + clip.string() + "'";
    return std::system(command.c_str()) == 0 ? clip : fs::path();
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using bench::RunUntil;
using bench::Settle;

struct Window : bench::BenchWindow {
    Window() : BenchWindow(true) {
        const auto looks = GetResourcePath(kLookFolderName);
        const auto config = DefaultOCIOConfigPath();
        const auto onnx = GetResourcePath("Onnx");
        const auto python = GetResourcePath("Python");
        if (!looks || !config || !onnx || !python || !InitializeOIIO(*config)) return;
        if (!ml::Initialize(*onnx, *python) || !ml::PythonReady()) return;
        ok = open(*looks, [](LUTCache& cache) { return RegisterIDTWithOIIO(cache, kRec709IDTName); });
        h.context().getProjectState().odtUUID = kDefaultODTUID;
        panel = window ? window->findChild<MatchControlPanel*>() : nullptr;
        if (!panel || !panel->_matchToolButton) ok = false;
        // The result is recorded: its shot, the active one, is sought to the
        // matched frame (in Shot mode the viewer goes there before, once the
        // frame is found, while the shot has no version yet).
        resultSub = h.facade().seekRequested.subscribe([this](float) {
            const Shot* shot = h.context().getProjectState().findShotByUUID(shotUuid);
            if (awaitingResult && shot && !shot->versions.empty()) resultAt = Clock::now(), awaitingResult = false;
        });
        // The player hands the composed frame to the viewer, then tells the observer (in the same call).
        if (App_Player* p = player())
            p->setPresentObserver([this](const App_Player::PresentedFrame& frame) {
                if (frame.taskStarted >= resultAt && !frameAt) {
                    frameAt = Clock::now();
                    paintsAtFrame = paints ? paints->paints : 0;
                }
            });
        Settle();
        if (ok) ok = makeShots();
    }

    // The shot and the two references (same scene, different scenes).
    bool makeShots() {
        const fs::path dir = bench::WindowBenchRoot();
        const fs::path shotClip = MakeClip(dir, "astronaut", "shot", "colorchannelmixer=rr=1.12:bb=0.85,eq=gamma=0.9,");
        const fs::path same = MakeClip(dir, "astronaut", "same", "");
        const fs::path other = MakeClip(dir, "coffee", "other", "");
        if (shotClip.empty() || same.empty() || other.empty()) return false;
        for (const fs::path& clip : {same, other}) {
            RefCreateParamsWithSrc p;
            p.idt = kDefaultIDTUID;
            p.odt = kDefaultODTUID;
            p.source = clip;
            p.time = Rational(1, 1);
            auto doc = CreateReference(*h.context().getLUTCache(), *h.context().getGpuContext(), p);
            if (!doc) return false;
            references.push_back(doc->uid);
            h.context().getLUTCache()->addUnsavedShowLookDoc(std::move(*doc));
        }
        Shot shot("shot", "shot");
        shot.idtUUID = std::string(kDefaultIDTUID);
        shot.isSelected = true;
        shotUuid = h.addActiveShot(shot, shotClip);
        return showShot();
    }

    // The shot without any match's version or grade, shown in the viewer.
    bool showShot() {
        Shot* shot = h.context().getProjectState().findShotByUUID(shotUuid);
        if (!shot) return false;
        shot->versions.clear();
        shot->activeVersionIndex.reset();
        shot->CDL = CDLValue{};
        shot->normalizedTime.reset();
        resultAt = Clock::now();
        frameAt.reset();
        player()->requestUpdate(UpdateRequest::Reopen);
        const bool shown = RunUntil([&] { return frameAt.has_value(); }, std::chrono::seconds(60));
        Settle();
        return shown;
    }

    struct Times {
        double total, toResult, toFrame, paint, cpu;
    };
    std::optional<Times> match(const std::string& reference, bool shotMode) {
        UIState& ui = h.context().getUIState();
        ui.neuralLookView.activeReference = reference;
        ui.matchingMode = shotMode ? 0 : 1;
        const Shot* shot = h.context().getProjectState().findShotByUUID(shotUuid);
        resultAt = Clock::time_point::max();
        frameAt.reset();
        awaitingResult = true;
        const double cpu0 = ProcessSeconds();
        const auto clicked = Clock::now();
        panel->_matchToolButton->click();
        const bool recorded =
            RunUntil([&] { return shot && !shot->versions.empty() && !awaitingResult; }, std::chrono::seconds(120));
        if (!recorded) return std::nullopt;
        const bool painted = RunUntil([&] { return frameAt && paints->paints > paintsAtFrame; });
        const auto done = Clock::now();
        const double cpu = ProcessSeconds() - cpu0;
        if (!painted) return std::nullopt;
        auto s = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        return Times{s(clicked, done), s(clicked, resultAt), s(resultAt, *frameAt), s(*frameAt, done), cpu};
    }

    bool ok = false;
    MatchControlPanel* panel = nullptr;
    std::vector<std::string> references;
    std::string shotUuid;
    std::unique_ptr<Subscription> resultSub;
    bool awaitingResult = false;
    Clock::time_point resultAt = Clock::time_point::max();
    std::optional<Clock::time_point> frameAt;
    int paintsAtFrame = 0;
};

// scene 0: same scene, 1: different scenes; shot 0: Frame mode, 1: Shot mode.
void BM_MatchToPicture(benchmark::State& state) {
    Window& f = bench::Fixture<Window>::get();
    if (!f.ok) {
        state.SkipWithError("the window, the clips, the references or the style model are missing");
        return;
    }
    const bool different = state.range(0) != 0, shotMode = state.range(1) != 0;
    Window::Times sum{};
    for (auto _ : state) {
        state.PauseTiming();
        const bool shown = f.showShot();
        state.ResumeTiming();
        const auto times = shown ? f.match(f.references[different ? 1 : 0], shotMode) : std::nullopt;
        if (!times) {
            state.SkipWithError("no match result or no repaint after the match");
            break;
        }
        state.SetIterationTime(times->total);
        sum.toResult += times->toResult, sum.toFrame += times->toFrame, sum.paint += times->paint;
        sum.cpu += times->cpu;
        Settle();
    }
    state.SetLabel(std::string(different ? "different scenes" : "same scene") + (shotMode ? ", shot" : ", frame"));
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["to_result_ms"] = 1000.0 * sum.toResult / n;
    state.counters["to_frame_ms"] = 1000.0 * sum.toFrame / n;
    state.counters["paint_ms"] = 1000.0 * sum.paint / n;
    state.counters["cpu_ms"] = 1000.0 * sum.cpu / n;
}
BENCHMARK(BM_MatchToPicture)
    ->ArgNames({"different", "shot"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunWindowBenchmarks<Window>(argc, argv); }
