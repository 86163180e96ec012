// Colour helpers: HSL both ways, l-alpha-beta, the packed 10-bit pixel.
// A grid comparison with Python's colorsys lives in test_hsl_colorsys.py.
#include "Util/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vxai {
namespace {

// Each component is compared on its own; a tolerance of 0 asks for exact equality. A NaN result
// fails, because no comparison with NaN holds.
void ExpectVec(const glm::vec3& v, const glm::vec3& e, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

TEST(Color, RgbToHsl) {
    struct Case { glm::vec3 rgb, hsl; };
    // Hue is a fraction of a full turn, so blue is 2/3 and not 240. Grey and black have equal
    // components and thus no hue; they must give plain zeros, not the NaN of 0/0.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0.5f}},
        {{0, 0, 1}, {2.0f / 3.0f, 1, 0.5f}},
        {{0.3f, 0.3f, 0.3f}, {0, 0, 0.3f}},
        {{1, 0, 0.5f}, {(6.0f - 0.5f) / 6.0f, 1, 0.5f}},  // red branch, 6 added
        {{1, 1, 0}, {1.0f / 6.0f, 1, 0.5f}},              // tie: red before green
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) ExpectVec(RgbToHsl(c.rgb), c.hsl);
}

TEST(Color, HslToRgb) {
    struct Case { glm::vec3 hsl, rgb; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Saturation and lightness are clamped like the hue: 2 counts as 1 and -1 as 0, which is
    // black. A NaN lightness becomes 0 and gives black too.
    const Case cases[] = {
        {{0.25f, 0, 0.7f}, {0.7f, 0.7f, 0.7f}},
        {{0, 1, 0.5f}, {1, 0, 0}},
        {{1.5f, 1, 0.5f}, {1, 0, 0}},  // hue clamped to 1: red again
        {{0.5f, 2.0f, -1.0f}, {0, 0, 0}},
        {{nan, nan, 0.5f}, {0.5f, 0.5f, 0.5f}},  // NaN counts as 0
        {{0.5f, 1, nan}, {0, 0, 0}},
    };
    for (const Case& c : cases) ExpectVec(HslToRgb(c.hsl), c.rgb);
    // Blue is the largest component here, a branch with offset 4: the hue is (4 + (0.2 - 0.6) /
    // 0.7) / 6, about 0.571.
    const glm::vec3 rgb(0.2f, 0.6f, 0.9f);
    ExpectVec(HslToRgb(RgbToHsl(rgb)), rgb);
}

TEST(Color, RgbToHslRefusesOutOfRange) {
    EXPECT_DEATH(RgbToHsl({1.5f, 0, 0}), "0 <= min && max <= 1");
    EXPECT_DEATH(RgbToHsl({-0.1f, 0, 0}), "0 <= min && max <= 1");
    // NaN is tried in two positions, since whether a min or max keeps it depends on the order of
    // the arguments.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DEATH(RgbToHsl({nan, 0.5f, 0.5f}), "0 <= min && max <= 1");
    EXPECT_DEATH(RgbToHsl({0.5f, nan, 0.5f}), "0 <= min && max <= 1");
}

TEST(Color, LAlphaBeta) {
    ExpectVec(RgbToLAlphaBeta({0, 0, 0}), {0, 0, 0}, 0.0f);
    const glm::vec3 white = RgbToLAlphaBeta({1, 1, 1});
    // Cone rows sum to 0.9996, 0.9993 and 0.9973: close to grey, not exactly.
    EXPECT_NEAR(white.y, 0.0f, 1e-3f);
    EXPECT_NEAR(white.z, 0.0f, 1e-3f);
    EXPECT_NE(white.y, 0.0f);
    EXPECT_NE(white.z, 0.0f);
    // Each cone value goes through log10(1 + sum), so black gives exactly 0 and white about 0.521.
    EXPECT_NEAR(white.x, 0.57735026f * 3.0f * std::log10(1.9996f), 1e-3f);
}

TEST(Color, A2BGR10) {
    EXPECT_EQ(A2BGR10().value(), 0u);
    const A2BGR10 red(glm::vec4(1, 0, 0, 1));
    // Alpha takes the top two bits, then blue, green and red take ten each, with red lowest.
    EXPECT_EQ(red.value(), 0xC00003FFu);
    EXPECT_EQ(red.toRGBA(), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(A2BGR10(glm::vec3(0, 1, 0)).value(), 0xC00FFC00u);
    EXPECT_EQ(A2BGR10(glm::vec3(0, 0, 1)).value(), 0xFFF00000u);
    const A2BGR10 white8(glm::u8vec3(255, 255, 255));
    EXPECT_EQ(white8.value(), (3u << 30) | (1022u << 20) | (1022u << 10) | 1022u);
    EXPECT_EQ(white8.toRGB24(), glm::u8vec3(254, 254, 254));
    EXPECT_EQ(A2BGR10::FromValue(0x3FFFFFFFu).toRGB24(), glm::u8vec3(255, 255, 255));
    A2BGR10 p;
    p = glm::vec3(0.5f, 0.25f, 0.0f);
    EXPECT_EQ(p, A2BGR10(glm::vec3(0.5f, 0.25f, 0.0f)));
    EXPECT_EQ(p.value() & 0x3FF, 511u);  // trunc(0.5 * 1023)
    // A NaN component packs as 0 instead of an undefined conversion.
    EXPECT_EQ(A2BGR10(glm::vec3(std::numeric_limits<float>::quiet_NaN(), 0, 0)).value(), 3u << 30);
}

}  // namespace
}  // namespace vxai
