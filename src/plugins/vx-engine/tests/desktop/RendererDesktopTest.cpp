// The renderer against the desktop's colour pipeline: the same grade, input
// and output profiles and show look over one shared look folder give the same
// frame; and the renderer's configuration, stage errors and render forms.

#include "VXEngine/VXAiFXMetalRenderer.h"

#include "Core/ColorPipeline.h"
#include "DesktopParityFolder.h"

#include "VXEngine/MemoryWatch.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace vxai::vxengine {
namespace {

using namespace vxai::testing;

constexpr char kIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0001";
constexpr char kOdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0002";
constexpr char kNegUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0003";
constexpr char kContrastUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0004";
constexpr char kPrintUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0005";
constexpr char kPostUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0006";
constexpr char kLookUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0007";
constexpr char kPlainIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0008";  // a transform without a shaper

// A desktop-written look: every stage on but its own global mix, mixes below 1.
CMParams ShowLookParams() { return EveryStageShowLook({kLookUID, kNegUID, kContrastUID, kPrintUID, kPostUID}); }

CDLValue ShotGrade() {
    CDLValue cdl;
    cdl.temperature = -250;
    cdl.saturation = 1.15;
    cdl.contrast = 1.1;
    return cdl;
}

class RendererDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new LookFolder();
        const ParityTables t =
            WriteParityStages(*folder, {kIdtUID, kOdtUID, kNegUID, kContrastUID, kPrintUID, kPostUID});
        X01Doc look = MakeLUTDoc(kLookUID, "Show look", &t.post, &t.pre);
        look.lookParams = ShowLookParams();
        folder->write(VXResourceCMShowLooks, look);
        const X01LUT plain = WarpLUT(17, 9);
        folder->write(VXResourceIDT, MakeLUTDoc(kPlainIdtUID, "Plain", &plain, nullptr, X01DocIntent::eInputTransform));
        desktopCache = folder->open(SharedContext()).release();
        desktopCache->addUnsavedShowLookDoc(std::move(look));  // the desktop keeps show looks apart
        directory = new VXFileDirectory(folder->base());
    }
    static void TearDownTestSuite() {
        delete desktopCache;
        delete directory;
        delete folder;
    }

    // The desktop's state and the same grade set on a renderer.
    static ColorPipelineStateObject DesktopState(bool everything) {
        ColorPipelineStateObject s;
        if (!everything) return s;
        s.gamutLimit = GamutLimitValue({0.7f, 0.8f, 0.9f, 0.0f}, true);
        s.cdl = ShotGrade();
        s.idtUID = kIdtUID;
        s.odtUID = kOdtUID;
        s.blend = 0.6;
        s.cmParams = ShowLookParams();
        return s;
    }

    std::unique_ptr<VXAiFXMetalRenderer> Renderer(const ColorPipelineStateObject& s,
                                                  VXFileDirectory* looks = directory) {
        std::optional<std::string> error;
        auto r = VXAiFXMetalRenderer::initForDevice(device, &error, looks);
        EXPECT_TRUE(r) << error.value_or("");
        if (!r) return r;
        r->setWaitToComplete(true);
        if (s.gamutLimit && s.gamutLimit->enabled) {
            r->doGamut(s.gamutLimit->amounts.x, s.gamutLimit->amounts.y, s.gamutLimit->amounts.z);
        }
        if (s.cdl) r->setSOP(SOPValue::fromCDLValue(*s.cdl));
        r->setIDTUUID(s.idtUID);
        r->setODTUUID(s.odtUID);
        const CMParams& cm = s.cmParams;
        r->setLookPreProcessUUID(cm.preProcessUID);
        r->setLookNegativeUUID(cm.negativeGamutUID);
        r->setLookContrastUUID(cm.printContrastUID);
        r->setLookPrintUUID(cm.printGamutUID);
        r->setLookPostProcessUUID(cm.postProcessUID);
        LookParamsBlock block;
        cm.populateStruct(&block);
        block.global = static_cast<float>(s.blend);  // "Show Look Blend"
        r->setLookParams(block);
        return r;
    }

    static std::vector<glm::vec4> Desktop(const ColorPipelineStateObject& s, const std::vector<glm::vec4>& px, int w,
                                          int h) {
        auto out = applyColorPipeline(SharedContext(), *desktopCache, s, Upload(SharedContext(), px, w, h));
        EXPECT_TRUE(out);
        return out ? Download(*out) : std::vector<glm::vec4>{};
    }

    // RGBA pixels to the A, R, G, B (or B, G, R, A) float frame and back.
    static std::shared_ptr<MetalBuffer> FloatFrame(const std::vector<glm::vec4>& px, bool bgra) {
        auto buffer = std::make_shared<MetalBuffer>(px.size() * 16, kResourceStorageModeShared);
        auto* f = reinterpret_cast<float*>(buffer->contents());
        for (std::size_t i = 0; i < px.size(); ++i) {
            const glm::vec4& p = px[i];
            const float argb[4] = {p.a, p.r, p.g, p.b}, bgraOrder[4] = {p.b, p.g, p.r, p.a};
            std::memcpy(f + i * 4, bgra ? bgraOrder : argb, 16);
        }
        return buffer;
    }
    static std::vector<glm::vec4> Pixels(const MetalBuffer& buffer, bool bgra) {
        std::vector<glm::vec4> px(buffer.length() / 16);
        const auto* f = reinterpret_cast<const float*>(buffer.contents());
        for (std::size_t i = 0; i < px.size(); ++i) {
            const float* q = f + i * 4;
            px[i] = bgra ? glm::vec4(q[2], q[1], q[0], q[3]) : glm::vec4(q[1], q[2], q[3], q[0]);
        }
        return px;
    }

    static inline LookFolder* folder = nullptr;
    static inline LUTCache* desktopCache = nullptr;
    static inline VXFileDirectory* directory = nullptr;
    std::shared_ptr<MetalDevice> device = MetalDevice::create();
    VXCommandQueue queue{device};
};

