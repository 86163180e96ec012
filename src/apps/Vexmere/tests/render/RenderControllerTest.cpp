// The render controller's shot-image cache (one render in flight per entry,
// one pending request, fresh reads after a trim, a bounded cache) and its
// popup tiles.

#include "AppHarness.h"
#include "RenderWorld.h"
#include "app-context/render/RenderController.h"

#include "Core/ConcurrencyServices.h"
#include "GPU/Context.h"
#include "MediaEngine/media-engine.h"
#include "VxaiTesting/TestEnvironment.h"
#include "project-state/ProjectState.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vxai {
namespace {

namespace fs = std::filesystem;

// The GPU context, LUT cache and clip are made once for the suite, while each test gets a new
// harness, project and controller. Collecting completions and handing them back are separate
// steps, so a test decides when the controller learns that a render is done. Members are destroyed
// in reverse order, so the controller goes before the project whose address it was given.
class RenderControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ctx = &testing::RenderContext();
        cache = &testing::RenderCache();
        clip = new fs::path(testing::MakeTempDir("rc-media") / "clip.mov");
        // Every frame differs from the next (testsrc2 moves).
        const auto r = testing::RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=96x54:rate=25 -frames:v 50 -c:v prores_ks '" +
            clip->string() + "' 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    static void TearDownTestSuite() {
        delete clip;
    }

    void SetUp() override {
        project.assets.emplace("A", Asset("A", *clip));
        project.appendSceneWithNewShots(Shots(0, 3));
        // The bound of two images is one less than the three shots, which lets a test overflow the
        // cache.
        controller = RenderController::Create(ctx, cache, &project, 2);
    }

    // Shots "S<from>" to "S<to - 1>" of the clip.
    static std::vector<Shot> Shots(int from, int to) {
        std::vector<Shot> shots;
        for (int i = from; i < to; ++i) {
            Shot s(fmt::format("S{}", i), "clip");
            s.assetUUID = "A";
            s.idtUUID.reset();
            shots.push_back(std::move(s));
        }
        return shots;
    }

    // Reaches the first scene only; shots appended as a further scene have to be found through the
    // timeline.
    Shot& shot(int i) { return project.timeline.scenes[0].shots[static_cast<size_t>(i)]; }

    // Waits for `n` posted messages (the renders run on the pool), delivers
    // them and returns the shot completions among them.
    std::vector<msg::ShotImageRenderCompleted> completions(std::size_t n) {
        // Gives up quietly after 6000 waits of 5 ms, about 30 seconds, so callers check the size
        // of the result. The count covers messages of every type. With zero there is no wait, and
        // only what is already queued gets delivered.
        for (int i = 0; i < 6000 && h.pendingMessages() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Clearing before the drain leaves exactly this call's messages in the fake system, where
        // the tile test reads them afterwards.
        h.system(Target_App).clear();
        h.drainBus();
        std::vector<msg::ShotImageRenderCompleted> out;
        for (const Message& m : h.system(Target_App).messages())
            if (const auto* c = std::any_cast<msg::ShotImageRenderCompleted>(&m.payload)) out.push_back(*c);
        return out;
    }

    // Hands every completion back, as the general controller does.
    void deliver(const std::vector<msg::ShotImageRenderCompleted>& done) {
        for (const auto& c : done) controller->cacheRenderedShotImage(c.shotUUID, c.content);
    }

    // Copies the bytes, so a later comparison does not depend on the image still being cached. A
    // null image gives an empty vector.
    static std::vector<std::byte> Pixels(const std::shared_ptr<const RawImage>& image) { return image ? image->data : std::vector<std::byte>{}; }

    testing::AppHarness h;
    ProjectState project;
    std::unique_ptr<RenderController> controller;
    static inline gpu::Context* ctx = nullptr;
    static inline LUTCache* cache = nullptr;
    static inline fs::path* clip = nullptr;
};

