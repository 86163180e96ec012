#include "Core/ColorMatching.h"
#include "Core/LUTCache.h"
#include "GPU/Context.h"

#include "MatchingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vxai {
namespace {

class ColorConfigTest : public testing::Test {
protected:
    static void SetUpTestSuite() { testimages::LoadConfigOrFail(); }

    static std::vector<glm::vec3> ToXYZ(const std::vector<glm::vec3>& px, const char* space) {
        auto img = CPUImage::createFromRGBPixels(px, {int(px.size()), 1});
        auto xyz = img ? ConverToCIEXYZD65(*img, space) : nullptr;
        return xyz ? xyz->readToRGBPixels() : std::vector<glm::vec3>{};
    }
};

// ARRI's LogC3 EI 800 encoding of scene-linear 0.18 is 0.391 (ALEXA Log C
// curve, published parameters): the grey 0.391 in the working space is 18 % of
// the D65 white in XYZ, and the curve is continuous at its cut.
TEST_F(ColorConfigTest, LogC3MidGreyAndCurve) {
    const std::vector<glm::vec3> grey{glm::vec3(0.391007f)};
    const auto xyz = ToXYZ(grey, kWorkingSpaceName);
    ASSERT_EQ(xyz.size(), 1u);
    // AWG3's white is D65: equal AWG3 values give 0.18 x (0.950456, 1, 1.089058).
    EXPECT_NEAR(xyz[0].y, 0.18f, 2e-4f);
    EXPECT_NEAR(xyz[0].x, 0.18f * 0.950456f, 2e-4f);
    EXPECT_NEAR(xyz[0].z, 0.18f * 1.089058f, 2e-4f);

    // Decode by the published formula: x = (10^((y - d) / c) - b) / a above
    // the cut's code value e * cut + f = 0.149658, (y - f) / e below.
    constexpr double a = 5.555556, b = 0.052272, c = 0.247190, d = 0.385537, e = 5.367655, f = 0.092809;
    const std::vector<glm::vec3> codes{glm::vec3(0.1f), glm::vec3(0.149658f), glm::vec3(0.3f), glm::vec3(0.6f),
                                       glm::vec3(0.9f)};
    const auto out = ToXYZ(codes, kWorkingSpaceName);
    ASSERT_EQ(out.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const double y = codes[i].x;
        const double lin = y > e * 0.010591 + f ? (std::pow(10.0, (y - d) / c) - b) / a : (y - f) / e;
        EXPECT_NEAR(out[i].y, lin, 1e-4 * std::max(1.0, std::abs(lin))) << y;
    }
}

TEST_F(ColorConfigTest, UnknownSpacesAndEmptyRegistry) {
    EXPECT_TRUE(ToXYZ({glm::vec3(0.5f)}, "No Such Space").empty());
    EXPECT_FALSE(IsIDTRegistered("No Such IDT"));
    // A name that is not registered is looked up among the configuration's spaces.
    const auto xyz = ToXYZ({glm::vec3(1.0f)}, "Rec.709");
    ASSERT_EQ(xyz.size(), 1u);
    EXPECT_NEAR(xyz[0].y, 1.0f, 1e-4f);
    EXPECT_NEAR(xyz[0].x, 0.950456f, 1e-3f);
}

TEST_F(ColorConfigTest, RegisteringAnUnknownInputTransformFails) {
    auto context = gpu::Context::create();
    if (!context) GTEST_SKIP() << "no GPU context";
    LUTCache cache(*context, {}, false);
    EXPECT_FALSE(RegisterIDTWithOIIO(cache, "REC709 IDT"));
    EXPECT_FALSE(IsIDTRegistered("REC709 IDT"));
}

TEST(ColorConfigLoadTest, AMissingFileIsRefusedAndDoesNotPinThePath) {
    const bool loadedBefore = IsColorConfigInitialized();
    if (!loadedBefore) {
        // A failed first call must leave later calls free to load.
        EXPECT_FALSE(InitializeOIIO("/nonexistent/config.ocio"));
        EXPECT_FALSE(IsColorConfigInitialized());
    }
    auto path = DefaultOCIOConfigPath();
    ASSERT_TRUE(path);
    EXPECT_TRUE(InitializeOIIO(*path));
    // Once loaded, the kept path is reloaded whatever a later call names.
    EXPECT_TRUE(InitializeOIIO("/nonexistent/config.ocio"));
    EXPECT_TRUE(IsColorConfigInitialized());
}

}  // namespace
}  // namespace vxai
