// The reference's scope pictures: the waveform, parade and vectorscope of the
// graded reference and the zones of the reference before its output
// transform, posted together to the general controller.

#include "AppHarness.h"
#include "RenderWorld.h"
#include "app-context/aireference/RefData.h"
#include "app-context/render/RenderController.h"

#include "Core/LUTCache.h"
#include "Core/Scopes.h"
#include "VxaiTesting/TestEnvironment.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <glm/common.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>
#include <thread>

namespace vxai {
namespace {

std::unique_ptr<CPUImage> Flat(glm::ivec2 size, float v) {
    const std::vector<glm::vec4> pixels(size_t(size.x) * size_t(size.y), glm::vec4(v, v, v, 1.0f));
    return CPUImage::createFromRGBAPixels(pixels, size, true);
}

TEST(ReferenceScopesTest, FourPicturesOfTheGradedAndTheLogImage) {
    testing::AppHarness h;
    ProjectState project;
    auto controller = RenderController::Create(&testing::RenderContext(), &testing::RenderCache(), &project);
    RefData ref;
    ref.graded = Flat({320, 180}, 0.5f);
    ref.thumbnail = Flat({320, 180}, 0.391f);  // LogC3 of 18 % grey: the middle zone
    controller->requestAiRefPreviewImage(ref, 0);
    for (int i = 0; i < 6000 && h.pendingMessages() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    h.drainBus();
    std::shared_ptr<msg::ReferenceScopePreviewCompleted> done;
    for (const Message& m : h.system(Target_App).messages())
        if (const auto* p = std::any_cast<std::shared_ptr<msg::ReferenceScopePreviewCompleted>>(&m.payload)) done = *p;
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->reference && done->waveform && done->parade && done->vectorscope && done->zones);
    EXPECT_EQ(done->waveform->size(), glm::ivec3(640, 360, 1));
    EXPECT_EQ(done->parade->size(), glm::ivec3(640, 360, 1));
    EXPECT_EQ(done->vectorscope->size(), glm::ivec3(384, 384, 1));
    ASSERT_EQ(done->zones->size(), glm::ivec3(320, 180, 1));
    std::vector<float> zones(320 * 180 * 4);
    done->zones->read(std::as_writable_bytes(std::span(zones)));
    EXPECT_NEAR(zones[0] * 255.0f, 143.0f, 0.01f);  // the zones measured the log image, not the graded one
}

// A reference made from a Rec.709 grey card through the default Rec.709 input
// of the built-in look library (as Import References and Set as Match make
// one): its zones centre on that input's grey, so the card (code 104 of 255,
// the Rec.709 camera curve at 18 %) shows zone 0's colour and a card one stop
// up (code 152) zone +1's.
TEST(ReferenceScopesTest, TheZonesOfARec709ReferenceCentreOnItsInputTransformsGrey) {
    testing::AppHarness h;
    ProjectState project;
    gpu::Context& ctx = testing::RenderContext();
    const std::unique_ptr<LUTCache> looks =
        LUTCache::CreateForLookFolder(ctx, testing::BinDir().parent_path() / "share" / "vexmere" / "Vexmere_X01s");
    ASSERT_TRUE(looks);
    LUTCache& cache = *looks;
    auto controller = RenderController::Create(&ctx, &cache, &project);
    struct Case {
        int code;
        glm::ivec3 colour;
    } cases[] = {{104, {143, 140, 133}}, {152, {255, 248, 116}}};
    std::uint64_t ticket = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::optional<gpu::Texture> frame = ToTexture(ctx, *Flat({320, 180}, float(c.code) / 255.0f));
        ASSERT_TRUE(frame);
        RefCreateParams params;
        params.idt = kDefaultIDTUID;
        params.odt = kDefaultODTUID;
        const std::optional<X01Doc> doc =
            CreateX01FromImage(*frame, cache, ctx, "grey", "project", std::nullopt, params);
        ASSERT_TRUE(doc);
        std::optional<RefData> ref = CreateRefDataFromX01(cache, ctx, &*doc, std::nullopt);
        ASSERT_TRUE(ref);
        controller->requestAiRefPreviewImage(*ref, ++ticket);
        std::shared_ptr<msg::ReferenceScopePreviewCompleted> done;
        for (int i = 0; i < 6000 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            h.drainBus();
            for (const Message& m : h.system(Target_App).messages())
                if (const auto* p = std::any_cast<std::shared_ptr<msg::ReferenceScopePreviewCompleted>>(&m.payload))
                    if ((*p)->ticket == ticket) done = *p;
        }
        ASSERT_TRUE(done && done->zones);
        const glm::ivec3 size = done->zones->size();
        std::vector<float> zones(std::size_t(size.x) * std::size_t(size.y) * 4);
        done->zones->read(std::as_writable_bytes(std::span(zones)));
        const std::size_t middle = (std::size_t(size.y / 2) * std::size_t(size.x) + std::size_t(size.x / 2)) * 4;
        const glm::vec3 shown(zones[middle], zones[middle + 1], zones[middle + 2]);
        EXPECT_EQ(glm::ivec3(glm::round(shown * 255.0f)), c.colour);
    }
}

}  // namespace
}  // namespace vxai
