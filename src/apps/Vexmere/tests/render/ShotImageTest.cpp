// One graded frame of a shot: the outputs the flags ask for, a handed-in
// frame that keeps the media closed, and unreadable media.

#include "RenderWorld.h"
#include "app-context/render/ShotImage.h"

#include "MediaEngine/media-engine.h"
#include "VxaiTesting/TestEnvironment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

namespace vxai {
namespace {

namespace fs = std::filesystem;

// A still made by ffmpeg and the render of it at its own size with `saturation`;
// an empty path when ffmpeg fails.
ShotImageRenderParams StillParams(glm::ivec2 size, double saturation) {
    const fs::path still = testing::MakeTempDir("shot-image") / "still.png";
    const auto made = testing::RunCommand(fmt::format(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size={}x{} -frames:v 1 '{}' 2>&1", size.x, size.y,
        still.string()));
    // A fatal gtest assertion needs a function returning void, so this one only records the
    // failure. The empty path below tells the caller, which then stops.
    EXPECT_EQ(made.status, 0) << made.out;
    ShotImageRenderParams params;
    params.cpso.cdl = CDLValue{};
    params.cpso.cdl->saturation = saturation;
    params.mediaPath = made.status == 0 ? still : fs::path();
    // Reading at the still's own size means that no scaling is involved.
    params.readSize = size;
    return params;
}

TEST(ShotImageTest, OutputsFollowTheFlagsAndAHandedInFrameNeedsNoMedia) {
    gpu::Context& ctx = testing::RenderContext();
    LUTCache* cache = &testing::RenderCache();
    ShotImageRenderParams params = StillParams({64, 36}, 0.5);
    ASSERT_FALSE(params.mediaPath.empty());
    const fs::path still = params.mediaPath;

    // No frame is handed in, so the media is read, and the frame read comes back in the result.
    // With no flags and no CPU image asked for, the graded preview is the only picture made.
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
    // The frame moves into the render and returns in the new result, so the first result's frame
    // is not used again. The two flags are combined to get both extra previews in one render.
    ShotImageRenderResult again = RenderShotImage(ctx, *cache, params, std::move(plain.sourceFrame), true,
                                                  SourcePreview | InputTransformPreview, ActiveScope::None);
    ASSERT_TRUE(again.sourceFrame.has_value());
    EXPECT_NE(again.sourcePreview, nullptr);
    EXPECT_NE(again.inputTransformPreview, nullptr);
    ASSERT_NE(again.gradedCpuImage, nullptr);
    EXPECT_EQ(again.gradedCpuImage->size, glm::ivec3(64, 36, 1));

    // The same dead path without a frame yields empty results instead of an error. It also shows
    // that the render above cannot have opened the media.
    ShotImageRenderResult missing = RenderShotImage(ctx, *cache, params, std::nullopt, true, 0, ActiveScope::None);
    EXPECT_FALSE(missing.sourceFrame.has_value());
    EXPECT_EQ(missing.gradedPreview, nullptr);
    EXPECT_EQ(missing.gradedCpuImage, nullptr);
}

// Each frame's scope measures the picture its flags name.
TEST(ShotImageTest, ScopeMeasuresThePictureTheFlagsName) {
    gpu::Context& ctx = testing::RenderContext();
    LUTCache* cache = &testing::RenderCache();
    ShotImageRenderParams params = StillParams({320, 180}, 1.6);
    ASSERT_FALSE(params.mediaPath.empty());
    std::optional<gpu::Texture> source = ReadSourceFrame(ctx, params.mediaPath, std::nullopt, params.readSize);
    ASSERT_TRUE(source);
    // These are the reference pictures: the same parameters and source frame as in the renders
    // below, but run through the pipeline directly.
    auto [scene, display] = applyColorPipelineWithScopes(ctx, *cache, params.cpso, *source);
    ASSERT_TRUE(scene && display);
    auto bytesOf = [&](const gpu::Texture& t) {
        // Four bytes per texel fit A2BGR10, whose 10 + 10 + 10 + 2 bits make 32. A 320x180 texture
        // would take 230400 bytes.
        std::vector<std::byte> b(size_t(t.size().x) * size_t(t.size().y) * 4);
        t.read(b);
        return b;
    };
    // Draws the scope with the same function for a known picture, so a mismatch points to the
    // wrong picture being measured or a different conversion.
    auto expected = [&](const gpu::Texture& measured, ActiveScope scope) {
        std::optional<gpu::Texture> picture = GetScopeImage(ctx, measured, scope);
        EXPECT_TRUE(picture);
        return bytesOf(*picture->convertTo(ctx, TexelFormat::A2BGR10));
    };
    struct Case {
        ActiveScope scope;
        unsigned flags;
        const gpu::Texture* measured;
    };
    // Without flags the scope measures the display picture. ScopeOfSource switches the parade to
    // the source frame, but the zones to the scene picture.
    for (const Case& c : {Case{ActiveScope::Waveform, 0, &*display}, Case{ActiveScope::Parade, ScopeOfSource, &*source},
                          Case{ActiveScope::Vectorscope, 0, &*display}, Case{ActiveScope::Zones, ScopeOfSource, &*scene}}) {
        // Each render takes over the frame it is given, so it gets a clone and the source stays
        // usable for the next case.
        ShotImageRenderResult r = RenderShotImage(ctx, *cache, params, source->clone(ctx), false, c.flags, c.scope);
        ASSERT_NE(r.scopeImage, nullptr) << int(c.scope);
        EXPECT_EQ(r.scopeImage->texelFormat(), TexelFormat::A2BGR10);
        EXPECT_EQ(bytesOf(*r.scopeImage), expected(*c.measured, c.scope)) << int(c.scope) << " flags " << c.flags;
    }
    EXPECT_EQ(RenderShotImage(ctx, *cache, params, source->clone(ctx), false, 0, ActiveScope::None).scopeImage, nullptr);
}

}  // namespace
}  // namespace vxai
