// The optics stage's blocks and weights against values worked out
// independently (Python's math module, double precision).

#include "VXEngine/VXOpticsArguments.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

// Reads channel c of texel (x, y), taking a texel as four floats (16 bytes) and rows as packed
// without padding. The memcpy avoids reading a float through a byte pointer.
float Weight(MetalTexture& t, int x, int y, int c) {
    float v;
    std::memcpy(&v, t.contents() + (static_cast<std::size_t>(y) * t.width() + x) * 16 + c * 4, 4);
    return v;
}

// Each channel has its own Gaussian, here with sigma 6, 3 and 0. The table reaches 12 texels to
// each side of the centre, two sigmas of the widest channel, which makes 2 * 12 + 1 = 25. One step
// right of the centre, red falls by exp(-1/72) = 0.986 and green by exp(-1/18) = 0.946.
TEST(OpticsArguments, BlurWeights) {
    auto device = MetalDevice::create();
    auto t = GenerateBlurWeightTexture(*device, 6, 3, 0);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->width(), 25u);
    ASSERT_EQ(t->height(), 25u);
    struct Probe { int x, y; float red, green; };
    const Probe probes[] = {{12, 12, 0.00476723287f, 0.0176848875f},
                            {13, 12, 0.00470147899f, 0.0167291868f},
                            {0, 0, 8.73149158e-05f, 1.9901719e-09f},
                            {24, 5, 0.000326674986f, 3.89942307e-07f}};
    for (const Probe& p : probes) {
        // The tolerance is relative because the weights span several magnitudes; a fixed one would
        // let the 2e-09 corner value pass as zero.
        EXPECT_NEAR(Weight(*t, p.x, p.y, 0), p.red, p.red * 1e-5f) << p.x << "," << p.y;
        EXPECT_NEAR(Weight(*t, p.x, p.y, 1), p.green, p.green * 1e-5f) << p.x << "," << p.y;
    }
    double sums[3] = {0, 0, 0};
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 25; ++x) {
            for (int c = 0; c < 3; ++c) sums[c] += Weight(*t, x, y, c);
            // Sigma 0 puts the whole blue weight on the centre texel, so that channel passes
            // through a blur unchanged.
            EXPECT_EQ(Weight(*t, x, y, 2), x == 12 && y == 12 ? 1.0f : 0.0f);
            EXPECT_EQ(Weight(*t, x, y, 3), 1.0f);
        }
    }
    // Weights that add up to 1 keep the brightness of the picture.
    for (double s : sums) EXPECT_NEAR(s, 1.0, 1e-5);

    // With no sigma above zero the table shrinks to one texel of weight 1.
    auto single = GenerateBlurWeightTexture(*device, 0, 0, 0);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->width(), 1u);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Weight(*single, 0, 0, c), 1.0f);
    // A sigma that is not a number, or one that asks for an enormous table, gives no texture.
    EXPECT_FALSE(GenerateBlurWeightTexture(*device, NAN, 1, 1));
    EXPECT_FALSE(GenerateBlurWeightTexture(*device, 1e9f, 1, 1));
}

TEST(OpticsArguments, FinalBlockMatchesTheFormulas) {
    struct Case {
        float W, H;
        double t;
        VXOpticsSettings s;
        // The order here must match that of got[] below, since the two are compared by index. The
        // spread, for one, is the setting plus 0.5: 0.3 gives 0.8, and 0 gives 0.5.
        float expected[13];  // scale, weave x, y, lateral R, G, B, spread, amount, scale x, y, inner, outer, gain
    };
    auto settings = [](float weav, float latR, float latG, float latB, float spread, float rnd, float size, float soft,
                       float amount, float flicker) {
        VXOpticsSettings s;
        s.weaverAmount = weav;
        s.lateralChromaticAberrationR = latR;
        s.lateralChromaticAberrationG = latG;
        s.lateralChromaticAberrationB = latB;
        s.lateralChromaticAberrationSpread = spread;
        s.vignetteRoundness = rnd;
        s.vignetteSize = size;
        s.vignetteSoftness = soft;
        s.vignetteAmount = amount;
        s.flickerAmount = flicker;
        return s;
    };
    const Case cases[] = {
        {1920, 1080, 0.25, settings(1.0f, 0.5f, 0.2f, 1.5f, 0.3f, 0.7f, 0.9f, 0.25f, 0.6f, 3),
         {1.03470933f, -0.854462694f, -0.261994496f, 0.5f, 0.2f, 1.5f, 0.8f, 0.6f, 1, 0.865384615f, 0,
          2443.76104f, 1.00244629f}},
        {1280, 720, 1.7, settings(2.5f, 0, 0, 0, 0, 0.2f, 0.002f, 0.1f, 1, 10),
         {1.00344f, -0.536660449f, -0.669442266f, 0, 0, 0, 0.5f, 1, 1, 0.368852459f, 1.08611602f, 5.08611602f,
          0.914652766f}},
        {3840, 2160, 12.345, settings(0.3f, 0, 2, 0, 1, 1, 1.2f, 0, 0.4f, 50),
         {1.02263502f, -0.470306954f, -0.175400729f, 0, 2, 0, 1.5f, 0.4f, 1, 4.5f, 3258.34805f, 3262.34805f,
          1.08604321f}},
        // All zero: nothing moves, scales and gain 1.
        {1920, 1080, 3.0, VXOpticsSettings{}, {1, 0, 0, 0, 0, 0, 0.5f, 0, 1, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const VXOpticsFinalArguments a = FinalArgumentsForTexture(c.s, c.W, c.H, c.t);
        const float got[13] = {a.scale, a.weaveOffset[0], a.weaveOffset[1], a.lateralAberration[0],
                               a.lateralAberration[1], a.lateralAberration[2], a.lateralSpread, a.vignetteAmount,
                               a.vignetteScale[0], a.vignetteScale[1], a.vignetteInnerRadius, a.vignetteOuterRadius,
                               a.flickerGain};
        for (int i = 0; i < 13; ++i) {
            // The fixed part covers expected zeros, the relative part the large radii: for
            // 3258.348 the allowance is 0.001 + 0.065.
            EXPECT_NEAR(got[i], c.expected[i], 1e-3f + std::fabs(c.expected[i]) * 2e-5f) << c.W << " field " << i;
        }
        EXPECT_EQ(a.reserved, 0.0f);
        EXPECT_EQ(a.hasLateralAberration, c.s.hasLateralChromaticAberration() ? 1 : 0);
    }
    // Weave at time 0: the offsets are (wx, wy).
    VXOpticsSettings weave;
    weave.weaverAmount = 2;
    const auto a = FinalArgumentsForTexture(weave, 1000, 500, 0.0);
    // With an amount of 2 the offsets are 1000 * 0.0004 * 2 = 0.8 and 500 * 0.0005 * 2 = 0.5.
    EXPECT_FLOAT_EQ(a.weaveOffset[0], 1000 * 0.0004f * 2);
    EXPECT_FLOAT_EQ(a.weaveOffset[1], 500 * 0.0005f * 2);
    const auto limit = LimitArguments(weave);
    EXPECT_EQ(limit.values[0], 0.2126f);
    EXPECT_EQ(limit.values[7], 0.1f);
}

}  // namespace
}  // namespace vxai::vxengine
