// Playback of a 1080p and a 2160p 24 fps clip with sound for 10 s, H.264 and
// ProRes 422 HQ, through the player system (the viewer as large as the clip), offscreen (SDL2's dummy audio driver, the compute layer's CPU
// backend, the Qt message bus), with every grading stage switched on.
//
// A run lasts until the player reaches the clip's end (at most 60 s).
// Counters: frames_shown, and frames_dropped: those the player passed over
// because they would have been shown more than a frame period late (it drops
// rather than falls behind); frames_missing: of the clip's 240 frames, those
// neither shown nor dropped (0 unless frames are lost); clip_s: from the first
// frame shown to the hand-over at the clip's end, 10 s when playback keeps
// the clip's pace; frames_late and late_max_ms (frames shown more than one
// frame after the audio clock reached them, and the largest such delay),
// first_frame_ms (from the request to play to the first frame shown),
// latency_mean_ms and latency_p99_ms: from the start of a frame's task
// (decode, grade, scope) to the moment it was presented, jitter_ms: the
// standard deviation of the time between two presentations from a frame's
// 41.7 ms. The scopes are on (a scope consumer is bound). The context above the
// table names the processor and the compute device's vector width.
//
// The clip is made once per run with the ffmpeg command line in a temporary folder.

#include "AppHarness.h"
#include "app-context/context/UIState.h"
#include "app-context/player/App_Player.h"
#include "project-state/ProjectState.h"

#include "Core/LUTCache.h"
#include "Core/project/Shot.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include "support/BenchGrade.h"
#include "BenchMachine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 240;

// codec 0: H.264 in .mp4; 1: ProRes 422 HQ (10 bit) in .mov.
fs::path MakeClip(int width, int height, int codec) {
    char tmpl[] = "/tmp/vxai_player_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    const fs::path clip = fs::path(dir ? dir : "/tmp") / (std::to_string(height) + (codec ? "p24.mov" : "p24.mp4"));
    const std::string video = codec ? "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le "
                                    : "-c:v libx264 -preset veryfast -pix_fmt yuv420p ";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) +
        ":r=24:d=10 "
        "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -ac 2 " + video +
        "-c:a aac -shortest '" + clip.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    return clip;
}

