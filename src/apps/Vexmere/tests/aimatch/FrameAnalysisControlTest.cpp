// The frame-analysis controller behind its real message map: frame searches
// with their cache and popup, the AI match (with a stand-in for the style
// model whose output is a known CDL applied in the working space the solver
// fits in) over a table of colours, the clipping it may add where the
// reference shows clipped, version reuse, LUT export, versions, cancel,
// failure containment and reference clustering.

#include "AppHarness.h"

#include "app-context/analysis/AppFrameAnalysisControl.h"
#include "app-context/analysis/App_FrameAnalysis.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/MessageBox.h"
#include "app-context/context/UIState.h"
#include "app-context/analysis/FrameAnalysisTasks.h"
#include "project-state/ProjectIntegrity.h"
#include "project-state/ProjectState.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include <OpenColorIO/OpenColorIO.h>
#include <VxaiTesting/TestEnvironment.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
namespace OCIO = OCIO_NAMESPACE;
using namespace vxai;
using namespace vxai::testing;
using Result = msg::MatchShotsToReferenceCompleted::StyleTransferResult;

namespace {

// The grade every stand-in model applies to its target: a CDL applied where
// the solver fits, in the working space between the default Rec.709 input
// and output transforms, as the application's pipeline grades a shot.
CDLValue KnownCDL() {
    CDLValue cdl;
    cdl.plValue.rgb = glm::vec3(0.02f, 0.0f, -0.015f);
    cdl.plValue.luma = 0.01;
    cdl.saturation = 0.92;
    return cdl;
}

std::unique_ptr<CPUImage> ApplyKnownCDL(gpu::Context& gpu, LUTCache& cache, const CPUImage& image) {
    ColorPipelineStateObject state;
    state.idtUID = std::string(kDefaultIDTUID);
    state.odtUID = std::string(kDefaultODTUID);
    state.cdl = KnownCDL();
    state.blend = 0.0;
    return ApplyColorPipeline(image, gpu, cache, state);
}

// The share of a picture's pixels with a channel at 8-bit code 0 or 255.
double ClippedShare(const CPUImage& picture) {
    const std::vector<glm::vec3> pixels = picture.readToRGBPixels();
    std::size_t clipped = 0;
    for (const glm::vec3& v : pixels) {
        const glm::vec3 code = glm::round(glm::clamp(v, 0.0f, 1.0f) * 255.0f);
        if (glm::any(glm::equal(code, glm::vec3(0.0f))) || glm::any(glm::equal(code, glm::vec3(255.0f)))) ++clipped;
    }
    return pixels.empty() ? 0.0 : double(clipped) / double(pixels.size());
}

// A 2-point identity cube: what a model hands back as its LUT text.
constexpr char kCubeText[] =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

class StandInModels final : public FrameAnalysis::AnalysisModels {
public:
    Graded whiteBalance(const CPUImage& target, bool wantLut) override { return grade(target, wantLut); }
    Graded transferStyle(int, const CPUImage&, const CPUImage& target, bool wantLut) override {
        return grade(target, wantLut);
    }

    class Encoder final : public FrameAnalysis::AnalysisModels::Encoder {
    public:
        explicit Encoder(StandInModels& m) : _m(m) {}
        std::optional<std::string> encodeImage(const CPUImage&) override {
            std::lock_guard lock(_m.mutex);
            const int n = _m.encodeCalls++;
            if (n == _m.badJsonAt) return std::string("{not json");
            return "{\"item\":" + std::to_string(n) + "}";
        }
        std::optional<std::string> similarityMatch(const std::string& first, const std::string& all) override {
            std::lock_guard lock(_m.mutex);
            _m.similarity.emplace_back(first, all);
            return std::string("{}");
        }

    private:
        StandInModels& _m;
    };
    std::unique_ptr<FrameAnalysis::AnalysisModels::Encoder> createEncoder() override {
        return std::make_unique<Encoder>(*this);
    }

