// Input to picture: a step of the saturation slider and a move of the lift
// wheel, each from the mouse event on the control to the paint of the viewer
// that shows the new grade, through the real main window (offscreen, 1900 x
// 1150) over the real general, grading and player systems (Qt message bus,
// the compute layer's CPU backend), for a 1080p and a 2160p H.264 clip whose
// shot has every grading stage on.
//
// The time of an iteration is from the move event sent to the control to the
// end of the first paint of the viewer's surface after the player handed over
// a new frame. Counters, means over the moves, of where that time goes:
// to_task_ms, from the move to the start of the player's frame task (the
// control's message, the grading and general systems, the player's
// request); task_ms, the frame task (grade, scopes) until the player shows
// its result, of which grade_ms until the task's pictures are made (the
// viewer's size of the frame, the grade, the 8-bit pictures) and
// hand_over_ms the rest (the message to the main thread, whose turn may wait
// for a paint of the control); present_ms, the composition of the viewer's picture and its
// read-back for painting; paint_ms, the rest until the surface is painted.
// surface_w and surface_h: the viewer's size in pixels; viewer_w and
// viewer_h: the size the player renders for, the viewer in the main window
// at 1920 x 1080 or, with "full" 1, the full-screen viewer of a 1920 x 1080
// screen (the size its surface reports to the player). Between two moves the
// program settles (nothing is measured then).
//
// The clips are made once per run with the ffmpeg command line in the run's temporary folder.

#include "support/BenchGrade.h"
#include "support/BenchWindow.h"

#include "app-context/context/UIState.h"
#include "app-context/facade/AppToUI.h"
#include "app-context/player/App_Player.h"
#include "app-context/player/PlayerEvents.h"
#include "project-state/ProjectState.h"
#include "ui/grading/ColorWheelContainer.h"
#include "ui/grading/ColorWheelWidget.h"
#include "ui/widgets/GpuWidget.h"
#include "ui/grading/GradeViewPanel.h"
#include "ui/shell/MainWindow.h"
#include "ui/grading/Slider.h"

#include "Core/ConcurrencyServices.h"
#include "Core/LUTCache.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace vxai;
using Clock = std::chrono::steady_clock;

fs::path MakeClip(const fs::path& dir, int width, int height) {
    const fs::path clip = dir / (std::to_string(height) + "p.mp4");
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" +
                                std::to_string(height) +
                                ":r=24:d=2 -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + clip.string() + "'";
    return std::system(command.c_str()) == 0 ? clip : fs::path();
}

using bench::RunUntil;
using bench::Settle;

void SendMouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

struct Window : bench::BenchWindow {
    Window() : BenchWindow(false) {
        const char* resources = std::getenv("VXAI_BUILD_RESOURCE_DIR");
        const fs::path looks = resources ? fs::path(resources) / "Vexmere_X01s"
                                         : fs::canonical("/proc/self/exe").parent_path().parent_path() /
                                               "share/vexmere/Vexmere_X01s";
        ok = open(looks);
        grades = window ? window->findChild<GradeViewPanel*>() : nullptr;
        if (!grades) ok = false;
        frameSub = h.facade().playerFrameChanged.subscribe([this](const gpu::Texture* t, const glm::ivec2&) {
            if (t) {
                ++frames;
                presentedAt = Clock::now();
                paintsAtFrame = paints ? paints->paints : 0;  // the paint may come in the same pass of the loop
            }
        });
        if (App_Player* p = player()) {
            p->setPresentObserver([this](const App_Player::PresentedFrame& frame) {
                taskStartedAt = frame.taskStarted;
                shownAt = frame.due;  // the moment the player showed it
            });
            p->setRenderStage([this](App_Player::RenderStep step, const Rational&) {
                if (step == App_Player::RenderStep::Grade) gradedAt.store(Clock::now().time_since_epoch().count());
            });
        }
        Settle();
        dir = bench::WindowBenchRoot();
    }

    // The clip of this size as the active shot with every stage on, shown in the viewer.
    bool load(int width, int height) {
        const fs::path clip = MakeClip(dir, width, height);
        if (clip.empty()) return false;
        Shot shot("shot" + std::to_string(height), clip.stem().string());
        shot.assetUUID = "asset" + std::to_string(height);
        shot.CDL.saturation = 1.2;
        shot.CDL.contrast = 1.1;
        shot.cmParam = bench::EveryStage();
        shot.showLookIntensity = 0.8f;
        h.addActiveShot(shot, clip);
        const int before = frames;
        player()->requestUpdate(UpdateRequest::Reopen);
        const bool shown = RunUntil([&] { return frames > before; });
        Settle();
        return shown;
    }

