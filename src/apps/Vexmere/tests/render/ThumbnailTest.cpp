// Timeline pictures through the application's own wiring: the facade asks the
// render controller, the pool renders, the general controller hands the result
// to the cache and tells the timeline, which asks again. A timeline of more
// shots than the cache holds gets every picture once, renders nothing twice
// while its picture is cached, and keeps every picture it holds valid.

#include "AppHarness.h"
#include "RenderWorld.h"
#include "app-context/render/RenderController.h"

#include "VxaiTesting/TestEnvironment.h"
#include "project-state/ProjectState.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace vxai {
namespace {

namespace fs = std::filesystem;

constexpr int kShots = 100;
constexpr glm::ivec2 kSize{32, 18};

class ThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        MediaEngine::MediaIO::RegisterExtensions();
        folder = new testing::LookFolder();
        clip = new fs::path(testing::MakeTempDir("thumbs") / "clip.mov");
        const auto r = testing::RunCommand(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x36:rate=25 -frames:v 10 -c:v prores_ks '" +
            clip->string() + "' 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
    }
    static void TearDownTestSuite() {
        delete clip;
        delete folder;
    }

    static testing::AppHarness::Options Options() {
        testing::AppHarness::Options options;
        options.realGeneral = true;
        options.gpu = true;
        options.lookFolder = folder->base();
        options.realRenderController = true;
        return options;
    }

    ThumbnailTest() : h(Options()) {
        ProjectState& project = h.context().getProjectState();
        project.assets.emplace("A", Asset("A", *clip));
        std::vector<Shot> shots;
        for (int i = 0; i < kShots; ++i) {
            Shot s(fmt::format("S{:03}", i), "clip");
            s.assetUUID = "A";
            s.idtUUID.reset();
            uuids.push_back(s.uuid);
            shots.push_back(std::move(s));
        }
        project.appendSceneWithNewShots(std::move(shots));
        h.onSend([this](const Message& m) {
            if (const auto* done = std::any_cast<msg::ShotImageRenderCompleted>(&m.payload)) {
                std::lock_guard lock(mutex);
                ++renders[done->shotUUID];
                ++totalRenders;
            }
        });
        // The timeline panel: asks again for the shot it is told about and
        // keeps the picture it gets.
        refresh = h.facade().refreshShotImageFn.bind([this](const std::string& uuid) {
            if (auto image = h.facade().requestShotImage(uuid, kSize)) held[uuid] = std::move(image);
        });
        h.recorder().bindDefaults(h.facade());
    }

    int rendered() {
        std::lock_guard lock(mutex);
        return totalRenders;
    }

    // Delivers messages until `n` renders in all have completed and been handled.
    void settle(int n) {
        for (int i = 0; i < 12000; ++i) {
            h.drainBus();
            if (rendered() >= n && h.pendingMessages() == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "only " << rendered() << " of " << n << " renders arrived";
    }

    static inline testing::LookFolder* folder = nullptr;
    static inline fs::path* clip = nullptr;
    testing::AppHarness h;
    std::vector<std::string> uuids;
    std::mutex mutex;
    std::map<std::string, int> renders;
    int totalRenders = 0;
    std::map<std::string, std::shared_ptr<const RawImage>> held;
    std::unique_ptr<Subscription> refresh;
};

TEST_F(ThumbnailTest, EveryShotGetsItsPictureOnceAndHeldPicturesStayValid) {
    // The first repaint asks for every shot: nothing is cached yet.
    for (const auto& uuid : uuids) EXPECT_EQ(h.facade().requestShotImage(uuid, kSize), nullptr);
    settle(kShots);
    EXPECT_EQ(held.size(), static_cast<std::size_t>(kShots));  // every shot's picture came back
    for (const auto& uuid : uuids) EXPECT_EQ(renders[uuid], 1) << uuid;

    // A second repaint: a cached picture answers at once and renders nothing;
    // only the pictures the bounded cache dropped render again.
    std::vector<std::string> dropped;
    for (const auto& uuid : uuids) {
        auto image = h.facade().requestShotImage(uuid, kSize);
        if (image)
            EXPECT_EQ(image, held[uuid]) << uuid;
        else
            dropped.push_back(uuid);
    }
    EXPECT_EQ(dropped.size(), static_cast<std::size_t>(kShots) - RenderController::kMaxCachedShotImages);
    settle(kShots + static_cast<int>(dropped.size()));
    for (const auto& uuid : uuids) {
        const bool wasDropped = std::ranges::find(dropped, uuid) != dropped.end();
        EXPECT_EQ(renders[uuid], wasDropped ? 2 : 1) << uuid;
    }

    // Every picture the timeline still holds, also those the cache dropped
    // meanwhile, is intact (AddressSanitizer reports a freed one).
    for (const auto& [uuid, image] : held) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size.x, kSize.x);
        std::size_t nonZero = 0;
        for (std::byte b : image->data) nonZero += b != std::byte{0};
        EXPECT_GT(nonZero, 0u) << uuid;
    }
}

}  // namespace
}  // namespace vxai