TEST_F(RendererDesktop, GradesAsTheDesktop) {
    const int w = 1920, h = 1080;
    const auto px = RandomPixels(w, h, 11, -0.3f, 1.4f);  // negatives and values above 1
    for (bool everything : {true, false}) {
        const auto state = DesktopState(everything);
        const auto expected = Desktop(state, px, w, h);
        auto renderer = Renderer(state);
        ASSERT_TRUE(renderer);
        std::optional<VXAiFxError> error;
        ASSERT_TRUE(renderer->configureWithError(&error)) << error->failedRenderStage.value_or("?");
        for (bool bgra : {false, true}) {
            auto frame = FloatFrame(px, bgra);
            ASSERT_TRUE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, bgra, queue));
            const auto got = Pixels(*frame, bgra);
            EXPECT_LE(MaxDifference(got, expected, true), 1e-5f) << "everything " << everything << " bgra " << bgra;
            if (!everything) {
                EXPECT_EQ(std::memcmp(got.data(), px.data(), px.size() * 16), 0);  // identity: unchanged
            }
        }
    }
}

TEST_F(RendererDesktop, EachStageAloneGradesAsTheDesktop) {
    const int w = 31, h = 17;
    const auto px = RandomPixels(w, h, 12, -0.3f, 1.4f);
    const auto all = DesktopState(true);
    struct Case { const char* name; std::function<void(ColorPipelineStateObject&)> set; };
    const Case cases[] = {
        {"gamut", [&](auto& s) { s.gamutLimit = all.gamutLimit; }},
        {"idt", [&](auto& s) { s.idtUID = all.idtUID; }},
        {"plain idt", [&](auto& s) { s.idtUID = kPlainIdtUID; }},
        {"odt", [&](auto& s) { s.odtUID = all.odtUID; }},
        {"sop", [&](auto& s) { s.cdl = all.cdl; }},
        {"look", [&](auto& s) { s.cmParams = all.cmParams; }},
    };
    for (const Case& c : cases) {
        ColorPipelineStateObject state;
        c.set(state);
        const auto expected = Desktop(state, px, w, h);
        auto renderer = Renderer(state);
        ASSERT_TRUE(renderer && renderer->configure()) << c.name;
        auto frame = FloatFrame(px, false);
        ASSERT_TRUE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, false, queue));
        EXPECT_LE(MaxDifference(Pixels(*frame, false), expected, true), 1e-5f) << c.name;
    }
}

// The built-in library's shaped Rec.709 transforms with a shot grade: the
// desktop's render of the same frame and CDL.
TEST_F(RendererDesktop, GradesWithTheBuiltInTransformsAsTheDesktop) {
    const std::filesystem::path looks = VXAI_BUILD_LOOKS;
    auto cache = LUTCache::CreateForLookFolder(SharedContext(), looks);
    VXFileDirectory builtIns(looks);
    const int w = 64, h = 48;
    auto [s, px] = BuiltInRec709Road(w, h, 21);
    for (bool graded : {false, true}) {
        if (graded) {
            CDLValue cdl = ShotGrade();
            cdl.plValue.rgb = {0.02, -0.01, 0.0};
            s.cdl = cdl;
        }
        auto out = applyColorPipeline(SharedContext(), *cache, s, Upload(SharedContext(), px, w, h));
        ASSERT_TRUE(out);
        auto renderer = Renderer(s, &builtIns);
        ASSERT_TRUE(renderer && renderer->configure());
        EXPECT_GT(renderer->arguments().IDTShaperDims, 1);
        EXPECT_GT(renderer->arguments().ODTShaperDims, 1);
        auto frame = FloatFrame(px, false);
        ASSERT_TRUE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, false, queue));
        EXPECT_LE(MaxDifference(Pixels(*frame, false), Download(*out), true), 1e-4f) << "graded " << graded;
    }
}

