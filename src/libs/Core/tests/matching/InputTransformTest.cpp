// Input transforms of the built-in look folder (written by vxai-looklib into
// the resource folder at build time); skipped when the build has none.

#include "Core/ColorMatching.h"
#include "Core/ExtractCDL.h"
#include "Core/Reference.h"

#include "MatchingTestImages.h"

#include <gtest/gtest.h>

namespace vxai {
namespace {

using InputTransformTest = testimages::BuiltInLooksTest;

TEST_F(InputTransformTest, RegisteredLUTThenWorkingSpaceToXYZ) {
    ASSERT_TRUE(RegisterIDTWithOIIO(*cache, kRec709IDTName));
    ASSERT_TRUE(RegisterIDTWithOIIO(*cache, kRec709IDTName));  // again: replaces, still registered
    EXPECT_TRUE(IsIDTRegistered(kRec709IDTName));

    // At grid nodes the conversion must equal the node's working-space value
    // taken to XYZ by the configuration. Off-grey nodes (primaries, their
    // mixes, an interior node with three different indices) tell red, green
    // and blue apart: black and white alone would let an axis swap pass.
    auto doc = cache->docForLUTWithName(kRec709IDTName, LUTType::IDT);
    ASSERT_TRUE(doc);
    auto lut = cache->lutWithUID(doc->uid, LUTType::IDT);
    ASSERT_TRUE(lut);
    const int n = lut->size;
    ASSERT_GE(n, 4);
    const int m = n - 1;
    const glm::ivec3 gridNodes[] = {
        {0, 0, 0}, {m, m, m}, {m, 0, 0}, {0, m, 0}, {0, 0, m}, {m, m, 0}, {0, m, m},
        {m, 0, m}, {1, 2, 3},  {3, 1, m - 1}, {m - 2, m, 1},
    };
    std::vector<glm::vec3> inputs, nodes;
    for (const glm::ivec3& g : gridNodes) {
        inputs.push_back(glm::vec3(g) / float(m));
        // Entries run red fastest, then green, then blue.
        nodes.push_back(glm::vec3(lut->entries[std::size_t(g.x) + std::size_t(g.y) * n + std::size_t(g.z) * n * n]));
    }
    const int count = int(inputs.size());
    auto viaIDT = ConverToCIEXYZD65(*CPUImage::createFromRGBPixels(inputs, {count, 1}), kRec709IDTName);
    auto viaWCS = ConverToCIEXYZD65(*CPUImage::createFromRGBPixels(nodes, {count, 1}), kWorkingSpaceName);
    ASSERT_TRUE(viaIDT && viaWCS);
    const auto a = viaIDT->readToRGBPixels(), b = viaWCS->readToRGBPixels();
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[i][c], b[i][c], 1e-4f * std::max(1.0f, std::abs(b[i][c])))
                << "node " << gridNodes[i].x << "," << gridNodes[i].y << "," << gridNodes[i].z << " channel " << c;
    // The primaries really differ after the transform (a test of the test).
    EXPECT_GT(glm::length(b[2] - b[3]), 0.05f);
    EXPECT_GT(glm::length(b[3] - b[4]), 0.05f);
}

TEST_F(InputTransformTest, ConvenienceFormOnRec709Pictures) {
    ASSERT_TRUE(RegisterIDTWithOIIO(*cache, kRec709IDTName));
    // A display-referred picture: ramps over hue and lightness.
    const int w = 256, h = 160;
    std::vector<glm::vec3> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float hue = 6.2831853f * float(x) / float(w), light = 0.1f + 0.75f * float(y) / float(h - 1);
            px.push_back(glm::clamp(glm::vec3{light + 0.1f * std::cos(hue), light + 0.1f * std::cos(hue - 2.094f),
                                              light + 0.1f * std::cos(hue + 2.094f)},
                                    0.0f, 1.0f));
        }
    auto source = CPUImage::createFromRGBPixels(px, {w, h});
    auto same = ExtractCDL(*source, *source);
    ASSERT_TRUE(same);
    const CDLValue cdl = same->getCDLValue(Passes::eOriginal);
    EXPECT_NEAR(cdl.liftValue.red(), 0.0f, 1e-3f);
    EXPECT_NEAR(cdl.gammaValue.green(), 1.0f, 1e-3f);
    EXPECT_NEAR(cdl.gainValue.blue(), 1.0f, 1e-3f);
    EXPECT_NEAR(cdl.saturation, 1.0, 1e-3);
    EXPECT_FALSE(same->versionsComputed);

    // A darker, warmer target: a finite grade that takes a working-space grey
    // down in blue more than in red (in LogC3 a gain in linear light is an
    // offset, which the fit may give as lift or gain).
    std::vector<glm::vec3> warm;
    for (const auto& p : px) warm.push_back(p * glm::vec3(0.95f, 0.9f, 0.75f));
    auto target = CPUImage::createFromRGBPixels(warm, {w, h});
    auto graded = ExtractCDL(*source, *target);
    ASSERT_TRUE(graded);
    const CDLValue g = graded->getCDLValue(Passes::eOriginal);
    optimize::LGG3Sat grade;
    grade.lift = glm::dvec3(g.liftValue.displayRGB());
    grade.gamma = glm::dvec3(g.gammaValue.displayRGB());
    grade.gain = glm::dvec3(g.gainValue.displayRGB());
    grade.saturation = g.saturation;
    const glm::vec3 grey = grade.apply(glm::vec3(0.4f), true);
    EXPECT_LT(grey.z, grey.x);
    EXPECT_LT(grey.z, 0.4f);
    EXPECT_TRUE(std::isfinite(g.liftValue.red()) && std::isfinite(g.gammaValue.blue()));
}

TEST_F(InputTransformTest, TheRec709RoadGivesAnUngradedPictureBackAsItWentIn) {
    // Every grey of 8 and of 10 bits through the Rec.709 input transform and
    // the Rec.709 output with no grade (greys, because the input transform
    // compresses saturated colours, dark near-greys included, on purpose).
    // The deepest shadows are where a display curve's steep start is hardest
    // to follow: codes 1 and 2 of 8 bits must not come back as 0 and 1.
    auto idt = cache->docForLUTWithName(kRec709IDTName, LUTType::IDT);
    ASSERT_TRUE(idt);
    ColorPipelineStateObject state;
    state.idtUID = idt->uid;
    state.odtUID = kDefaultODTUID;
    for (const int bits : {8, 10}) {
        const int top = (1 << bits) - 1;
        std::vector<glm::vec3> px;
        for (int k = 0; k <= top; ++k) px.emplace_back(float(k) / float(top));
        const auto image = CPUImage::createFromRGBPixels(px, {int(px.size()), 1});
        const auto shown = ApplyColorPipeline(*image, *context, *cache, state);
        ASSERT_TRUE(shown);
        const std::vector<glm::vec3> out = shown->readToRGBPixels();
        ASSERT_EQ(out.size(), px.size());
        int wrong = 0;
        for (std::size_t i = 0; i < px.size(); ++i)
            for (int c = 0; c < 3; ++c) {
                const long want = std::lround(px[i][c] * float(top));
                const long got = std::lround(std::clamp(out[i][c], 0.0f, 1.0f) * float(top));
                if (got != want && ++wrong <= 8)
                    ADD_FAILURE() << bits << "-bit code " << want << " came back as " << got << " (pixel " << i
                                  << ", channel " << c << ")";
            }
        EXPECT_EQ(wrong, 0) << bits << " bits";
    }
}

}  // namespace
}  // namespace vxai
