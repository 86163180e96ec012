// The reference's scope pictures: the waveform, parade and vectorscope of the
// graded reference and the zones of the reference before its output
// transform, posted together to the general controller.

#include "AppHarness.h"
#include "RenderWorld.h"
#include "app-context/aireference/RefData.h"
#include "app-context/render/RenderController.h"

#include "Core/Scopes.h"
#include "project-state/ProjectState.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace vxai