TEST_F(RendererDesktop, RenderFormsAndFormatsAgree) {
    const int w = 40, h = 23, rowLength = 48;  // rows padded beyond the width
    std::vector<glm::vec4> px = RandomPixels(rowLength, h, 5, 0.0f, 1.0f);
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    // In place, into another buffer, with an intermediate: the same bytes.
    auto inPlace = FloatFrame(px, true);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, inPlace, PixelFormat::eRGBA32Float, false, true, queue));
    auto input = FloatFrame(px, true);
    auto output = std::make_shared<MetalBuffer>(input->length(), kResourceStorageModeShared);
    std::memcpy(output->contents(), input->contents(), input->length());
    device->setSupportsReadWriteTextureTier2(false);
    EXPECT_FALSE(renderer->supportsSingleBuffer());
    EXPECT_FALSE(renderer->renderForWidth(w, h, rowLength, input, PixelFormat::eRGBA32Float, false, true, queue));
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, input, output, PixelFormat::eRGBA32Float, false, true, queue));
    auto third = std::make_shared<MetalBuffer>(input->length(), kResourceStorageModeShared);
    std::memcpy(third->contents(), input->contents(), input->length());
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, input, nullptr, third, PixelFormat::eRGBA32Float, false,
                                         true, queue));
    EXPECT_EQ(std::memcmp(inPlace->contents(), output->contents(), output->length()), 0);
    EXPECT_EQ(std::memcmp(inPlace->contents(), third->contents(), third->length()), 0);
    const auto graded = Pixels(*inPlace, true);
    // The padding texels of each row are left alone.
    EXPECT_EQ(std::memcmp(&graded[w], &px[w], 16), 0);

    // 8- and 16-bit frames lie within one code value of the quantised float result.
    for (auto [format, maxCode] : {std::pair{PixelFormat::eRGBA8Unorm, 255.0f}, std::pair{PixelFormat::eRGBA16Unorm, 65535.0f}}) {
        const std::size_t bytes = format == PixelFormat::eRGBA8Unorm ? 1 : 2;
        auto frame = std::make_shared<MetalBuffer>(px.size() * 4 * bytes, kResourceStorageModeShared);
        std::vector<glm::vec4> quantised(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                const auto code = static_cast<std::uint32_t>(std::lrint(px[i][c] * maxCode));
                quantised[i][c] = static_cast<float>(code) / maxCode;
                const int slot = c == 3 ? 0 : c + 1;  // A, R, G, B
                std::memcpy(frame->contents() + (i * 4 + slot) * bytes, &code, bytes);
            }
        }
        auto reference = FloatFrame(quantised, false);
        ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, reference, reference, PixelFormat::eRGBA32Float, false,
                                             false, queue));
        ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, frame, frame, format, false, false, queue));
        const auto expected = Pixels(*reference, false);
        float worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * rowLength + x;
                for (int c = 0; c < 4; ++c) {
                    std::uint32_t code = 0;
                    const int slot = c == 3 ? 0 : c + 1;
                    std::memcpy(&code, frame->contents() + (i * 4 + slot) * bytes, bytes);
                    const float want = std::clamp(expected[i][c], 0.0f, 1.0f) * maxCode;
                    worst = std::max(worst, std::fabs(static_cast<float>(code) - want));
                }
            }
        }
        EXPECT_LE(worst, 1.0f) << "bytes per channel " << bytes;
    }
    // Half floats: the float result of the half inputs, rounded to half.
    {
        auto frame = std::make_shared<MetalBuffer>(px.size() * 8, kResourceStorageModeShared);
        std::vector<glm::vec4> halves(px.size());
        for (std::size_t i = 0; i < px.size(); ++i) {
            for (int c = 0; c < 4; ++c) {
                const auto h16 = static_cast<_Float16>(px[i][c]);
                halves[i][c] = static_cast<float>(h16);
                std::memcpy(frame->contents() + (i * 4 + (c == 3 ? 0 : c + 1)) * 2, &h16, 2);
            }
        }
        auto reference = FloatFrame(halves, false);
        ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, reference, reference, PixelFormat::eRGBA32Float, false,
                                             false, queue));
        ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, frame, frame, PixelFormat::eRGBA16Float, false, false,
                                             queue));
        const auto expected = Pixels(*reference, false);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * rowLength + x;
                for (int c = 0; c < 4; ++c) {
                    _Float16 got;
                    std::memcpy(&got, frame->contents() + (i * 4 + (c == 3 ? 0 : c + 1)) * 2, 2);
                    ASSERT_EQ(static_cast<float>(got), static_cast<float>(static_cast<_Float16>(expected[i][c])))
                        << x << "," << y << " channel " << c;
                }
            }
        }
    }
    // Unsupported formats and short buffers give no render.
    EXPECT_FALSE(renderer->renderForWidth(w, h, rowLength, input, output, PixelFormat::eInvalid, false, true, queue));
    auto shortBuffer = std::make_shared<MetalBuffer>(input->length() - 1, kResourceStorageModeShared);
    EXPECT_FALSE(renderer->renderForWidth(w, h, rowLength, shortBuffer, output, PixelFormat::eRGBA32Float, false,
                                          true, queue));
    EXPECT_FALSE(renderer->renderForWidth(w, h, rowLength, nullptr, output, PixelFormat::eRGBA32Float, false, true,
                                          queue));
}

