// The AI match of 20 shots of 1080p clips to one reference, end to end on
// the thread pool (frame search, frame read and neutral render, model, CDL
// fit), in shots per minute; then the share of its three parts measured
// apart over the same shots: decode (reading and rendering the frame to
// match), analysis (the similarity scan that picks the frame) and fit (the
// CDL extraction). The style model is a stand-in that applies a fixed grade,
// so the figures are those of our own work; the machine-learning model adds
// its own time on top.
#include "app-context/context/AppContext.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/analysis/FrameAnalysisTasks.h"
#include "app-context/analysis/HistogramArgs.h"
#include "project-state/ProjectState.h"

#include "BenchMachine.h"
#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "MediaEngine/media-engine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace vxai;
namespace fs = std::filesystem;

namespace {

// Shot i uses clip i % 4 with trim step i / 4, so the 20 shots are five different in/out ranges on
// each of the four clips.
constexpr int kShots = 20;
constexpr int kClips = 4;

// Fixture installs one of these with SetAnalysisModels, so the match calls it where a learned
// model would run. Both grading methods ignore their flags and the reference image and return
// Grade of the target with no second value. There is no encoder: createEncoder returns null.
class StandIn final : public FrameAnalysis::AnalysisModels {
public:
    Graded whiteBalance(const CPUImage& target, bool) override { return {Grade(target), std::nullopt}; }
    Graded transferStyle(int, const CPUImage&, const CPUImage& target, bool) override {
        return {Grade(target), std::nullopt};
    }
    std::unique_ptr<Encoder> createEncoder() override { return nullptr; }