    std::mutex mutex;
    int calls = 0;
    int throwAt = -1;  // the call that throws, as a failing model does
    int encodeCalls = 0;
    int badJsonAt = -1;
    std::vector<std::pair<std::string, std::string>> similarity;
    std::vector<std::unique_ptr<CPUImage>> outputs;
    // The model's picture of its target, in place of the known CDL's.
    std::function<std::unique_ptr<CPUImage>(const CPUImage&)> look;
    gpu::Context* gpu = nullptr;
    LUTCache* cache = nullptr;

private:
    Graded grade(const CPUImage& target, bool wantLut) {
        std::lock_guard lock(mutex);
        if (calls++ == throwAt) throw std::runtime_error("model failed");
        Graded g{look ? look(target) : ApplyKnownCDL(*gpu, *cache, target),
                 wantLut ? std::optional<std::string>(kCubeText) : std::nullopt};
        outputs.push_back(g.image->clone());
        return g;
    }
};

class FrameAnalysisControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MediaEngine::MediaIO::RegisterExtensions();
        s_dir = MakeTempDir("aimatch");
        // Smooth colours over the whole frame, changing over time. The
        // colours are named: the source's default draws them at random on
        // every run (its seed places only the gradient line), and how closely
        // a CDL fitted in the working space reproduces one applied to display
        // values depends on the colours.
        const std::string colours = ":c0=0xc09070:c1=0x607890";
        s_clip = s_dir / "clip.mov";
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                                  "gradients=s=320x180:r=10:d=4:speed=0.05:seed=3" + colours + " -c:v prores_ks '" +
                                  s_clip.string() + "' 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        // One picture held for 4 s: a frame read twice is the same picture
        // wherever the reader lands.
        s_still = s_dir / "still.mov";
        const auto st = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                                   "\"gradients=s=320x180:r=10:seed=3" + colours + ",trim=end_frame=1,loop=loop=39:size=1\" "
                                   "-c:v prores_ks '" + s_still.string() + "' 2>&1");
        ASSERT_EQ(st.status, 0) << st.out;
        s_long = s_dir / "long.mov";
        const auto l = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                                  "gradients=s=320x180:r=25:d=40:speed=0.01:seed=5" + colours + " -c:v prores_ks '" +
                                  s_long.string() + "' 2>&1");
        ASSERT_EQ(l.status, 0) << l.out;
    }

    void SetUp() override {
        auto config = DefaultOCIOConfigPath();
        ASSERT_TRUE(config && InitializeOIIO(*config));
        auto looks = GetResourcePath(kLookFolderName);
        ASSERT_TRUE(looks);
        auto gpu = gpu::Context::create();
        ASSERT_TRUE(gpu);
        auto context = std::make_unique<gpu::Context>(std::move(*gpu));
        auto entries = GetLUTCacheEntries(*looks);
        ASSERT_TRUE(entries) << entries.error();
        auto cache = std::make_unique<LUTCache>(*context, *entries, false);
        ASSERT_TRUE(RegisterIDTWithOIIO(*cache, kRec709IDTName));
        h = std::make_unique<AppHarness>(AppHarness::Options{true, true, false, false});
        ASSERT_TRUE(h->context().initialize(std::move(context), std::move(cache)));
        analysis.setControl(std::make_unique<AppFrameAnalysisControl>(&h->context()));
        ASSERT_TRUE(analysis.initialize());
        VXAI_RECORD_CHANNEL(h->recorder(), h->facade(), getSearchPathFn);
        VXAI_RECORD_CHANNEL(h->recorder(), h->facade(), loadShotVersionFn);
        VXAI_RECORD_CHANNEL(h->recorder(), h->facade(), showVersionStripFn);
        models = std::make_shared<StandInModels>();
        models->gpu = h->context().getGpuContext();
        models->cache = h->context().getLUTCache();
        FrameAnalysis::SetAnalysisModels(models);
        project().odtUUID = kDefaultODTUID;
    }

    void TearDown() override { FrameAnalysis::SetAnalysisModels(nullptr); }

    ProjectState& project() { return h->context().getProjectState(); }
    UIState& ui() { return h->context().getUIState(); }

    // Shots over `media`, each with its own in/out range (microseconds).
    std::vector<std::string> AddShots(const fs::path& media, std::vector<std::pair<int64_t, int64_t>> ranges) {
        const std::string asset = "A-" + std::to_string(project().assets.size());
        project().assets.emplace(asset, Asset(asset, media));
        std::vector<Shot> shots;
        std::vector<std::string> uuids;
        for (const auto& [in, out] : ranges) {
            Shot s(asset + "-S" + std::to_string(shots.size()), "shot");
            s.assetUUID = asset;
            s.idtUUID = std::string(kDefaultIDTUID);  // graded in the working space, as the solver fits
            s.setInOut(in, out);
            uuids.push_back(s.uuid);
            shots.push_back(std::move(s));
        }
        project().appendSceneWithNewShots(std::move(shots));
        return uuids;
    }

    // A reference document made from a frame of `media`, cached among the show looks.
    std::string AddReference(const fs::path& media, double seconds) {
        LUTCache& cache = *h->context().getLUTCache();
        gpu::Context& gpu = *h->context().getGpuContext();
        auto texture = CreateReferenceImg(media, gpu, Rational(int64_t(seconds * 1000), 1000), glm::ivec2(960, 540),
                                          true);
        EXPECT_TRUE(texture);
        RefCreateParams params;
        params.idt = kDefaultIDTUID;
        params.odt = kDefaultODTUID;
        auto doc = CreateReference(*texture, cache, gpu, params);
        EXPECT_TRUE(doc);
        const std::string uid = doc->uid;
        cache.addUnsavedShowLookDoc(std::move(*doc));
        return uid;
    }

    void Send(std::any payload) { analysis.doProcessMessage(Message{Target_FrameAnalysis, std::move(payload)}); }

    template <typename T>
    std::vector<T> Received() {
        std::vector<T> out;
        for (const Message& m : h->system(Target_App).messages())
            if (const T* p = std::any_cast<T>(&m.payload)) out.push_back(*p);
        return out;
    }

    std::vector<std::string> PopupTitles() {
        std::vector<std::string> titles;
        for (const auto& s : Received<msg::SpawnLongRunningProcess>()) titles.push_back(s.title);
        return titles;
    }

    // Delivers messages until every popup opened so far has closed and
    // `done` holds (bounded; the bound is no assertion of speed).
    void WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 6000; ++i) {
            h->drainBus();
            const bool finished = done();
            std::size_t open = Received<msg::SpawnLongRunningProcess>().size();
            for (const auto& u : Received<msg::UpdateLongRunningProcess>())
                if (u.kind == msg::UpdateLongRunningProcess::eComplete && open > 0) --open;
            if (open == 0 && finished) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "the task did not finish";
    }

    // Waits for the AI match of one request: its popup closed (and its result posted).
    std::vector<msg::MatchShotsToReferenceCompleted> MatchResults(std::size_t popups) {
        WaitFor([&] { return PopupTitles().size() >= popups; });
        return Received<msg::MatchShotsToReferenceCompleted>();
    }

    // The AI match of a new shot over the first second of `media` to
    // `reference`, the test's `popups`-th request: its one proposal, the
    // model's picture last in `models->outputs`.
    std::optional<Result> MatchOneShot(const fs::path& media, const std::string& reference, std::size_t& popups) {
        const auto shots = AddShots(media, {{0, 1'000'000}});
        ui().neuralLookView.activeReference = reference;
        const std::size_t outputs = models->outputs.size();
        Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, std::nullopt});
        const auto done = MatchResults(++popups);
        if (done.size() != popups || done.back().results.size() != 1 || models->outputs.size() != outputs + 1) {
            ADD_FAILURE() << "match " << popups << ": " << done.size() << " answer(s), "
                          << (done.empty() ? 0 : done.back().results.size()) << " proposal(s), "
                          << models->outputs.size() - outputs << " model picture(s)";
            return std::nullopt;
        }
        return done.back().results[0];
    }

    // The shot as the window shows it with the proposed CDL, at the match's size.
    std::unique_ptr<CPUImage> GradedShot(const Result& r) {
        LUTCache& cache = *h->context().getLUTCache();
        gpu::Context& gpu = *h->context().getGpuContext();
        RefCreateParamsWithSrc p = r.refCreateParams;
        p.cmParams = CMParams{};
        p.blend = 1.0f;
        p.cdl = r.cdlResult.getCDLValue(Passes::eOriginal);
        auto texture = CreateReferenceImg(p.source, gpu, *p.time, glm::ivec2(960, 540), true);
        EXPECT_TRUE(texture);
        auto graded = texture ? ApplyColorPipeline(*texture, gpu, cache, CreateColorPipeLine(p)) : nullptr;
        EXPECT_TRUE(graded);
        return graded;
    }

    // Mean CIEDE2000 between the shot rendered with the proposed CDL and the model's image.
    double MeanDeltaE(const Result& r, const CPUImage& modelImage) {
        const auto graded = GradedShot(r);
        if (!graded) return std::numeric_limits<double>::infinity();
        auto a = ConverToCIEXYZD65(*graded, kRec709IDTName);
        auto b = ConverToCIEXYZD65(modelImage, kRec709IDTName);
        EXPECT_TRUE(a && b);
        const auto pa = a->readToRGBPixels(), pb = b->readToRGBPixels();
        EXPECT_EQ(pa.size(), pb.size());
        double sum = 0;
        for (std::size_t i = 0; i < pa.size(); ++i) sum += CIEDE2000(XYZ_to_Lab(pa[i]), XYZ_to_Lab(pb[i]));
        return sum / double(pa.size());
    }

    static inline fs::path s_dir, s_clip, s_still, s_long;
    std::unique_ptr<AppHarness> h;
    App_FrameAnalysis analysis;
    std::shared_ptr<StandInModels> models;
};

