// Memory of the undo/redo history on a 5,000-shot project: what 1,000 grade
// edits, 20 and 200 timeline edits and 20 whole-project edits keep alive
// (bytes_per_item: the cost of one command, the first included), and the time
// of undoing and redoing the grade edits. The last three are the commands of
// a project with a fetched host document and an FCPXML text (Import Media,
// Resolve Doc, Push Markers): bytes_per_item against document_bytes, the
// size of the two texts, shows what of them an item keeps. Memory is the heap in use
// (mallinfo2): history_bytes is what clearing the history gives back after
// the edits, so what the refreshes they run set up for the process once (the
// recording stand-ins of the UI) is not counted; the project itself grows by
// the new shots of the project edits.
#include "AppHarness.h"
#include "app-context/commands/App_CmdHistory.h"
#include "app-context/context/AppContext.h"
#include "app-context/general/AppGeneralControl.h"
#include "app-context/commands/CommandHistory.h"
#include "project-state/ResolveDoc.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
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

// A fetched host timeline of `clips` clips, and an FCPXML text of about the same size.
ResolveDoc HostDocument(int clips, const std::string& name) {
    nlohmann::json track = nlohmann::json::object();
    for (int i = 0; i < clips; ++i) {
        const std::string tc = fmt::format("01:{:02}:{:02}:00", (i / 60) % 60, i % 60);
        track[std::to_string(i + 1)] = {{"File Path", "/media/clip" + std::to_string(i) + ".mov"},
                                        {"Timeline In", tc},
                                        {"Timeline Out", tc},
                                        {"FPS", "25"},
                                        {"In", "00:00:01:00"},
                                        {"Out", "00:00:03:00"},
                                        {"Clip ID", "CID-" + std::to_string(i)},
                                        {"Notes", std::string(200, 'n')}};
    }
    nlohmann::json fetched = {{"Project Global", {{"Project Name", name}, {"Project FPS", "25"}}},
                              {"Timeline", {{"V1", track}}},
                              {"Scene Markers", {{"01:00:00:00", "first"}}}};
    auto doc = ResolveDoc::FromFetch(std::move(fetched), [](const std::filesystem::path& path) {
        AssetStatus status;
        status.code = 1;
        status.path = path;
        return status;
    });
    return doc ? *doc : ResolveDoc();
}

// The three commands on a project that carries a host document and an FCPXML text.
void HostDocumentCommands(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    constexpr int kEdits = 20;
    static const char* const kNames[] = {"Import Media", "Resolve Doc", "Push Markers"};
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        Fixture& f = Fixture::get();
        const ProjectState start = f.context.getProjectState();
        ProjectState& live = f.context.getProjectState();
        live.resolveDoc = HostDocument(2000, "Reel");
        live.fcpxml = std::string(live.resolveDoc->zippedOriginal().size(), 'x');
        const double documents = static_cast<double>(live.resolveDoc->zippedOriginal().size() + live.fcpxml->size());
        for (int i = 0; i < kEdits; ++i) {
            const ProjectState& old = f.context.getProjectState();
            if (kind == 2) {
                std::vector<ResolveMarker> markers = old.resolveDoc->markers;
                markers.emplace_back("{}", fmt::format("02:00:{:02}:00", i), &*old.resolveDoc);
                cmd_history::ChangeHostMarkers(f.control, old.resolveDoc->markers, markers, kNames[kind]);
                continue;
            }
            ProjectState next = old;
            next.appendSceneWithNewShots({Shot("edit-" + std::to_string(i), "clip.mov")});
            if (kind == 1) {
                next.resolveDoc = HostDocument(2000, "Reel " + std::to_string(i));
                next.fcpxml.reset();
            }
            cmd_history::ModifyProjectState(f.control, old, next, std::nullopt, std::nullopt, ExposureParams{},
                                            ExposureParams{}, kNames[kind]);
        }
        const std::size_t after = HeapInUse();
        const double held = HeldByHistory(f, after);
        state.counters["history_bytes"] = held;
        state.counters["bytes_per_item"] = held / kEdits;
        state.counters["document_bytes"] = documents;
        f.context.getProjectState() = start;
    }
}
BENCHMARK(HostDocumentCommands)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
