// One graded frame of a shot: the outputs the flags ask for, a handed-in
// frame that keeps the media closed, and unreadable media.

#include "RenderWorld.h"
#include "app-context/render/ShotImage.h"

#include "MediaEngine/media-engine.h"
#include "VxaiTesting/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vxai {
namespace {

namespace fs = std::filesystem;

TEST(ShotImageTest, OutputsFollowTheFlagsAndAHandedInFrameNeedsNoMedia) {
    gpu::Context& ctx = testing::RenderContext();
    LUTCache* cache = &testing::RenderCache();
    const fs::path still = testing::MakeTempDir("shot-image") / "still.png";
    const auto made = testing::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x36 -frames:v 1 '" +
                                          still.string() + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;

    ShotImageRenderParams params;
    params.cpso.cdl = CDLValue{};
    params.cpso.cdl->saturation = 0.5;
    params.mediaPath = still;
    params.readSize = {64, 36};

    ShotImageRenderResult plain = RenderShotImage(ctx, *cache, params, std::nullopt, false, 0, ActiveScope::None);
    ASSERT_TRUE(plain.sourceFrame.has_value());
    EXPECT_EQ(plain.sourceFrame->size(), glm::ivec3(64, 36, 1));
    ASSERT_NE(plain.gradedPreview, nullptr);
    EXPECT_EQ(plain.gradedPreview->texelFormat(), TexelFormat::RGBA8UB);
    EXPECT_EQ(plain.sourcePreview, nullptr);
    EXPECT_EQ(plain.inputTransformPreview, nullptr);
    EXPECT_EQ(plain.gradedCpuImage, nullptr);

    // The frame handed back renders again with the media path pointing nowhere.
    params.mediaPath = still.parent_path() / "gone.png";
    ShotImageRenderResult again = RenderShotImage(ctx, *cache, params, std::move(plain.sourceFrame), true,
                                                  SourcePreview | InputTransformPreview, ActiveScope::None);
    ASSERT_TRUE(again.sourceFrame.has_value());
    EXPECT_NE(again.sourcePreview, nullptr);
    EXPECT_NE(again.inputTransformPreview, nullptr);
    ASSERT_NE(again.gradedCpuImage, nullptr);
    EXPECT_EQ(again.gradedCpuImage->size, glm::ivec3(64, 36, 1));

    ShotImageRenderResult missing = RenderShotImage(ctx, *cache, params, std::nullopt, true, 0, ActiveScope::None);
    EXPECT_FALSE(missing.sourceFrame.has_value());
    EXPECT_EQ(missing.gradedPreview, nullptr);
    EXPECT_EQ(missing.gradedCpuImage, nullptr);
}

}  // namespace
}  // namespace vxai