TEST_F(FrameAnalysisControlTest, DarkestBrightestFromCacheOrOneScanNamingTheShot) {
    // No current shot: the user is told, in an empty project and in one with shots.
    Send(uievent::FindFrameDarkestBrightest{true});
    const auto shots = AddShots(s_clip, {{1'000'000, 3'000'000}});
    Send(uievent::FindFrameDarkestBrightest{false});
    h->drainBus();
    auto boxes = Received<MessageBoxPars>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Unable to run action");
    EXPECT_EQ(boxes[0].text, "To find darkest frame, either import media or open an existing project");
    EXPECT_EQ(boxes[1].text, "To find brightest frame, please select a shot on the timeline");

    // Nothing cached: one scan behind "Processing Frames...", answered for the searched shot.
    ui().timeline.activeShotUuid = shots[0];
    Send(uievent::FindFrameDarkestBrightest{false});
    WaitFor([&] { return !Received<msg::FindFrameDarkestBrightestCompleted>().empty(); });
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Processing Frames..."});
    auto found = Received<msg::FindFrameDarkestBrightestCompleted>();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].darkest && found[0].brightest);
    EXPECT_EQ(found[0].time, *found[0].brightest);
    EXPECT_EQ(found[0].shotUuid, shots[0]);
    for (float t : {*found[0].darkest, *found[0].brightest}) {
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
    }

    // Both cached: answered at once with the cached darkest position, no popup.
    Shot* shot = project().findShotByUUID(shots[0]);
    shot->darkestFrame = 0.25f;
    shot->brightestFrame = 0.75f;
    h->system(Target_App).clear();
    Send(uievent::FindFrameDarkestBrightest{true});
    h->drainBus();
    found = Received<msg::FindFrameDarkestBrightestCompleted>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].time, 0.25f);
    EXPECT_FALSE(found[0].darkest || found[0].brightest);
    EXPECT_TRUE(PopupTitles().empty());

    // A shot whose asset is gone is answered like no shot, never by ending the program.
    shot->brightestFrame.reset();
    shot->assetUUID = "GONE";
    Send(uievent::FindFrameDarkestBrightest{true});
    h->drainBus();
    EXPECT_EQ(Received<MessageBoxPars>().size(), 1u);
}