// The GPU filter's road on the host's own frame buffer and queue: 16-bit
// float B, G, R, A rows (row bytes 15360 for 1920 pixels, so row length 1920),
// flipped; graded in place when the device reads and writes one texture,
// otherwise into a pooled buffer (options 0) and blitted back by a command
// buffer committed without waiting, which the queue orders after the render.
TEST_F(RendererDesktop, GPUFilterRoadsAgree) {
    const int w = 1920, h = 6;
    const std::size_t rowBytes = 15360;
    const std::int32_t rowLength = static_cast<std::int32_t>(rowBytes / 8);
    ASSERT_EQ(rowLength, 1920);
    const auto px = RandomPixels(w, h, 13, -0.1f, 1.2f);
    auto halfFrame = [&] {
        auto frame = device->newBuffer(rowBytes * h, kResourceStorageModePrivate);
        for (std::size_t i = 0; i < px.size(); ++i) {
            const _Float16 bgra[4] = {_Float16(px[i].b), _Float16(px[i].g), _Float16(px[i].r), _Float16(px[i].a)};
            std::memcpy(frame->contents() + i * 8, bgra, 8);
        }
        return frame;
    };
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    renderer->setWaitToComplete(false);  // the host's queue orders what follows
    auto waitForQueue = [&] {
        auto marker = queue.commandBuffer();
        marker->commit();
        marker->waitUntilCompleted();
    };

    auto inPlace = halfFrame();
    ASSERT_TRUE(renderer->supportsSingleBuffer());
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, inPlace, PixelFormat::eRGBA16Float, true, true, queue));
    waitForQueue();

    device->setSupportsReadWriteTextureTier2(false);
    ASSERT_FALSE(renderer->supportsSingleBuffer());
    auto host = halfFrame();
    auto pooled = VXFXMetalPool::poolForDevice(device)->bufferWithLength(host->length(), 0);
    ASSERT_TRUE(pooled);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, host, pooled, PixelFormat::eRGBA16Float, true, true, queue));
    auto blitter = queue.commandBuffer();
    blitter->setLabel("VX Engine Blitter");
    blitter->enqueue();
    blitter->blit({pooled, 0, host, 0, pooled->length()});
    blitter->commit();
    waitForQueue();
    EXPECT_EQ(blitter->error(), "");
    EXPECT_EQ(std::memcmp(inPlace->contents(), host->contents(), host->length()), 0);

    // Graded: the frame moved away from its input.
    auto untouched = halfFrame();
    EXPECT_NE(std::memcmp(untouched->contents(), host->contents(), host->length()), 0);
}

std::shared_ptr<MetalTexture> OverlayTexture(MetalDevice& device, std::uint32_t w, std::uint32_t h, glm::vec4 colour) {
    TextureDescriptor d;
    d.width = w;
    d.height = h;
    d.pixelFormat = PixelFormat::eRGBA32Float;
    auto t = device.newTexture(d);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) std::memcpy(t->contents() + i * 16, &colour, 16);
    return t;
}