    struct Times {
        double total, toTask, task, grade, present, paint;  // seconds
    };
    // Sends one move to `control`; the times to the painted surface.
    std::optional<Times> move(QWidget& control, QPoint to) {
        const int framesBefore = frames;
        const auto sent = Clock::now();
        SendMouse(control, QEvent::MouseMove, to, Qt::LeftButton);
        const bool painted = RunUntil([&] { return frames > framesBefore && paints->paints > paintsAtFrame; });
        const auto done = Clock::now();
        if (!painted) return std::nullopt;
        auto s = [](Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); };
        const Clock::time_point graded{Clock::duration(gradedAt.load())};
        return Times{s(sent, done),           s(sent, taskStartedAt),  s(taskStartedAt, shownAt),
                     s(taskStartedAt, graded), s(shownAt, presentedAt), s(presentedAt, done)};
    }

    bool ok = false;
    GradeViewPanel* grades = nullptr;
    std::unique_ptr<Subscription> frameSub;
    int frames = 0;
    int paintsAtFrame = 0;  // the surface's paints when the last frame was handed over
    Clock::time_point presentedAt, taskStartedAt, shownAt;
    std::atomic<Clock::rep> gradedAt{0};  // set on the frame task's thread
    fs::path dir;
};

// The size the player renders for, as a viewer surface reports it.
void ReportViewerSize(Window& f, glm::ivec2 size) {
    const int before = f.frames;
    SendToAppAsync(Message{Target_Player, uievent::MediaPlayerSizeChanged{size.x, size.y}}, 0);
    RunUntil([&] { return f.frames > before; }, std::chrono::seconds(20));
    Settle();
}

// control 0: the saturation slider; 1: the lift wheel's puck. full 1: the
// full-screen viewer's size.
void BM_InputToPicture(benchmark::State& state) {
    Window& f = bench::Fixture<Window>::get();
    if (!f.ok || !f.load(int(state.range(0)), int(state.range(1)))) {
        state.SkipWithError("the window, the clip or its first frame is missing");
        return;
    }
    const bool full = state.range(3) != 0;
    if (full) ReportViewerSize(f, glm::ivec2(1920, 1080));
    QWidget* control = state.range(2) == 0
                           ? static_cast<QWidget*>(f.grades->_rows[0].slider)
                           : static_cast<QWidget*>(f.grades->_liftWheelContainerWidget->_colorWheelWidget);
    const QPoint press = state.range(2) == 0
                             ? QPoint(control->width() / 2, control->height() / 2)
                             : f.grades->_liftWheelContainerWidget->_colorWheelWidget->puckArea().center();
    SendMouse(*control, QEvent::MouseButtonPress, press, Qt::LeftButton);
    Settle();
    Window::Times sum{};
    int step = 0;
    for (auto _ : state) {
        // Right and back by turns: every move is a new value, pinned pointer or not.
        const QPoint to = press + QPoint(step++ % 2 == 0 ? 6 : -6, state.range(2) == 0 ? 0 : 3);
        const auto times = f.move(*control, to);
        if (!times) {
            state.SkipWithError("no repaint after a move");
            break;
        }
        state.SetIterationTime(times->total);
        sum.toTask += times->toTask, sum.task += times->task, sum.grade += times->grade;
        sum.present += times->present, sum.paint += times->paint;
        Settle();
    }
    SendMouse(*control, QEvent::MouseButtonRelease, press, Qt::NoButton);
    Settle();
    const glm::ivec2 viewer = f.h.context().getUIState().player.viewerSize;
    if (full) ReportViewerSize(f, glm::ivec2(f.surface->width(), f.surface->height()));
    state.SetLabel(std::string(state.range(2) == 0 ? "saturation slider" : "lift wheel") +
                   (full ? ", full screen" : ", main window"));
    const double n = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["to_task_ms"] = 1000.0 * sum.toTask / n;
    state.counters["task_ms"] = 1000.0 * sum.task / n;
    state.counters["grade_ms"] = 1000.0 * sum.grade / n;
    state.counters["hand_over_ms"] = 1000.0 * (sum.task - sum.grade) / n;
    state.counters["present_ms"] = 1000.0 * sum.present / n;
    state.counters["paint_ms"] = 1000.0 * sum.paint / n;
    state.counters["surface_w"] = f.surface->width();
    state.counters["surface_h"] = f.surface->height();
    state.counters["viewer_w"] = viewer.x;
    state.counters["viewer_h"] = viewer.y;
}
BENCHMARK(BM_InputToPicture)
    ->ArgNames({"width", "height", "wheel", "full"})
    ->ArgsProduct({{1920}, {1080}, {0, 1}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}, {0, 1}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunWindowBenchmarks<Window>(argc, argv); }