TEST_F(RenderControllerTest, OneRenderPerShotAndTheCachedImageAfterwards) {
    EXPECT_EQ(controller->requestShotImage(shot(0), {96, 54}, std::nullopt), nullptr);
    EXPECT_EQ(controller->requestShotImage(shot(0), {96, 54}, std::nullopt), nullptr);  // in flight
    auto done = completions(1);
    ASSERT_EQ(done.size(), 1u);
    deliver(done);
    const auto image = controller->requestShotImage(shot(0), {96, 54}, std::nullopt);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size, glm::ivec3(96, 54, 1));
    EXPECT_TRUE(completions(0).empty());  // nothing new started

    // An unknown content changes nothing.
    controller->cacheRenderedShotImage("S0", std::any(42));
    // Compares pointers: the very same image object has to come back, not an equal new one.
    EXPECT_EQ(controller->requestShotImage(shot(0), {96, 54}, std::nullopt), image);
}

TEST_F(RenderControllerTest, OnlyTheLastOfSeveralRequestsInFlightIsRenderedNext) {
    controller->requestShotImage(shot(0), {96, 54}, std::nullopt);
    // The ungraded request is already in flight when these three arrive. Each replaces the one
    // waiting before it, so 0.2 gives way to 0.5 and 0.5 to 1.7.
    for (double sat : {0.2, 0.5, 1.7}) {
        CDLValue cdl;
        cdl.saturation = sat;
        controller->requestShotImage(shot(0), {96, 54}, cdl);
    }
    // The test asks for nothing more after this, so the next completion can only come from the
    // waiting request.
    deliver(completions(1));
    auto next = completions(1);
    ASSERT_EQ(next.size(), 1u);
    // A payload of another type makes this cast throw std::bad_any_cast, which fails the test.
    const auto content = std::any_cast<std::shared_ptr<CacheItemContent>>(next[0].content);
    ASSERT_TRUE(content->params.cpso.cdl.has_value());
    EXPECT_EQ(content->params.cpso.cdl->saturation, 1.7);
    deliver(next);
    EXPECT_TRUE(completions(0).empty());
}

TEST_F(RenderControllerTest, ATrimReadsTheMediaAgain) {
    controller->requestShotImage(shot(0), {96, 54}, std::nullopt);
    deliver(completions(1));
    const std::vector<std::byte> first = Pixels(controller->requestShotImage(shot(0), {96, 54}, std::nullopt));
    // Only the in and out points change. Size and grade stay as they were, so a cache comparing
    // just those would return the old picture.
    shot(0).setInOut(1'000'000, 2'000'000);
    controller->requestShotImage(shot(0), {96, 54}, std::nullopt);
    deliver(completions(1));
    const auto trimmed = controller->requestShotImage(shot(0), {96, 54}, std::nullopt);
    ASSERT_NE(trimmed, nullptr);
    EXPECT_NE(Pixels(trimmed), first);
}

TEST_F(RenderControllerTest, TheLeastRecentlyUsedImageIsDroppedBeyondTheBound) {
    // Each image is delivered before the next is requested, which fixes the order of use as 0, 1,
    // 2. The third delivery exceeds the bound and pushes out shot 0.
    for (int i = 0; i < 3; ++i) {
        controller->requestShotImage(shot(i), {96, 54}, std::nullopt);
        deliver(completions(1));
    }
    // Bound 2: shots 1 and 2 are kept, shot 0 renders again.
    EXPECT_NE(controller->requestShotImage(shot(2), {96, 54}, std::nullopt), nullptr);
    EXPECT_NE(controller->requestShotImage(shot(1), {96, 54}, std::nullopt), nullptr);
    // Shot 0 is asked for last because its request starts a render, whose result could push out an
    // image that is still to be checked.
    EXPECT_EQ(controller->requestShotImage(shot(0), {96, 54}, std::nullopt), nullptr);
    EXPECT_EQ(completions(1).size(), 1u);
}