TEST_F(RendererDesktop, OverlayPlacement) {
    auto tex = OverlayTexture(*device, 400, 100, glm::vec4(1));
    struct Case { double position; bool vflip; std::int32_t y; };
    // fit = min(1920 / 400, 1080 / 100) = 4.8; scale 0.5 gives s = 2.4 as a
    // float (a little above 2.4), so the drawn size is ceil(960.00004) = 961
    // by ceil(240.00001) = 241, at x (1920 - 961) / 2 = 479.
    const Case cases[] = {{0, false, 0}, {1, false, 839}, {2, false, 839}, {-1, false, 0},
                          {0.5, false, 419}, {2, true, 0}, {0, true, 839}, {0.25, true, 629}};
    for (const Case& c : cases) {
        const auto a = OverlayArguments(1920, 1080, 2048, true, c.vflip, {{tex, 0.5, c.position}});
        EXPECT_EQ(a.position0[0], 479) << c.position;
        EXPECT_EQ(a.position0[1], c.y) << c.position << " flip " << c.vflip;
        EXPECT_FLOAT_EQ(a.scale0, 2.4f);
        EXPECT_EQ(a.position1[0] | a.position1[1], 0);  // no second overlay
        EXPECT_EQ(a.scale1, 0.0f);
        EXPECT_EQ(a.rowLength, 2048);
        EXPECT_EQ(a.bgra, 1);
        EXPECT_EQ(a.vflip, c.vflip ? 1 : 0);
    }
    // A third overlay is not drawn.
    const auto a = OverlayArguments(1920, 1080, 1920, false, false, {{tex, 1, 0}, {tex, 0.25, 1}, {tex, 1, 0.5}});
    EXPECT_FLOAT_EQ(a.scale1, 1.2f);
    EXPECT_EQ(a.position1[1], 1080 - 121);  // ceil(100 x 1.2f)
}

TEST_F(RendererDesktop, RenderFormsWithOverlaysAgree) {
    const int w = 64, h = 32, rowLength = 64;
    const auto px = RandomPixels(rowLength, h, 9, 0.0f, 1.0f);
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    const glm::vec4 red(1, 0, 0, 1), blue(0, 0, 1, 1);
    renderer->insertOverlay(OverlayTexture(*device, 16, 8, red), 0.5f, 0.0f, 0);
    renderer->insertOverlay(OverlayTexture(*device, 16, 8, blue), 0.25f, 1.0f, 1);
    renderer->insertOverlay(OverlayTexture(*device, 16, 8, glm::vec4(0, 1, 0, 1)), 1.0f, 0.5f, 2);  // not drawn
    renderer->insertOverlay(nullptr, 1.0f, 0.5f, 7);  // beyond the list: ignored
    EXPECT_EQ(renderer->overlayCount(), 3u);
    device->setSupportsReadWriteTextureTier2(false);
    EXPECT_TRUE(renderer->supportsSingleBuffer());

    auto inPlace = FloatFrame(px, false);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, inPlace, PixelFormat::eRGBA32Float, false, false, queue));
    auto input = FloatFrame(px, false);
    auto output = std::make_shared<MetalBuffer>(input->length(), kResourceStorageModeShared);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, input, output, PixelFormat::eRGBA32Float, false, false, queue));
    auto intermediate = std::make_shared<MetalBuffer>(input->length(), kResourceStorageModePrivate);
    auto third = std::make_shared<MetalBuffer>(input->length(), kResourceStorageModeShared);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, input, intermediate, third, PixelFormat::eRGBA32Float,
                                         false, false, queue));
    EXPECT_FALSE(renderer->renderForWidth(w, h, rowLength, input, nullptr, third, PixelFormat::eRGBA32Float, false,
                                          false, queue));  // overlays need the intermediate
    EXPECT_EQ(std::memcmp(inPlace->contents(), output->contents(), output->length()), 0);
    EXPECT_EQ(std::memcmp(inPlace->contents(), third->contents(), third->length()), 0);
    device->setSupportsReadWriteTextureTier2(true);
    auto tier2 = FloatFrame(px, false);
    ASSERT_TRUE(renderer->renderForWidth(w, h, rowLength, tier2, PixelFormat::eRGBA32Float, false, false, queue));
    EXPECT_EQ(std::memcmp(inPlace->contents(), tier2->contents(), tier2->length()), 0);

    // fit = min(64 / 16, 32 / 8) = 4: the first is 32 x 16 at (16, 0), the second 16 x 8 at (24, 24).
    const auto got = Pixels(*inPlace, false);
    EXPECT_EQ(got[std::size_t(5) * rowLength + 20], red);
    EXPECT_EQ(got[std::size_t(28) * rowLength + 30], blue);
    EXPECT_NE(got[std::size_t(20) * rowLength + 32], glm::vec4(0, 1, 0, 1));  // the third is not drawn
    EXPECT_NE(got[std::size_t(5) * rowLength + 2], red);                        // outside the first
    renderer->removeOverlayAtIndex(0);
    renderer->removeOverlayAtIndex(9);
    EXPECT_EQ(renderer->overlayCount(), 2u);
}

