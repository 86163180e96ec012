/*
 * Runs the optics processor on small made-up frames and checks the pixels and the number of passes
 * that a choice of settings records. apply() encodes into a VXCommandBuffer and returns the output
 * texture, whose pixels may be read once the buffer is committed and has completed. Settings that
 * ask for nothing, or a device without a shader library, give back the input texture itself and
 * record no pass. The fixture keeps hold of the texture pool, so a test can see what was returned
 * to it.
 */
#include "VXEngine/VXOpticsProcessor.h"

#include "Util/ScopedDirInTemp.h"

#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace vxai::vxengine {
namespace {

// Fills a frame with noise between 0 and 1, alpha included. The fixed seed gives the same picture
// on every run of a build. The default descriptor format must be four floats a texel, as w * h * 4
// floats are written.
std::shared_ptr<MetalTexture> Frame(MetalDevice& device, std::uint32_t w, std::uint32_t h, unsigned seed) {
    TextureDescriptor d;
    d.width = w;
    d.height = h;
    auto t = device.newTexture(d);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    auto* f = reinterpret_cast<float*>(t->contents());
    for (std::size_t i = 0; i < std::size_t(w) * h * 4; ++i) f[i] = u(rng);
    return t;
}

float At(const MetalTexture& t, std::uint32_t x, std::uint32_t y, int c) {
    float v;
    std::memcpy(&v, const_cast<MetalTexture&>(t).contents() + ((std::size_t(y) * t.width() + x) * 4 + c) * 4, 4);
    return v;
}

class OpticsProcessor : public ::testing::Test {
protected:
    // The order of these members matters: the pool needs the device, and the processor needs both
    // as well as the address of error. The text "stale" lets a test see that a successful
    // construction clears the error.
    std::shared_ptr<MetalDevice> device = MetalDevice::create();
    std::shared_ptr<VXFXMetalPool> pool = std::make_shared<VXFXMetalPool>(device);
    std::optional<std::string> error = "stale";
    VXOpticsProcessor processor{device, pool, &error};
};

TEST_F(OpticsProcessor, NothingToDoReturnsTheInput) {
    ASSERT_TRUE(processor.library()) << error.value_or("");
    EXPECT_FALSE(error);
    auto input = Frame(*device, 16, 8, 1);
    for (const auto& settings : {std::optional<VXOpticsSettings>(), std::optional<VXOpticsSettings>(VXOpticsSettings{})}) {
        VXCommandBuffer cb;
        EXPECT_EQ(processor.apply(settings, input, 1.0, cb), input);
        EXPECT_EQ(cb.passCount(), 0u);
    }
    ScopedDirInTemp dir;
    // The temporary folder is new and empty, so the named library does not exist and the processor
    // is built without one.
    auto bare = MetalDevice::create(dir.path() / "none.metallib");
    VXOpticsProcessor without(bare, std::make_shared<VXFXMetalPool>(bare), &error);
    EXPECT_FALSE(without.library());
    EXPECT_TRUE(error);
    VXOpticsSettings flicker;
    // Flicker would record a pass if there were a library, so getting the input back shows the
    // fallback and not an empty request.
    flicker.flickerAmount = 5;
    VXCommandBuffer cb;
    EXPECT_EQ(without.apply(flicker, input, 1.0, cb), input);
    EXPECT_EQ(cb.passCount(), 0u);
}

TEST_F(OpticsProcessor, FlickerAloneScalesByTheGain) {
    auto input = Frame(*device, 33, 17, 2);
    VXOpticsSettings s;
    s.flickerAmount = 20;
    EXPECT_TRUE(s.needsFinalStage());
    VXCommandBuffer cb;
    auto out = processor.apply(s, input, 0.3, cb);
    EXPECT_EQ(cb.passCount(), 1u);
    ASSERT_TRUE(out);
    EXPECT_NE(out, input);
    cb.commit();
    cb.waitUntilCompleted();
    EXPECT_EQ(cb.error(), "");
    const float gain = FinalArgumentsForTexture(s, 33, 17, 0.3).flickerGain;
    // A gain of exactly 1 would let a pass that merely copies the picture succeed below.
    EXPECT_NE(gain, 1.0f);
    for (std::uint32_t y = 0; y < 17; ++y) {
        for (std::uint32_t x = 0; x < 33; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(At(*out, x, y, c), At(*input, x, y, c) * gain, 1e-6f);
            EXPECT_EQ(At(*out, x, y, 3), At(*input, x, y, 3));
        }
    }
}

TEST_F(OpticsProcessor, HalationAloneGlowsAtFullSize) {
    TextureDescriptor d;
    d.width = 64;
    d.height = 48;
    auto input = device->newTexture(d);  // black with one bright spot
    for (std::uint32_t y = 20; y < 24; ++y) {
        for (std::uint32_t x = 30; x < 34; ++x) {
            // The spot is 4 by 4 texels with a value of 4, well above 1, to give the halation
            // something to pick up.
            const float white[4] = {4, 4, 4, 1};
            std::memcpy(input->contents() + (y * 64 + x) * 16, white, 16);
        }
    }
    VXOpticsSettings s;
    s.halationAmount = 1;
    VXCommandBuffer cb;
    auto out = processor.apply(s, input, 0.0, cb);
    EXPECT_EQ(cb.passCount(), 3u);  // limit, blur, halation; no final pass
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), 64u);
    EXPECT_EQ(out->height(), 48u);
    cb.commit();
    cb.waitUntilCompleted();
    EXPECT_EQ(cb.error(), "");
    EXPECT_GT(At(*out, 31, 10, 0), 0.0f);            // the glow reaches beyond the spot
    EXPECT_GT(At(*out, 31, 10, 0), At(*out, 31, 10, 2));  // and is red-orange
    EXPECT_EQ(At(*out, 0, 47, 1), 0.0f);             // far away stays black
    EXPECT_EQ(pool->freeTextureCount(), 2u);         // the half-size scratch textures went back
}

TEST_F(OpticsProcessor, LongitudinalAberrationBlursItsChannelsOnly) {
    auto input = Frame(*device, 20, 12, 3);
    VXOpticsSettings s;
    s.longitudinalChromaticAberrationR = 1.5f;
    VXCommandBuffer cb;
    auto out = processor.apply(s, input, 0.0, cb);
    EXPECT_EQ(cb.passCount(), 1u);
    cb.commit();
    cb.waitUntilCompleted();
    double inRed = 0, outRed = 0;
    // The window stays at least three texels from every edge, the right neighbour at x + 1
    // included, so the blur's treatment of the border has little say.
    for (std::uint32_t y = 4; y < 8; ++y) {
        for (std::uint32_t x = 4; x < 16; ++x) {
            EXPECT_FLOAT_EQ(At(*out, x, y, 1), At(*input, x, y, 1));  // sigma 0: untouched
            EXPECT_FLOAT_EQ(At(*out, x, y, 2), At(*input, x, y, 2));
            // The sum of differences between neighbours measures roughness. Noise has a large sum,
            // and a blur pulls neighbours together and lowers it.
            inRed += std::fabs(At(*input, x, y, 0) - At(*input, x + 1, y, 0));
            outRed += std::fabs(At(*out, x, y, 0) - At(*out, x + 1, y, 0));
        }
    }
    EXPECT_LT(outRed, 0.5 * inRed);  // red is smoothed
}

}  // namespace
}  // namespace vxai::vxengine