TEST_F(FrameAnalysisControlTest, MostSimilarScansOnceThenAnswersFromTheShot) {
    const auto shots = AddShots(s_clip, {{0, 4'000'000}});
    ui().timeline.activeShotUuid = shots[0];
    ui().neuralLookView.activeReference = AddReference(s_clip, 2.0);
    Send(uievent::FindFrameMostSimilarToReference{});
    WaitFor([&] { return !Received<msg::FindFrameMostSimilarToReferenceCompleted>().empty(); });
    auto found = Received<msg::FindFrameMostSimilarToReferenceCompleted>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].existingIndex, -1);
    EXPECT_EQ(found[0].shotUuid, shots[0]);
    EXPECT_NEAR(found[0].match.timeStamp, 0.5f, 0.05f);  // the reference is the frame at 2 s of 4 s
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Processing Frames..."});

    // The general controller keeps the record; the same request is then answered from it.
    project().findShotByUUID(shots[0])->frameMostSimilar.push_back(found[0].match);
    h->system(Target_App).clear();
    Send(uievent::FindFrameMostSimilarToReference{});
    WaitFor([&] { return !Received<msg::FindFrameMostSimilarToReferenceCompleted>().empty(); });
    found = Received<msg::FindFrameMostSimilarToReferenceCompleted>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].existingIndex, 0);
    EXPECT_TRUE(PopupTitles().empty());
}