TEST_F(RendererDesktop, StringTextureOverlay) {
    auto renderer = Renderer(DesktopState(false));
    ASSERT_TRUE(renderer && renderer->configure());
    auto text = VXMetalCache::cacheForDevice(device)->textureForString("VX Engine", 24, 400, 100, nullptr);
    ASSERT_TRUE(text);
    const auto tw = text->texture()->width(), th = text->texture()->height();
    renderer->insertOverlay(text->texture(), 1.0f, 0.0f, 0);
    const int w = static_cast<int>(tw), h = static_cast<int>(th) * 3;  // fit 1: the text at its own size, on top
    std::vector<glm::vec4> black(std::size_t(w) * h, glm::vec4(0, 0, 0, 0));
    auto frame = FloatFrame(black, true);
    ASSERT_TRUE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, true, queue));
    const auto got = Pixels(*frame, true);
    // The plate's corner: premultiplied 92 / 255 grey at 153 / 255 over black.
    EXPECT_NEAR(got[0].r, 92.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(got[0].a, 153.0f / 255.0f, 1e-6f);
    EXPECT_EQ(got[std::size_t(h - 1) * w], glm::vec4(0));  // below the text: untouched
}

TEST_F(RendererDesktop, StageErrors) {
    std::optional<std::string> initError;
    auto r = VXAiFXMetalRenderer::initForDevice(device, &initError, directory);
    ASSERT_TRUE(r);
    // All UUIDs empty or all-zero, gamut off: success, dummy bindings, zero dims and flags.
    LookParamsBlock flagsOn;
    flagsOn.preProcessFlag = flagsOn.negativeFlag = flagsOn.printContrastFlag = flagsOn.printGamutFlag =
        flagsOn.postProcessFlag = 1;
    flagsOn.tempFlag = 1;
    r->setLookParams(flagsOn);
    r->setIDTUUID(std::string());
    r->setLookNegativeUUID(std::string("00000000-0000-0000-0000-000000000000"));
    std::optional<VXAiFxError> error;
    ASSERT_TRUE(r->configureWithError(&error));
    EXPECT_FALSE(error);
    ASSERT_TRUE(r->dummyBuffer());
    EXPECT_EQ(r->dummyBuffer()->length(), 64u);
    for (unsigned i = eBindGamutR; i <= eBindODT; ++i) {
        EXPECT_EQ(r->boundLUTBuffer(i), r->dummyBuffer()) << i;
    }
    const auto& a = r->arguments();
    EXPECT_EQ(a.gamutDims[0] | a.gamutDims[1] | a.gamutDims[2] | a.IDTDims | a.ODTDims | a.lookPreProcDims |
                  a.lookNegativeDims | a.lookContrastDims | a.lookPrintDims | a.lookPostProcDims,
              0);
    EXPECT_EQ(a.look.preProcessFlag | a.look.negativeFlag | a.look.printContrastFlag | a.look.printGamutFlag |
                  a.look.postProcessFlag,
              0);
    EXPECT_EQ(a.look.tempFlag, 1);  // not a LUT stage: as given
    const auto firstDummy = r->dummyBuffer();

    // An unknown negative UUID: false with stage "Negative"; the render goes on without it.
    r->setLookNegativeUUID(std::string("5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8BFFFF"));
    r->setLookContrastUUID(std::string(kContrastUID));
    EXPECT_FALSE(r->configureWithError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "ai.vxengine.ae.errordomain");
    EXPECT_EQ(error->localizedDescription, "A required X01 is not available.");
    EXPECT_EQ(error->failedRenderStage, "Negative");
    EXPECT_NE(r->dummyBuffer(), firstDummy);  // a new one per configuration
    EXPECT_EQ(r->arguments().lookNegativeDims, 0);
    EXPECT_EQ(r->arguments().lookContrastDims, 256);
    EXPECT_EQ(r->arguments().look.printContrastFlag, 1);
    r->setWaitToComplete(true);
    auto frame = FloatFrame(RandomPixels(8, 4, 3), false);
    EXPECT_TRUE(r->renderForWidth(8, 4, 8, frame, PixelFormat::eRGBA32Float, false, false, queue));

    // Two failures: the later stage is reported.
    r->setODTUUID(std::string("5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8BEEEE"));
    error.reset();
    EXPECT_FALSE(r->configureWithError(&error));
    EXPECT_EQ(error->failedRenderStage, "Output Profile");

    // A 1D LUT in a 3D stage (and a 3D one in the contrast stage): that stage's error, with the document.
    r->setODTUUID(std::nullopt);
    r->setLookNegativeUUID(std::string(kContrastUID));
    EXPECT_FALSE(r->configureWithError(&error));
    EXPECT_EQ(error->failedRenderStage, "Negative");
    EXPECT_EQ(r->arguments().lookNegativeDims, 0);
    r->setLookNegativeUUID(std::nullopt);
    r->setLookContrastUUID(std::string(kPrintUID));
    directory->addResourcesAtPath(VXResourceCMPrint);  // found, in another stage's folder
    EXPECT_FALSE(r->configureWithError(&error));
    EXPECT_EQ(error->failedRenderStage, "Contrast");
    ASSERT_TRUE(error->url);
    EXPECT_EQ(error->url->parent_path().filename(), VXResourceCMPrint);
    EXPECT_TRUE(r->renderForWidth(8, 4, 8, frame, PixelFormat::eRGBA32Float, false, false, queue));

    // gamutLimits survive skipGamut; the dims go to 0 at the next configuration.
    r->setLookContrastUUID(std::nullopt);
    r->doGamut(0.5f, 0.6f, 0.7f);
    ASSERT_TRUE(r->configure());
    EXPECT_EQ(r->arguments().gamutDims[1], 17);
    r->skipGamut();
    ASSERT_TRUE(r->configure());
    EXPECT_EQ(r->arguments().gamutDims[1], 0);
    EXPECT_EQ(r->arguments().gamutLimits[1], 0.6f);

    EXPECT_EQ(VXAiFXMetalRenderer::errorStageNameForResourcePath("IDT"), "Input Profile");
    EXPECT_FALSE(VXAiFXMetalRenderer::errorStageNameForResourcePath("Show_Looks"));
    EXPECT_FALSE(VXAiFXMetalRenderer::errorStageNameForResourcePath("elsewhere"));
}

