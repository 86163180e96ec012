// The AI match against a live project that changes under it, run in every
// build, the thread-sanitised one included: the match works on a copy of the
// project, so replacing the live timeline while it runs (an undo, a fetch)
// touches nothing it reads, and its result, made for a project no longer open
// or overtaken by a newer match, is stale. The style model is a stand-in.

#include "AppHarness.h"

#include "app-context/analysis/AppFrameAnalysisControl.h"
#include "app-context/analysis/App_FrameAnalysis.h"
#include "app-context/analysis/FrameAnalysisTasks.h"
#include "app-context/analysis/ResultTicket.h"
#include "app-context/context/LongRunningProcess.h"
#include "app-context/context/UIState.h"
#include "project-state/ProjectState.h"

#include "Core/AppEnvironment.h"
#include "Core/ColorMatching.h"
#include "Core/LUTCache.h"
#include "Core/Reference.h"
#include "Core/ReferenceFrames.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"

#include <VxaiTesting/TestEnvironment.h>
#include <VxaiTesting/TestHelpers.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace vxai;
using namespace vxai::testing;

namespace {

// Hands the target back unchanged, or with `noImage` gives none (the match
// then skips the shot, and the solver never runs).
class StandInModels final : public FrameAnalysis::AnalysisModels {
public:
    explicit StandInModels(bool noImage) : _noImage(noImage) {}
    Graded whiteBalance(const CPUImage& target, bool) override { return grade(target); }
    Graded transferStyle(int, const CPUImage&, const CPUImage& target, bool) override { return grade(target); }
    std::unique_ptr<Encoder> createEncoder() override { return nullptr; }

    std::atomic<int> calls{0};

private:
    Graded grade(const CPUImage& target) {
        ++calls;
        return {_noImage ? nullptr : target.clone(), std::nullopt};
    }
    bool _noImage;
};

class MatchRaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MediaEngine::MediaIO::RegisterExtensions();
        s_dir = MakeTempDir("matchrace");
        s_clip = s_dir / "clip.mov";
        const auto r = RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i "
                                  "gradients=s=160x90:r=10:d=4:speed=0.05:seed=3:c0=0xc09070:c1=0x607890 "
                                  "-c:v prores_ks '" + s_clip.string() + "' 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
    }

    void SetUp() override {
        const auto config = DefaultOCIOConfigPath();
        ASSERT_TRUE(config && InitializeOIIO(*config));
        const auto looks = GetResourcePath(kLookFolderName);
        ASSERT_TRUE(looks);
        AppHarness::Options options;
        options.gpu = true;  // the CPU compute device, and a LUT cache over the built-in looks
        options.lookFolder = *looks;
        h = std::make_unique<AppHarness>(std::move(options));
        ASSERT_TRUE(RegisterIDTWithOIIO(*h->context().getLUTCache(), kRec709IDTName));
        analysis.setControl(std::make_unique<AppFrameAnalysisControl>(&h->context()));
        ASSERT_TRUE(analysis.initialize());
        VXAI_RECORD_CHANNEL(h->recorder(), h->facade(), getSearchPathFn);
        project().odtUUID = kDefaultODTUID;
    }

    void TearDown() override { FrameAnalysis::SetAnalysisModels(nullptr); }

    ProjectState& project() { return h->context().getProjectState(); }

    template <typename T>
    std::vector<T> Received() {
        std::vector<T> out;
        for (const Message& m : h->system(Target_App).messages())
            if (const T* p = std::any_cast<T>(&m.payload)) out.push_back(*p);
        return out;
    }

    // Two shots of the clip and a reference made from it; runs the AI match
    // with `models`, replacing the live timeline again and again until the
    // match has closed its popup (bounded; the bound asserts no speed).
    void MatchWhileTheTimelineIsReplaced(std::shared_ptr<StandInModels> models) {
        FrameAnalysis::SetAnalysisModels(models);
        project().assets.emplace("A", Asset("A", s_clip));
        std::vector<Shot> shots;
        for (const auto& [in, out] : {std::pair<int64_t, int64_t>{0, 4'000'000}, {1'000'000, 4'000'000}}) {
            Shot s("S" + std::to_string(shots.size()), "shot");
            s.assetUUID = "A";
            s.setInOut(in, out);
            shots.push_back(std::move(s));
        }
        project().appendSceneWithNewShots(std::move(shots));
        const std::vector<std::string> uuids = GetAllShotUuids(project().timeline);

        // The reference: a frame of the clip, among the show looks.
        LUTCache& cache = *h->context().getLUTCache();
        gpu::Context& gpu = *h->context().getGpuContext();
        auto texture = CreateReferenceImg(s_clip, gpu, Rational(1, 1), glm::ivec2(160, 90), true);
        ASSERT_TRUE(texture);
        RefCreateParams params;
        params.idt = kDefaultIDTUID;
        params.odt = kDefaultODTUID;
        auto doc = CreateReference(*texture, cache, gpu, params);
        ASSERT_TRUE(doc);
        h->context().getUIState().neuralLookView.activeReference = doc->uid;
        cache.addUnsavedShowLookDoc(std::move(*doc));
        h->context().getUIState().matchingMode = 1;  // the stored player positions

        const Timeline timeline = project().timeline;
        analysis.doProcessMessage(
            Message{Target_FrameAnalysis, uievent::MatchMultipleFrameWithReference{uuids, std::nullopt, std::nullopt}});
        int replaced = 0;
        bool closed = false;
        for (int i = 0; i < 30000 && !closed; ++i) {
            project().timeline = Timeline{};
            project().timeline = timeline;
            ++replaced;
            h->drainBus();
            for (const auto& u : Received<msg::UpdateLongRunningProcess>())
                closed = closed || u.kind == msg::UpdateLongRunningProcess::eComplete;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(closed) << "the match did not finish";
        EXPECT_GT(replaced, 1);
        EXPECT_GT(models->calls.load(), 0);
    }

    static inline fs::path s_dir, s_clip;
    std::unique_ptr<AppHarness> h;
    App_FrameAnalysis analysis;
};