TEST_F(FrameAnalysisControlTest, AIMatchRecoversTheModelsCDLThenReusesTheVersion) {
    const auto shots = AddShots(s_still, {{0, 4'000'000}, {1'000'000, 4'000'000}});
    ui().neuralLookView.activeReference = AddReference(s_clip, 1.0);
    project().findShotByUUID(shots[1])->normalizedTime = 0.5f;
    h->context().getPreferences().lutExport = true;
    const fs::path lutFolder = s_dir / "luts";
    fs::create_directories(lutFolder);
    h->recorder().answer("getSearchPathFn", std::optional<fs::path>(lutFolder));

    ui().matchingMode = 1;  // match frames: the stored player positions
    Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, std::nullopt});
    auto done = MatchResults(1);
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Matching Frame"});
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].results.size(), 2u);
    EXPECT_FALSE(done[0].matchingRegionGiven);
    for (std::size_t i = 0; i < 2; ++i) {
        const Result& r = done[0].results[i];
        EXPECT_EQ(r.refCreateParams.sourceName, shots[i]);
        EXPECT_EQ(r.versionKind, eMatchStyle);
        EXPECT_FALSE(r.existingVersionIndex);
        EXPECT_LT(MeanDeltaE(r, *models->outputs[i]), 1.0) << i;
        // The model's LUT went to "<UUID>.cube", which OpenColorIO loads.
        ASSERT_TRUE(r.transferLUT);
        const fs::path cube = lutFolder / (*r.transferLUT + ".cube");
        ASSERT_TRUE(fs::exists(cube));
        auto file = OCIO::FileTransform::Create();
        file->setSrc(cube.c_str());
        EXPECT_NO_THROW(OCIO::Config::CreateRaw()->getProcessor(file));
    }
    EXPECT_EQ(done[0].results[0].match.timeStamp, 0.0f);
    EXPECT_EQ(done[0].results[1].match.timeStamp, 0.5f);
    EXPECT_EQ(*done[0].results[1].refCreateParams.time, Rational(5, 2));  // 1 s + 0.5 of the 3 s range

    // The versions recorded, the same request proposes them again without
    // reading a frame: the media has gone and the model is not asked.
    for (std::size_t i = 0; i < 2; ++i) {
        ShotVersion v;
        v.matchInfo = done[0].results[i].match;
        v.cdlVariations = {done[0].results[i].cdlResult.getCDLValue(Passes::eOriginal)};
        v.transferLUT = done[0].results[i].transferLUT;
        project().findShotByUUID(shots[i])->versions.push_back(v);
    }
    const fs::path moved = s_dir / "moved.mov";
    fs::rename(s_still, moved);
    const int calls = models->calls;
    h->system(Target_App).clear();
    Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, std::nullopt});
    auto again = MatchResults(1);
    fs::rename(moved, s_still);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].results.size(), 2u);
    EXPECT_EQ(models->calls, calls);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(again[0].results[i].existingVersionIndex, std::optional<int32_t>(0));
        EXPECT_NE(again[0].results[i].versionUuid, done[0].results[i].versionUuid);
        EXPECT_EQ(again[0].results[i].transferLUT, done[0].results[i].transferLUT);
    }
}

// The fitted grade reproduces the model's picture within one CIEDE2000 on
// average over a table of colour pairs: skin and sky, foliage and brick,
// saturated primaries, near-neutral greys and a dark pair.
TEST_F(FrameAnalysisControlTest, TheFittedGradeMatchesTheModelOverAColourTable) {
    const char* pairs[][2] = {{"0xc09070", "0x607890"}, {"0x4a7a2c", "0xa0452e"}, {"0xd02020", "0x2040d0"},
                              {"0x808078", "0x9a9aa4"}, {"0x302418", "0x182430"}};
    ui().matchingMode = 1;
    std::size_t popups = 0;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " " + pair[1]);
        const fs::path clip = s_dir / (std::string("table_") + pair[0] + ".mov");
        const auto r = RunCommand(fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i "
                                              "gradients=s=320x180:r=10:d=1:seed=3:c0={}:c1={} -c:v prores_ks '{}' 2>&1",
                                              pair[0], pair[1], clip.string()));
        ASSERT_EQ(r.status, 0) << r.out;
        const auto proposed = MatchOneShot(clip, AddReference(clip, 0.5), popups);
        ASSERT_TRUE(proposed);
        EXPECT_LT(MeanDeltaE(*proposed, *models->outputs.back()), 1.0);
    }
}