    // Static so that MatchShares can apply the same grade without going through the model
    // interface. Each pixel gets a gain and an offset per channel: a grey of 0.5 becomes 0.535,
    // 0.5, 0.465.
    static std::unique_ptr<CPUImage> Grade(const CPUImage& image) {
        std::vector<glm::vec3> px = image.readToRGBPixels();
        // The clamp matters at both ends: a red of 1.0 would reach 1.06 and a blue of 0 would fall
        // to -0.01.
        for (auto& p : px)
            p = glm::clamp(glm::vec3(1.05f, 1.0f, 0.95f) * p + glm::vec3(0.01f, 0.0f, -0.01f), 0.0f, 1.0f);
        return CPUImage::createFromRGBPixels(px, {image.size().x, image.size().y});
    }
};

// Counts finished popups: a match run closes its popup when it ends.
class CountingDispatch final : public DispatchHandlerBase {
public:
    // The pointer form of any_cast gives null for another payload type instead of throwing, so all
    // other messages are dropped here, as are progress updates that are not eComplete.
    void dispatchMessage(Message&& message, int) override {
        if (const auto* u = std::any_cast<msg::UpdateLongRunningProcess>(&message.payload))
            if (u->kind == msg::UpdateLongRunningProcess::eComplete) ++completed;
    }
    // Atomic because the benchmark thread polls it while the match runs on the pool.
    std::atomic<int> completed{0};
};

// Everything both benchmarks need: the clips, an initialised AppContext, a project of 20 shots and
// a reference document in the LUT cache. Any failed step that is checked throws, so no benchmark
// runs on a half-built fixture.
struct Fixture {
    Fixture() {
        MediaEngine::MediaIO::RegisterExtensions();
        dir = fs::temp_directory_path() / "vxai_aimatch_bench";
        fs::create_directories(dir);
        for (int c = 0; c < kClips; ++c) {
            const fs::path clip = dir / ("clip" + std::to_string(c) + ".mov");
            // A clip left by an earlier run is reused, so ffmpeg runs only for missing files. The
            // seed c + 1 makes the clips differ from each other but come out alike for the same
            // clip number.
            if (!fs::exists(clip)) {
                const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i gradients=s=1920x1080:r=24:d=2:seed=" +
                                        std::to_string(c + 1) + " -c:v prores_ks '" + clip.string() + "'";
                if (std::system(cmd.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
            }
            clips.push_back(clip);
        }
        auto gpu = gpu::Context::create();
        if (!gpu) throw std::runtime_error("no GPU context");
        // The cache below is built from a reference to this object. Holding it by unique_ptr lets
        // initialize() take ownership later without changing the object's address.
        auto gpuContext = std::make_unique<gpu::Context>(std::move(*gpu));
        auto entries = GetLUTCacheEntries(*GetResourcePath(kLookFolderName));
        auto cache = std::make_unique<LUTCache>(*gpuContext, *entries, false);
        InitializeOIIO(*DefaultOCIOConfigPath());
        RegisterIDTWithOIIO(*cache, kRec709IDTName);
        auto dispatch = std::make_unique<CountingDispatch>();
        // The raw pointer is taken before the move. It stays usable only while the context keeps
        // this handler.
        counter = dispatch.get();
        context.setDispatchHandler(std::move(dispatch));
        context.initialize(std::move(gpuContext), std::move(cache));
        FrameAnalysis::SetAnalysisModels(std::make_shared<StandIn>());

        ProjectState& project = context.getProjectState();
        project.odtUUID = kDefaultODTUID;
        std::vector<Shot> shots;
        for (int i = 0; i < kShots; ++i) {
            const std::string asset = "A" + std::to_string(i % kClips);
            // Only the first four shots add an asset; shot 4 finds A0 already there, shot 5 finds
            // A1, and so on.
            if (!project.findAssetByUUID(asset)) project.assets.emplace(asset, Asset(asset, clips[i % kClips]));
            Shot s("S" + std::to_string(i), "shot");
            s.assetUUID = asset;
            // Each trim step takes 100,000 off both ends: shots 0 to 3 span 0 to 2,000,000, and
            // shots 16 to 19 span 400,000 to 1,600,000. Shots of one clip thus never share a
            // range.
            s.setInOut(int64_t(i / kClips) * 100'000, 2'000'000 - int64_t(i / kClips) * 100'000);
            // The identifier must be copied before the shot is moved into the list on the next
            // line.
            shotUuids.push_back(s.uuid);
            shots.push_back(std::move(s));
        }
        project.appendSceneWithNewShots(std::move(shots));

        // The reference is the frame at 3/2 of the first clip, at the same 960 x 540 that
        // MatchShares uses for its target frames.
        auto texture =
            CreateReferenceImg(clips[0], *context.getGpuContext(), Rational(3, 2), glm::ivec2(960, 540), true);
        RefCreateParams params;
        params.idt = kDefaultIDTUID;
        params.odt = kDefaultODTUID;
        auto doc = CreateReference(*texture, *context.getLUTCache(), *context.getGpuContext(), params);
        // Copied before the document is moved into the cache. Both benchmarks name the reference
        // by this uid.
        refUuid = doc->uid;
        context.getLUTCache()->addUnsavedShowLookDoc(std::move(*doc));
    }

    // Built on the first call and shared by both benchmarks. They call it ahead of their timing
    // loops, so making clips and loading looks does not count in the figures.
    static Fixture& get() {
        static Fixture f;
        return f;
    }

    fs::path dir;
    std::vector<fs::path> clips;
    AppContext context;
    CountingDispatch* counter = nullptr;
    std::vector<std::string> shotUuids;
    std::string refUuid;
};

// MatchShotsWithReference does its work elsewhere, so the end of a run is seen through the
// dispatch handler's counter.
void MatchTwentyShots(benchmark::State& state) {
    Fixture& f = Fixture::get();
    MultiMatchInput in;
    in.analyseShots = true;
    in.refUuid = f.refUuid;
    in.processTitle = "Matching Shot";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Read before the match starts: if it were read afterwards, a run that had already
        // finished would be missed and the wait below would never end.
        const int before = f.counter->completed.load();
        MatchShotsWithReference(&f.context, in, f.shotUuids, std::nullopt);
        while (f.counter->completed.load() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Uses the seconds summed in the loop: one iteration that takes 30 s gives 20 * 60 / 30 = 40
    // shots per minute.
    state.counters["shots_per_minute"] = double(kShots) * double(state.iterations()) * 60.0 / seconds;
}
// Real time, because the main thread mostly sleeps and its CPU time would say little about the
// work on the pool.
BENCHMARK(MatchTwentyShots)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The three parts of the match, each over the 20 shots, timed apart.
void MatchShares(benchmark::State& state) {
    Fixture& f = Fixture::get();
    LUTCache& cache = *f.context.getLUTCache();
    gpu::Context& gpu = *f.context.getGpuContext();
    ProjectState& project = f.context.getProjectState();
    using Clock = std::chrono::steady_clock;
    double decode = 0, analysis = 0, fit = 0;
    for (auto _ : state) {
        // Reset on each iteration, so the shares describe the last one.
        decode = analysis = fit = 0;
        for (const std::string& uuid : f.shotUuids) {
            const Shot& shot = *project.findShotByUUID(uuid);
            const Asset& asset = *project.findAssetByUUID(*shot.assetUUID);

            auto t0 = Clock::now();
            // Building the arguments lies between t0 and t1 and so counts as analysis along with
            // the scan. The scan works at 480 x 270, a smaller size than the frame rendered for
            // the match.
            auto args = FrameAnalysis::CreateHistogramParameters(uuid, f.refUuid, false, {480, 270},
                                                                 &f.context.getUIState(), &project, cache, gpu, 11,
                                                                 std::nullopt, nullptr, std::nullopt);
            if (!args) {
                state.SkipWithError("no scan arguments");
                return;
            }
            FrameAnalysis::HistogramMatchAnalysis scan(*args);
            scan.run();
            auto t1 = Clock::now();

            RefCreateParamsWithSrc p;
            p.idt = shot.idtUUID;
            p.odt = project.odtUUID;
            p.source = asset.getPath();
            // The scan's outcome picks a point in the shot's trimmed range, not in the whole clip.
            // Without an outcome the position 0 is used.
            p.time = asset.getTimeRange(shot.getInOut())->getTime(scan.getOutcome().value_or(0.0f));
            auto texture = CreateReferenceImg(p.source, gpu, *p.time, glm::ivec2(960, 540), true);
            // A failed read and a failed render both leave target null, so one check below covers
            // the two.
            auto target = texture ? ApplyColorPipeline(*texture, gpu, cache, CreateColorPipeLine(p)) : nullptr;
            if (!target) {
                state.SkipWithError("frame not read");
                return;
            }
            auto t2 = Clock::now();

            auto graded = StandIn::Grade(*target);
            // ExtractCDL gets both images in the same space, converted from the same named input
            // space, so the difference between them is the grade alone.
            ImageAndCpso source{ConverToCIEXYZD65(*target, kRec709IDTName), {}};
            ImageAndCpso goal{ConverToCIEXYZD65(*graded, kRec709IDTName), {}};
            benchmark::DoNotOptimize(ExtractCDL(std::move(source), std::move(goal), ExtractionParams{}));
            auto t3 = Clock::now();

            analysis += std::chrono::duration<double>(t1 - t0).count();
            decode += std::chrono::duration<double>(t2 - t1).count();
            fit += std::chrono::duration<double>(t3 - t2).count();
        }
    }
    // Shares of the measured parts, which add up to 1: 2 s of decode, 5 s of analysis and 3 s of
    // fit give 0.2, 0.5 and 0.3.
    const double total = decode + analysis + fit;
    state.counters["decode_share"] = decode / total;
    state.counters["analysis_share"] = analysis / total;
    state.counters["fit_share"] = fit / total;
}
BENCHMARK(MatchShares)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vxai::bench::RunBenchmarks(argc, argv); }
