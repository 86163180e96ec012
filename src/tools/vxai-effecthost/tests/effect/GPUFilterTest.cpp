// The Premiere GPU filter of "VX Engine": registration, instances by device
// framework, configuration failures and renders in the host's GPU frames.

#include "EffectFixture.h"

#include <glm/gtc/packing.hpp>

namespace vxai::effecthost::testing {
namespace {

// Packs test pictures into Metal buffers as B, G, R, A rows, has the filter render over them in
// place, and reads them back to compare with Desktop's result for the same pixels. Frame and
// Pixels are inverse conversions between RGBA vectors and those rows. The rendering tests follow
// one order: set the grade on the host, build a GPUHost, register filter 0, create the instance,
// then render. Because a render replaces the frame's contents, each render starts from a newly
// built frame.
class GPUFilterTest : public EffectTest {
protected:
    // A B, G, R, A frame of the pixels, 32- or 16-bit float, rows of rowLength texels.
    static GPUFrame Frame(const std::vector<glm::vec4>& px, int w, int h, bool half, int rowLength) {
        GPUFrame f;
        f.format = half ? PrPixelFormat_GPU_BGRA_4444_16f : PrPixelFormat_GPU_BGRA_4444_32f;
        const std::size_t texel = half ? 8 : 16;
        // Rows may be longer than the picture: with rowLength 1928 and 16-byte texels a row takes
        // 30848 bytes, of which a picture 1920 wide fills 30720.
        f.rowBytes = static_cast<std::int32_t>(static_cast<std::size_t>(rowLength) * texel);
        f.bounds = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
        // Shared storage lets the CPU fill the buffer here and read it again in Pixels through
        // contents().
        f.buffer = std::make_shared<MetalBuffer>(static_cast<std::size_t>(f.rowBytes) * static_cast<std::size_t>(h),
                                                 kResourceStorageModeShared);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The source is packed with a stride of w while the frame steps by rowBytes, so
                // the two offsets part once rows are padded.
                const glm::vec4& p = px[static_cast<std::size_t>(y) * w + x];
                const float bgra[4] = {p.b, p.g, p.r, p.a};
                std::byte* t = f.buffer->contents() + static_cast<std::size_t>(y) * f.rowBytes + static_cast<std::size_t>(x) * texel;
                for (int c = 0; c < 4; ++c) {
                    if (half) {
                        const std::uint16_t hv = glm::packHalf1x16(bgra[c]);
                        std::memcpy(t + 2 * c, &hv, 2);
                    } else {
                        std::memcpy(t + 4 * c, &bgra[c], 4);
                    }
                }
            }
        }
        return f;
    }
    // Any format other than the 16-bit one is read as 32-bit float. Row padding is skipped, so the
    // result is w * h packed pixels that compare directly with Desktop's.
    static std::vector<glm::vec4> Pixels(const GPUFrame& f, int w, int h) {
        const bool half = f.format == PrPixelFormat_GPU_BGRA_4444_16f;
        const std::size_t texel = half ? 8 : 16;
        std::vector<glm::vec4> px;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::byte* t = f.buffer->contents() + static_cast<std::size_t>(y) * f.rowBytes + static_cast<std::size_t>(x) * texel;
                float v[4];
                for (int c = 0; c < 4; ++c) {
                    if (half) {
                        std::uint16_t hv;
                        std::memcpy(&hv, t + 2 * c, 2);
                        v[c] = glm::unpackHalf1x16(hv);
                    } else {
                        std::memcpy(&v[c], t + 4 * c, 4);
                    }
                }
                // v holds B, G, R, A, so indices 2, 1, 0, 3 restore R, G, B, A.
                px.emplace_back(v[2], v[1], v[0], v[3]);
            }
        }
        return px;
    }
};

TEST_F(GPUFilterTest, RegistersOneFilter) {
    GPUHost gpu(*plugin, host);
    EXPECT_EQ(gpu.registerFilter(1), suiteError_InvalidParms);
    ASSERT_EQ(gpu.registerFilter(0), suiteError_NoError);
    EXPECT_EQ(gpu.info.outInterfaceVersion, 2u);
    EXPECT_TRUE(gpu.filter.CreateInstance && gpu.filter.DisposeInstance && gpu.filter.Render);
    EXPECT_EQ(plugin->gpuEntry(1, nullptr, 0, nullptr, nullptr, nullptr), suiteError_NoError);  // shutdown
}