// The whole task but the solver, in every build: the model gives no image,
// so every shot is skipped and nothing is posted.
TEST_F(MatchRaceTest, TheTimelineReplacedWhileAMatchRunsTouchesNothingItReads) {
    auto models = std::make_shared<StandInModels>(true);
    ASSERT_NO_FATAL_FAILURE(MatchWhileTheTimelineIsReplaced(models));
    EXPECT_EQ(models->calls.load(), 2);
    EXPECT_TRUE(Received<msg::MatchShotsToReferenceCompleted>().empty());
}

// With the solver: the result, made for a project no longer open or
// overtaken by a newer match, is stale.
TEST_F(MatchRaceTest, TheTimelineReplacedWhileAMatchRunsLeavesItsResultStale) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the CDL solver takes minutes under ThreadSanitizer; the test above runs the task without it";
#endif
    const std::string opened = project().projectUUID;
    ASSERT_NO_FATAL_FAILURE(MatchWhileTheTimelineIsReplaced(std::make_shared<StandInModels>(false)));
    const auto done = Received<msg::MatchShotsToReferenceCompleted>();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].results.size(), 2u);
    const ResultTicket ticket = done[0].ticket;
    EXPECT_EQ(ticket.projectUuid, opened);
    EXPECT_TRUE(AcceptResult(BackgroundWork::Match, ticket, project(), "the AI match"));
    // Another project opened meanwhile: dropped.
    project().clear();
    EXPECT_NE(project().projectUUID, opened);
    EXPECT_FALSE(AcceptResult(BackgroundWork::Match, ticket, project(), "the AI match"));
    // A newer match started: dropped too, in the project it was made for.
    ProjectState same;
    same.projectUUID = opened;
    EXPECT_TRUE(AcceptResult(BackgroundWork::Match, ticket, same, "the AI match"));
    IssueResultTicket(BackgroundWork::Match, same);
    EXPECT_FALSE(AcceptResult(BackgroundWork::Match, ticket, same, "the AI match"));
}

}  // namespace