// References whose pictures show burnt whites over part of the frame, and a
// model that brightens a grey ramp but holds what would pass white below it:
// the fitted grade burns the shot's highlights as far as the reference burns
// its own, though the model's picture burns none, and no further.
TEST_F(FrameAnalysisControlTest, TheFittedGradeMayClipAsMuchAsTheReferenceShows) {
    // Grey from code 50 at the left edge to 200 at the right.
    const std::string ramp =
        "color=black:s=640x360:r=10:d=1,format=rgb24,geq=r='50+150*X/W':g='50+150*X/W':b='50+150*X/W'";
    const fs::path shotClip = s_dir / "ramp.mov";
    const auto made = RunCommand(fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i \"{}\" -c:v prores_ks '{}' 2>&1",
                                             ramp, shotClip.string()));
    ASSERT_EQ(made.status, 0) << made.out;
    // Display values times 1.6, held at code 250 where they would pass it
    // (the right third of the ramp).
    models->look = [](const CPUImage& target) {
        std::vector<glm::vec3> pixels = target.readToRGBPixels();
        for (glm::vec3& v : pixels) v = glm::min(v * 1.6f, glm::vec3(250.0f / 255.0f));
        return CPUImage::createFromRGBPixels(pixels, glm::ivec2(target.size()));
    };
    ui().matchingMode = 1;
    std::size_t popups = 0;
    // The reference: the look's ramp (so that its black level is the
    // look's), with white columns at its right, of 640: more than the grade
    // would burn, and less. (The fit samples a sixteenth of the pixels: at
    // 320 columns its estimate of the share it burns was off by a per cent.)
    const std::string lookRamp = "color=black:s=640x360:r=10:d=1,format=rgb24,geq=r='min(80+240*X/W,250)':"
                                 "g='min(80+240*X/W,250)':b='min(80+240*X/W,250)'";
    for (const int white : {320, 128}) {
        SCOPED_TRACE(white);
        const fs::path burnt = s_dir / fmt::format("burnt{}.mov", white);
        const auto drawn = RunCommand(fmt::format("ffmpeg -nostdin -v error -y -f lavfi -i "
                                                  "\"{},drawbox=x={}:y=0:w={}:h=360:color=white:t=fill\" "
                                                  "-c:v prores_ks '{}' 2>&1",
                                                  lookRamp, 640 - white, white, burnt.string()));
        ASSERT_EQ(drawn.status, 0) << drawn.out;
        const std::string reference = AddReference(burnt, 0.5);
        const auto proposed = MatchOneShot(shotClip, reference, popups);
        ASSERT_TRUE(proposed);
        EXPECT_EQ(ClippedShare(*models->outputs.back()), 0.0);

        // The reference as the match window shows it, and the shot with the proposed grade.
        const auto shown = LoadImageFromX01(*h->context().getLUTCache(), *h->context().getGpuContext(), reference,
                                            glm::ivec2(960, 540), kRefPostIDT | kRefPostCDL | kRefPostODT);
        const auto graded = GradedShot(*proposed);
        ASSERT_TRUE(shown && graded);
        const double referenceClipped = ClippedShare(*shown), gradedClipped = ClippedShare(*graded);
        EXPECT_NEAR(referenceClipped, white / 640.0, 0.02);
        EXPECT_GT(gradedClipped, 0.1) << "the grade keeps to the model's picture's clipping";
        // The fit counts what it burns on its model of the display, which
        // on this ramp's steep edge sees 0.6 % less than the render shows.
        EXPECT_LE(gradedClipped, referenceClipped + 0.01);
    }
}

