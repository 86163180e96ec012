// Memory of the undo/redo history on a 5,000-shot project: what 1,000 grade
// edits, 20 and 200 timeline edits and 20 whole-project edits keep alive
// (bytes_per_item: the cost of one command, the first included), and the time
// of undoing and redoing the grade edits. Memory is the heap in use
// (mallinfo2): history_bytes is what clearing the history gives back after
// the edits, so what the refreshes they run set up for the process once (the
// recording stand-ins of the UI) is not counted; the project itself grows by
// the new shots of the project edits.
#include "AppHarness.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/commands/CommandHistory.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

using namespace vxai;

namespace {

constexpr int kShots = 5000;
constexpr int kScenes = 50;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// The real controller over the test harness, every channel bound to its
// recording default: the commands refresh what they change, as in the program.
struct Fixture {
    Fixture() : context(harness.context()), control(&context) {
        harness.recorder().bindDefaults(harness.facade());
        for (int s = 0; s < kScenes; ++s) {
            std::vector<Shot> shots;
            for (int i = 0; i < kShots / kScenes; ++i) {
                const std::string uuid = "shot-" + std::to_string(s) + "-" + std::to_string(i);
                shots.emplace_back(uuid, uuid);
            }
            context.getProjectState().appendSceneWithNewShots(std::move(shots));
        }
        uuids = GetAllShotUuids(context.getProjectState().timeline);
    }
    CommandHistory& history() { return *context.getCommandHistory(); }
    // One context per process: the message receiver is installed once.
    static Fixture& get() {
        static Fixture fixture;
        fixture.history().clear();
        return fixture;
    }

    testing::AppHarness harness;
    AppContext& context;
    AppGeneralControl control;
    std::vector<std::string> uuids;
};

// What clearing the history gives back of the heap in use at `after`.
double HeldByHistory(Fixture& f, std::size_t after) {
    f.history().clear();
    return static_cast<double>(after) - static_cast<double>(HeapInUse());
}

void GradeEdits(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fixture& f = Fixture::get();
        for (int i = 0; i < edits; ++i) {
            Shot& shot = *f.context.getProjectState().findShotByUUID(f.uuids[static_cast<std::size_t>(i) % f.uuids.size()]);
            const GradingParams old = GradingFromShot(shot);
            GradingParams next = old;
            next.cdl.saturation = 1.0 + 0.001 * i;
            cmd_history::ChangeGrading(f.control, old, next, {shot.uuid}, true, "Change Grading");
        }
        const std::size_t after = HeapInUse();
        for (int i = 0; i < edits; ++i) f.history().undo();
        for (int i = 0; i < edits; ++i) f.history().redo();
        state.counters["growth_after_undo_redo"] = static_cast<double>(HeapInUse()) - static_cast<double>(after);
        const double held = HeldByHistory(f, after);
        state.counters["history_bytes"] = held;
        state.counters["bytes_per_item"] = held / edits;
    }
}
BENCHMARK(GradeEdits)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void TimelineEdits(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fixture& f = Fixture::get();
        for (int i = 0; i < edits; ++i) {
            const Timeline old = f.context.getProjectState().timeline;
            Timeline next = old;
            ClearSelection(next);
            SelectShot(f.uuids[static_cast<std::size_t>(i)], next, true);
            cmd_history::ModifyTimeline(f.control, old, next, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                        std::nullopt, true, "Timeline Select All");
        }
        const double held = HeldByHistory(f, HeapInUse());
        state.counters["history_bytes"] = held;
        state.counters["bytes_per_item"] = held / edits;
    }
}
BENCHMARK(TimelineEdits)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

// Whole-project commands (an import of one clip, say): one new shot each.
void ProjectEdits(benchmark::State& state) {
    const int edits = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fixture& f = Fixture::get();
        const ProjectState start = f.context.getProjectState();
        for (int i = 0; i < edits; ++i) {
            const ProjectState old = f.context.getProjectState();
            ProjectState next = old;
            next.appendSceneWithNewShots({Shot("import-" + std::to_string(i), "clip.mov")});
            cmd_history::ModifyProjectState(f.control, old, next, std::nullopt, std::nullopt, ExposureParams{},
                                            ExposureParams{}, "Import Media");
        }
        const double held = HeldByHistory(f, HeapInUse());
        state.counters["history_bytes"] = held;
        state.counters["bytes_per_item"] = held / edits;
        f.context.getProjectState() = start;
    }
}
BENCHMARK(ProjectEdits)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