// ---- Device memory ----------------------------------------------------------------------------------

TEST_F(RendererDesktop, ARenderWithoutItsArgumentBufferFails) {
    const int w = 16, h = 8;
    const auto px = RandomPixels(w, h, 21, 0.0f, 1.0f);
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    auto frame = device->newBuffer(px.size() * 16, kResourceStorageModeShared);
    auto output = device->newBuffer(px.size() * 16, kResourceStorageModeShared);
    ASSERT_TRUE(frame && output);
    std::memcpy(frame->contents(), FloatFrame(px, false)->contents(), frame->length());
    // The device is out of memory: the pool cannot make the 336-byte block.
    device->setAllocationLimit(device->allocatedBytes());
    EXPECT_FALSE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, false, queue));
    EXPECT_FALSE(renderer->renderForWidth(w, h, w, frame, output, PixelFormat::eRGBA32Float, false, false, queue));
    EXPECT_EQ(std::memcmp(Pixels(*frame, false).data(), px.data(), frame->length()), 0);
    // The queue is not held back by the abandoned command buffers.
    device->setAllocationLimit(std::nullopt);
    ASSERT_TRUE(renderer->renderForWidth(w, h, w, frame, PixelFormat::eRGBA32Float, false, false, queue));
    EXPECT_LE(MaxDifference(Pixels(*frame, false), Desktop(DesktopState(true), px, w, h), true), 1e-5f);
}

TEST_F(RendererDesktop, IdlePoolMemoryFallsBackUnderTheBound) {
    constexpr std::size_t kBound = std::size_t{8} << 20;
    device->setVolatileMemoryLimit(kBound);
    const auto pool = VXFXMetalPool::poolForDevice(device);
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    const std::size_t held = device->allocatedBytes();  // the LUTs in use and the dummy buffer
    std::size_t rendered = 0;
    // Frames of many sizes, each in a pooled buffer handed back after its render
    // (as the effect's render does); every size class would otherwise stay.
    for (std::uint32_t k = 1; k <= 12; ++k) {
        const std::uint32_t w = 64 * k, h = 32 * k;
        auto frame = pool->bufferWithLength(std::size_t{w} * h * 16, 0);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(renderer->renderForWidth(w, h, static_cast<std::int32_t>(w), frame, PixelFormat::eRGBA32Float,
                                             false, false, queue));
        rendered += frame->length();
        pool->returnBuffer(std::move(frame));
        EXPECT_LE(pool->freeBytes(), kBound) << k;
        EXPECT_LE(device->volatileBytes(), kBound) << k;
        EXPECT_LE(device->allocatedBytes(), held + kBound) << k;
    }
    EXPECT_GT(rendered, 2 * kBound);
    // Asked to give its idle memory back, the device frees all of it.
    device->discardVolatileResources();
    EXPECT_EQ(pool->freeBytes(), 0u);
    EXPECT_EQ(device->volatileBytes(), 0u);
    EXPECT_EQ(device->allocatedBytes(), held);
    // What comes back is made anew and renders.
    auto frame = pool->bufferWithLength(64 * 32 * 16, 0);
    ASSERT_TRUE(frame && frame->contents());
    EXPECT_TRUE(renderer->renderForWidth(64, 32, 64, frame, PixelFormat::eRGBA32Float, false, false, queue));
}