void BM_PlayGraded(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int codec = static_cast<int>(state.range(2));
    static int argc = 1;
    static char name[] = "player_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    vxai::MediaEngine::MediaIO::RegisterExtensions();
    const fs::path clip = MakeClip(width, height, codec);
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const char* resources = std::getenv("VXAI_BUILD_RESOURCE_DIR");
    const fs::path looks = resources ? fs::path(resources) / "Vexmere_X01s"
                                     : fs::canonical("/proc/self/exe").parent_path().parent_path() / "share/vexmere/Vexmere_X01s";

    for (auto _ : state) {
        vxai::testing::AppHarness::Options options;
        options.qtDispatch = true;
        options.initialize = false;
        options.registerPlayer = [](vxai::AppContext* ctx) { return vxai::App_Player::Register(ctx); };
        vxai::testing::AppHarness h(options);
        auto gpu = std::make_unique<vxai::gpu::Context>(std::move(*vxai::gpu::Context::create()));
        auto cache = vxai::LUTCache::CreateForLookFolder(*gpu, looks);
        h.context().initialize(std::move(gpu), std::move(cache));
        auto* player = dynamic_cast<vxai::App_Player*>(h.context().getPlayer());

        vxai::AppToUI::MediaPlayerButtons buttons;
        std::vector<std::unique_ptr<vxai::Subscription>> subs;
        auto& ui = h.facade();
        subs.push_back(ui.getMediaPlayerButtonsFn.bind([&] { return buttons; }));
        subs.push_back(ui.getPlayheadPositionFn.bind([] { return vxai::Rational(0, 1); }));
        subs.push_back(ui.setPlayButtonFn.bind([&](bool on) { buttons.playing = on; }));
        subs.push_back(ui.togglePlayFn.bind([&] { buttons.playing = !buttons.playing; }));
        subs.push_back(ui.toggleLoopFn.bind([] {}));
        subs.push_back(ui.updateScopesFn.bind([](const vxai::gpu::Texture*) {}));

        auto& project = h.context().getProjectState();
        project.assets.emplace("asset", vxai::Asset("asset", clip));
        vxai::Shot shot("shot", "clip");
        shot.assetUUID = "asset";
        shot.CDL.saturation = 1.2;
        shot.CDL.contrast = 1.1;
        shot.cmParam = vxai::bench::EveryStage();
        shot.showLookIntensity = 0.8f;
        project.appendSceneWithNewShots({shot});
        auto& ui_state = h.context().getUIState();
        ui_state.timeline.activeShotUuid = project.timeline.scenes.back().shots.back().uuid;
        ui_state.player.viewerSize = {width, height};

        std::vector<double> latencies;
        std::vector<Clock::time_point> presented;
        const Clock::time_point started = Clock::now();
        double firstShownMs = 0, maxLateMs = 0;
        int late = 0, dropped = 0;
        Clock::time_point ended{};
        player->setDropObserver([&](const vxai::Rational&) { ++dropped; });
        player->setPresentObserver([&](const vxai::App_Player::PresentedFrame& f) {
            const auto now = Clock::now();
            presented.push_back(now);
            if (latencies.empty()) firstShownMs = std::chrono::duration<double, std::milli>(now - started).count();
            latencies.push_back(std::chrono::duration<double, std::milli>(now - f.taskStarted).count());
            if (f.audioDue) {
                const double lateMs = std::chrono::duration<double, std::milli>(now - *f.audioDue).count();
                maxLateMs = std::max(maxLateMs, lateMs);
                if (lateMs > 1000.0 / 24) ++late;
            }
        });
        buttons.playing = 1;
        player->requestUpdate(vxai::UpdateRequest::Reopen);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (const auto& m : h.system(vxai::Target_App).messages())
                if (std::any_cast<vxai::msg::SkipTo>(&m.payload)) {
                    ended = Clock::now();
                    QCoreApplication::quit();
                }
        });
        poll.start(5);
        QTimer deadline;  // ends with this run, so it never cuts the next one short
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::quit(); });
        deadline.start(std::chrono::seconds(60));
        QCoreApplication::exec();
        player->setPresentObserver(nullptr);
        player->setDropObserver(nullptr);

        std::vector<double> sorted = latencies;
        std::sort(sorted.begin(), sorted.end());
        const double mean = sorted.empty() ? 0 : std::accumulate(sorted.begin(), sorted.end(), 0.0) / sorted.size();
        const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        state.counters["frames_shown"] = static_cast<double>(latencies.size());
        state.counters["frames_dropped"] = dropped;
        state.counters["frames_missing"] = static_cast<double>(kFrames - static_cast<int>(latencies.size()) - dropped);
        state.counters["clip_s"] = presented.empty() || ended == Clock::time_point{}
                                       ? 0.0
                                       : std::chrono::duration<double>(ended - presented.front()).count();
        state.counters["latency_mean_ms"] = mean;
        state.counters["latency_p99_ms"] = p99;
        // Start-up, and frames shown more than a frame after the sound reached them.
        state.counters["first_frame_ms"] = firstShownMs;
        state.counters["frames_late"] = late;
        state.counters["late_max_ms"] = maxLateMs;
        double deviation = 0;
        for (std::size_t i = 1; i < presented.size(); ++i) {
            const double d = std::chrono::duration<double, std::milli>(presented[i] - presented[i - 1]).count() -
                             1000.0 / 24;
            deviation += d * d;
        }
        state.counters["jitter_ms"] = presented.size() > 1 ? std::sqrt(deviation / (presented.size() - 1)) : 0;
    }
    std::error_code ec;
    fs::remove_all(clip.parent_path(), ec);
}
BENCHMARK(BM_PlayGraded)
    ->ArgNames({"width", "height", "prores"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