TEST_F(RenderControllerTest, AtMostThreeShotImagesRenderAtOnceAndTheOthersFollowInTurn) {
    project.appendSceneWithNewShots(Shots(3, 7));
    // Sixteen entries exceed the seven shots, so nothing is dropped and the final check can expect
    // every picture.
    controller = RenderController::Create(ctx, cache, &project, 16);
    // Collects addresses of shots inside the scenes' vectors. They hold only while no shot is
    // added or removed, so the second scene is appended first.
    const auto all = [&] {
        std::vector<Shot*> shots;
        for (auto& scene : project.timeline.scenes)
            for (auto& s : scene.shots) shots.push_back(&s);
        return shots;
    }();
    ASSERT_EQ(all.size(), 7u);
    for (Shot* s : all) EXPECT_EQ(controller->requestShotImage(*s, {96, 54}, std::nullopt), nullptr);
    // The pool has room for more: only the bound holds the others back.
    auto first = completions(3);
    // Leaves time for a fourth render to show up if one had started. Nothing has been handed back
    // yet, so all three places are still taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto late = completions(0);
    EXPECT_EQ(first.size() + late.size(), 3u);
    deliver(first);
    deliver(late);
    // Handing back three results frees three places, so seven shots arrive as 3, 3 and 1.
    auto second = completions(3);
    EXPECT_EQ(second.size(), 3u);
    deliver(second);
    auto last = completions(1);
    EXPECT_EQ(last.size(), 1u);
    deliver(last);
    // Asked in order, rendered in order, every shot with its own picture.
    std::vector<std::string> order;
    for (const auto* batch : {&first, &second, &last})
        for (const auto& c : *batch) order.push_back(c.shotUUID);
    // Renders of one batch may finish in any order, so the first three are sorted before
    // comparing. The minimum keeps the range inside the vector if fewer arrived.
    std::sort(order.begin(), order.begin() + std::min<std::ptrdiff_t>(3, std::ssize(order)));
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), (std::vector<std::string>{"S0", "S1", "S2"}));
    for (Shot* s : all) EXPECT_NE(controller->requestShotImage(*s, {96, 54}, std::nullopt), nullptr) << s->uuid;
    EXPECT_TRUE(completions(0).empty());
}

TEST_F(RenderControllerTest, TilesCarryTheirGenerationAndStopWithThePopup) {
    auto frame = std::make_shared<const gpu::Texture>(
        std::move(*controller->readShotSourceFrame(shot(0), project, {96, 54})));
    CDLValue cdl;
    cdl.saturation = 0.5;
    controller->requestColorTunePreviewImage(frame, 3, 7, project, shot(0), cdl, 11);
    controller->requestChromaloomPreviewImage(frame, 4, project, shot(0), cdl, CMParams{}, 12);
    // The returned list is ignored because tiles are not shot completions; the call serves to wait
    // and to drain the queue.
    completions(2);
    std::vector<int> generations;
    for (const Message& m : h.system(Target_App).messages()) {
        // Tile payloads travel as shared pointers, so the cast must name the pointer type; naming
        // the message type itself would give null.
        if (auto* t = std::any_cast<std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted>>(&m.payload)) {
            EXPECT_EQ((*t)->index, 7);
            EXPECT_EQ((*t)->variation, 3);
            ASSERT_NE((*t)->cpuImage, nullptr);
            generations.push_back((*t)->generation);
        }
        if (auto* t = std::any_cast<std::shared_ptr<msg::ChromaloomPreviewImageRenderCompleted>>(&m.payload))
            generations.push_back((*t)->generation);
    }
    std::sort(generations.begin(), generations.end());
    EXPECT_EQ(generations, (std::vector<int>{11, 12}));

    // A tile asked for after its popup closed sends nothing; the live tile
    // queued behind it still arrives.
    std::weak_ptr<const gpu::Texture> gone = frame;
    // The copy has to be made while the first frame still exists. It has its own owner, so the
    // reset below expires only the weak pointer.
    auto live = std::make_shared<const gpu::Texture>(std::move(*frame->clone(*ctx)));
    frame.reset();
    controller->requestColorTunePreviewImage(gone, 3, 7, project, shot(0), cdl, 13);
    controller->requestColorTunePreviewImage(live, 3, 7, project, shot(0), cdl, 14);
    completions(1);
    generations.clear();
    for (const Message& m : h.system(Target_App).messages())
        if (auto* t = std::any_cast<std::shared_ptr<msg::ColorTunePreviewImageRenderCompleted>>(&m.payload))
            generations.push_back((*t)->generation);
    EXPECT_EQ(generations, std::vector<int>{14});
}

}  // namespace
}  // namespace vxai