// The heap's bytes in use (small blocks and mapped large ones) and the
// process's resident memory, both as the C library and the kernel count them.
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process's memory watcher stands where the system frees volatile memory:
// the test puts in its pressure reading and its idle delay, the renders and
// the device are the real ones. After each occasion the idle frames' memory
// leaves the heap and the process, and the next render makes what it needs anew.
TEST_F(RendererDesktop, IdleMemoryGoesBackWhenMemoryIsShortAndAfterTheIdleDelay) {
    std::atomic<bool> memoryIsShort{false};
    constexpr auto kIdleDelay = std::chrono::hours(1);  // never reached by the clock in this test
    SetMemoryWatchSettings({std::chrono::milliseconds(5), kIdleDelay, [&] { return memoryIsShort.load(); }});
    struct Restore {
        ~Restore() { SetMemoryWatchSettings({}); }
    } restore;
    const auto pool = VXFXMetalPool::poolForDevice(device);
    auto renderer = Renderer(DesktopState(true));
    ASSERT_TRUE(renderer && renderer->configure());
    constexpr std::uint32_t kW = 1024, kH = 1024;
    constexpr std::size_t kFrames = 4, kFrameBytes = std::size_t{kW} * kH * 16;  // 64 MiB in all
    const auto renderAndHandBack = [&] {
        std::vector<std::shared_ptr<MetalBuffer>> frames;
        for (std::size_t i = 0; i < kFrames; ++i) {
            // Each a little longer, so that none serves the next request.
            frames.push_back(pool->bufferWithLength(kFrameBytes + i * 4096, 0));
            ASSERT_TRUE(frames.back() && frames.back()->contents());
            std::memset(frames.back()->contents(), 0x3c, frames.back()->length());  // resident, as a frame is
            ASSERT_TRUE(renderer->renderForWidth(kW, kH, kW, frames.back(), PixelFormat::eRGBA32Float, false, false,
                                                 queue));
        }
        for (auto& f : frames) pool->returnBuffer(std::move(f));
    };
    for (const bool shortOfMemory : {true, false}) {
        SCOPED_TRACE(shortOfMemory ? "memory is short" : "idle delay");
        ASSERT_NO_FATAL_FAILURE(renderAndHandBack());
        ASSERT_GE(device->volatileBytes(), kFrames * kFrameBytes);
        [[maybe_unused]] const std::size_t heap = HeapInUse(), resident = ResidentBytes();
        if (shortOfMemory) {
            // The watcher's own thread reads the pressure and frees.
            memoryIsShort = true;
            for (int i = 0; i < 2000 && device->volatileBytes() > 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            memoryIsShort = false;
        } else {
            const auto last = device->lastRender();
            ASSERT_TRUE(last);
            PollMemoryWatch(*last + kIdleDelay - std::chrono::milliseconds(1));
            EXPECT_GE(device->volatileBytes(), kFrames * kFrameBytes) << "freed before the delay";
            EXPECT_GE(PollMemoryWatch(*last + kIdleDelay), kFrames * kFrameBytes);
        }
        // The device's accounts reach 0 as soon as the watcher has taken the
        // frames off them; it frees them (the pool's list too) and trims the
        // heap after that, on its own thread: all is given back within a moment.
        for (int i = 0; i < 1000 && (device->volatileBytes() > 0 || pool->freeBytes() > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(device->volatileBytes(), 0u);
        EXPECT_EQ(pool->freeBytes(), 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (The sanitizers' allocators keep freed memory: these say nothing there.)
        const auto heapFreedNow = [&] { return heap - std::min(heap, HeapInUse()); };
        const auto residentFreedNow = [&] { return resident - std::min(resident, ResidentBytes()); };
        for (int i = 0; i < 1000 && (heapFreedNow() < kFrames * kFrameBytes ||
                                     residentFreedNow() < kFrames * kFrameBytes * 3 / 4);
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::size_t heapFreed = heapFreedNow();
        const std::size_t residentFreed = residentFreedNow();
        RecordProperty(shortOfMemory ? "short_heap_freed" : "idle_heap_freed", std::to_string(heapFreed));
        RecordProperty(shortOfMemory ? "short_resident_freed" : "idle_resident_freed", std::to_string(residentFreed));
        EXPECT_GE(heapFreed, kFrames * kFrameBytes) << "heap in use";
        EXPECT_GE(residentFreed, kFrames * kFrameBytes * 3 / 4) << "resident";
#endif
        // The next render takes new frames and renders as before.
        auto frame = pool->bufferWithLength(64 * 32 * 16, 0);
        ASSERT_TRUE(frame && frame->contents());
        EXPECT_TRUE(renderer->renderForWidth(64, 32, 64, frame, PixelFormat::eRGBA32Float, false, false, queue));
        pool->returnBuffer(std::move(frame));
    }
}

TEST_F(RendererDesktop, TheOpticsStageIsAlwaysMade) {
    auto renderer = Renderer(DesktopState(false));
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->optics().device(), device);
    EXPECT_TRUE(renderer->optics().library());
}

}  // namespace
}  // namespace vxai::vxengine