TEST_F(FrameAnalysisControlTest, VersionsMatchGivesFivePassesForSelectedAndCurrentShots) {
    const auto shots = AddShots(s_clip, {{0, 2'000'000}, {0, 4'000'000}, {2'000'000, 4'000'000}});
    // Without a current shot: the user is told.
    Send(uievent::MatchWithVersions{});
    ui().timeline.activeShotUuid = shots[2];
    // Without a reference but with a five-variation version: the strip shows it.
    ShotVersion v;
    v.cdlVariations.assign(5, CDLValue{});
    project().findShotByUUID(shots[2])->versions.push_back(v);
    Send(uievent::MatchWithVersions{});
    h->drainBus();
    const auto boxes = Received<MessageBoxPars>();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "To perform AI Match, please select a shot on the timeline.");
    EXPECT_EQ(boxes[1].text,
              "To perform AI Match, either press the button below to set the current shot as reference or go to the "
              "library and double-click on an image you'd like to use as reference.");
    EXPECT_EQ(h->recorder().callNames(), (std::vector<std::string>{"loadShotVersionFn", "showVersionStripFn"}));
    project().findShotByUUID(shots[2])->versions.clear();

    ui().neuralLookView.activeReference = AddReference(s_clip, 1.0);
    project().findShotByUUID(shots[0])->isSelected = true;
    ui().matchingMode = 1;
    Send(uievent::MatchWithVersions{MatchingRegionParams{}});
    auto done = MatchResults(1);
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Matching Frame - With Versions"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].matchingRegionGiven);
    ASSERT_EQ(done[0].results.size(), 2u);
    EXPECT_EQ(done[0].results[0].refCreateParams.sourceName, shots[0]);
    EXPECT_EQ(done[0].results[1].refCreateParams.sourceName, shots[2]);
    for (const Result& r : done[0].results) {
        EXPECT_TRUE(r.withVersions);
        EXPECT_TRUE(r.cdlResult.versionsComputed);
        for (const auto& pass : r.cdlResult.results) EXPECT_TRUE(pass.has_value());
    }
}

TEST_F(FrameAnalysisControlTest, BalancingTitlesKindsAndAFailingModelSkipsOnlyItsShot) {
    const auto shots = AddShots(s_clip, {{0, 2'000'000}, {0, 4'000'000}});
    AddReference(s_clip, 1.0);
    // The balance reference is a document like any other.
    LUTCache& cache = *h->context().getLUTCache();
    gpu::Context& gpu = *h->context().getGpuContext();
    auto texture = CreateReferenceImg(s_clip, gpu, Rational(1, 1), glm::ivec2(960, 540), true);
    ASSERT_TRUE(texture);
    auto doc = CreateReference(*texture, cache, gpu, RefCreateParams{});
    ASSERT_TRUE(doc);
    doc->uid = kBalanceReferenceUUID;
    cache.addUnsavedShowLookDoc(std::move(*doc));

    models->throwAt = 0;  // the first shot's model throws
    Send(uievent::BalanceShots{shots});
    auto done = MatchResults(1);
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].results.size(), 1u);
    EXPECT_EQ(done[0].results[0].refCreateParams.sourceName, shots[1]);
    EXPECT_EQ(done[0].results[0].versionKind, eMatchBalance);
    // A balance reaches the solver: the model's saturation change stays out of the grade.
    EXPECT_EQ(done[0].results[0].cdlResult.getCDLValue(Passes::eOriginal).saturation, 1.0);

    Send(uievent::AutoBalanceShots{shots});
    done = MatchResults(2);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].results.size(), 2u);
    EXPECT_EQ(done[1].results[0].versionKind, eMatchAutoWhiteBalance);
    EXPECT_TRUE(done[1].results[0].match.awb);
    EXPECT_EQ(PopupTitles(), (std::vector<std::string>{"Balancing Shots", "Auto Balancing Shots"}));
}