TEST_F(GPUFilterTest, InstancesNeedTheComputeDeviceAndKnownProfiles) {
    struct Case {
        std::uint32_t framework;
        const char* idt;
        prSuiteError expected;
    };
    for (const Case& c : {Case{PrGPUDeviceFramework_CUDA, kIdtUID, suiteError_NotImplemented},
                          Case{PrGPUDeviceFramework_OpenCL, kIdtUID, suiteError_Fail},
                          Case{PrGPUDeviceFramework_Metal, kUnknownUID, suiteError_ConfigurationFailed},
                          Case{PrGPUDeviceFramework_Metal, kIdtUID, suiteError_NoError}}) {
        SetShotGrade(host);
        host.setText(kParamShowLookUUID, kUnknownUID);  // an unknown show look is no failure
        host.setText(kParamIDTUUID, c.idt);
        GPUHost gpu(*plugin, host, c.framework);
        ASSERT_EQ(gpu.registerFilter(0), suiteError_NoError);
        EXPECT_EQ(gpu.createInstance(), c.expected) << c.framework << " " << c.idt;
    }
    // The host still carries the settings of the last case, which succeeded, so the missing suite
    // accounts for the failure. Registration works without it; creating the instance does not.
    host.missingSuites.insert(kPrSDKVideoSegmentSuite);
    GPUHost gpu(*plugin, host);
    ASSERT_EQ(gpu.registerFilter(0), suiteError_NoError);
    EXPECT_EQ(gpu.createInstance(), suiteError_Fail);
}

TEST_F(GPUFilterTest, HalfFloatFramesGradeAsTheDesktop) {
    const int w = 1920, h = 6;
    const auto px = RandomPixels(w, h, 21, 0.0f, 1.0f);
    SetShotGrade(host);
    GPUHost gpu(*plugin, host);
    ASSERT_EQ(gpu.registerFilter(0), suiteError_NoError);
    ASSERT_EQ(gpu.createInstance(), suiteError_NoError);
    GPUFrame half = Frame(px, w, h, true, w);
    ASSERT_EQ(half.rowBytes, 15360);
    ASSERT_EQ(gpu.render(half, 0), suiteError_NoError);
    // The reference input takes the same trip through 16-bit float, so rounding of the input does
    // not count as a difference. A new frame is needed, as half already holds the render.
    const auto expected = Desktop(DesktopState(), Pixels(Frame(px, w, h, true, w), w, h), w, h);
    EXPECT_LE(MaxDifference(Pixels(half, w, h), expected, true), 4e-3f);  // the frame's own precision

    GPUFrame full = Frame(px, w, h, false, w + 8);  // padded rows
    ASSERT_EQ(gpu.render(full, 0), suiteError_NoError);
    EXPECT_LE(MaxDifference(Pixels(full, w, h), Desktop(DesktopState(), px, w, h), true), 1e-5f);

    // Without read-write textures the render goes through a pooled buffer and back.
    gpu.device()->setSupportsReadWriteTextureTier2(false);
    GPUFrame copied = Frame(px, w, h, false, w + 8);
    ASSERT_EQ(gpu.render(copied, 0), suiteError_NoError);
    // memcmp covers the whole buffer, padding texels included, so both routes must agree bit for
    // bit rather than within a tolerance.
    EXPECT_EQ(std::memcmp(copied.buffer->contents(), full.buffer->contents(), full.buffer->length()), 0);

    GPUFrame odd = Frame(px, w, h, false, w);
    odd.format = PrPixelFormat_BGRA_4444_8u;
    EXPECT_EQ(gpu.render(odd, 0), static_cast<prSuiteError>(0x80010000));
}

TEST_F(GPUFilterTest, KeyframedValuesRenderAtTheRenderTime) {
    const int w = 32, h = 8;
    const auto px = RandomPixels(w, h, 22, 0.0f, 1.0f);
    SetShotGrade(host);
    host.setKeyframes(kParamSaturation, {{0, 1.15}, {10, 0.0}});
    GPUHost gpu(*plugin, host);
    ASSERT_EQ(gpu.registerFilter(0), suiteError_NoError);
    ASSERT_EQ(gpu.createInstance(), suiteError_NoError);
    GPUFrame at0 = Frame(px, w, h, false, w), at10 = Frame(px, w, h, false, w);
    // Time 10 is rendered before time 0, so a saturation held over from the first render would
    // show in the second.
    ASSERT_EQ(gpu.render(at10, 10), suiteError_NoError);
    ASSERT_EQ(gpu.render(at0, 0), suiteError_NoError);
    auto state = DesktopState();
    EXPECT_LE(MaxDifference(Pixels(at0, w, h), Desktop(state, px, w, h), true), 1e-5f);
    // At time 10 the second keyframe applies, and saturation is the sole change from the state
    // used for time 0.
    state.cdl->saturation = 0.0;
    EXPECT_LE(MaxDifference(Pixels(at10, w, h), Desktop(state, px, w, h), true), 1e-5f);
    // The main-memory render reads the same keyframes at its own time.
    host.setTime(10);
    // The qualified names are needed because this class's Frame and Pixels hide the ones of
    // EffectTest.
    World in = EffectTest::Frame(px, w, h, PF_PixelFormat_ARGB128, false), out = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    ASSERT_EQ(host.render(in, out), PF_Err_NONE);
    EXPECT_LE(MaxDifference(EffectTest::Pixels(out), Pixels(at10, w, h), true), 1e-6f);
}

}  // namespace
}  // namespace vxai::effecthost::testing