// Whole shots with matching regions: each shot's most similar frame is
// searched first and matched there, the model sees the shot's region and the
// reference's; a second request takes the searched frame from the version.
TEST_F(FrameAnalysisControlTest, AIMatchAtTheSearchedFrameWithRegionsThenReusesTheSearch) {
    // The second half of the long clip; the reference is its frame at 30 s.
    const auto shots = AddShots(s_long, {{20'000'000, 40'000'000}});
    ui().neuralLookView.activeReference = AddReference(s_long, 30.0);
    ui().matchingMode = 0;
    MatchingRegionParams region;
    region.enabled = true;
    region.shotRegion = glm::vec4(0.25f, 0.25f, 0.75f, 0.75f);
    region.referenceRegion = region.shotRegion;
    Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, region});
    auto done = MatchResults(1);
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Matching Shot"});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].matchingRegionGiven);
    ASSERT_EQ(done[0].results.size(), 1u);
    const Result& r = done[0].results[0];
    EXPECT_TRUE(r.match.fromShotAnalysis);
    // 30 s lies half way through the 20..40 s range.
    EXPECT_NEAR(r.match.timeStamp, 0.5f, 0.1f);
    ASSERT_TRUE(r.refCreateParams.time.has_value());
    EXPECT_NEAR(r.refCreateParams.time->toDouble(), 20.0 + 20.0 * r.match.timeStamp, 0.05);
    // The model graded the middle of the shot's frame: half its size each way.
    ASSERT_EQ(models->outputs.size(), 1u);
    const glm::ivec3 graded = models->outputs[0]->size();
    EXPECT_NEAR(graded.x, 480, 1);
    EXPECT_NEAR(graded.y, 270, 1);
    EXPECT_FALSE(r.existingVersionIndex);

    // Recorded as a version, the search is not run again and the model is not asked.
    ShotVersion v;
    v.matchInfo = r.match;
    v.cdlVariations = {r.cdlResult.getCDLValue(Passes::eOriginal)};
    project().findShotByUUID(shots[0])->versions.push_back(v);
    const int calls = models->calls;
    h->system(Target_App).clear();
    Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, region});
    auto again = MatchResults(1);
    ASSERT_EQ(again.size(), 1u);
    ASSERT_EQ(again[0].results.size(), 1u);
    EXPECT_EQ(again[0].results[0].existingVersionIndex, std::optional<int32_t>(0));
    EXPECT_EQ(again[0].results[0].match, r.match);
    EXPECT_EQ(models->calls, calls);
}

TEST_F(FrameAnalysisControlTest, CancelDuringTheFrameSearchSendsNothingAndClosesThePopup) {
    const auto shots = AddShots(s_long, {{0, 40'000'000}, {0, 40'000'000}, {0, 40'000'000}});
    ui().neuralLookView.activeReference = AddReference(s_long, 30.0);
    ui().matchingMode = 0;  // whole shots: search each shot's most similar frame first
    Send(uievent::MatchMultipleFrameWithReference{shots, std::nullopt, std::nullopt});
    bool cancelled = false;
    WaitFor([&] {
        for (const auto& s : Received<msg::SpawnLongRunningProcess>()) {
            if (!cancelled) LongRunningProcess::RequestStop(s.processId);
            cancelled = true;
        }
        return cancelled;
    });
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Matching Shot"});
    EXPECT_TRUE(Received<msg::MatchShotsToReferenceCompleted>().empty());
    EXPECT_EQ(models->calls, 0);
}

TEST_F(FrameAnalysisControlTest, ClustersEncodeEachReferenceAndSkipBadModelOutput) {
    Send(uievent::DinoCalculateClusters{});  // an empty list does nothing
    std::vector<std::string> refs;
    for (double t : {0.5, 1.5, 2.5}) refs.push_back(AddReference(s_clip, t));
    models->badJsonAt = 1;  // the second encoding is no JSON
    Send(uievent::DinoCalculateClusters{{refs[0], "NO-SUCH-LOOK", refs[1], refs[2]}, std::nullopt, ""});
    WaitFor([&] { return !PopupTitles().empty(); });
    EXPECT_EQ(PopupTitles(), std::vector<std::string>{"Calculating Clusters"});
    std::vector<int32_t> percents;
    for (const auto& u : Received<msg::UpdateLongRunningProcess>())
        if (u.kind == msg::UpdateLongRunningProcess::eProgress) percents.push_back(u.value);
    EXPECT_EQ(percents, (std::vector<int32_t>{25, 75, 100}));
    std::lock_guard lock(models->mutex);
    ASSERT_EQ(models->similarity.size(), 1u);
    EXPECT_EQ(models->similarity[0].first, "{\"item\":0}");
    const auto all = nlohmann::json::parse(models->similarity[0].second);
    EXPECT_EQ(all, (nlohmann::json{{refs[0], {{"item", 0}}}, {refs[2], {{"item", 2}}}}));
}

}  // namespace
