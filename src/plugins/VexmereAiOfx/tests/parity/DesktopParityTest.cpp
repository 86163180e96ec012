// The plug-in's CPU kernel against the desktop's colour pipeline (Core, on
// its CPU compute backend): the same pixels graded with the same look
// documents give the same colours, in a set-up that both grades define alike.
//
// What differs by design, and is therefore held off here: the plug-in's
// crunch comes before the wheels (the desktop's after the CDL), its global
// blend mixes after the output transform (the desktop's before it), and it
// clamps after each of the stages 6 to 10 where the desktop's CDL clamps only
// after slope/offset, power and saturation (so the values stay inside 0..1:
// printer lights 0, and lift and gain that keep every channel in range, make
// the plug-in's lift and gain exactly the CDL's slope (1 - lift) x gain and
// offset lift x gain).

#include "ColorSpaceMappings.h"
#include "LUTCache.h"
#include "LUTLoader.h"
#include "PixelKernel.h"
#include "PluginParams.h"
#include "RenderParams.h"

#include "../../../../libs/Core/tests/pipeline/LookFolderFixture.h"
#include "Core/ColorPipeline.h"
#include "Shared/Json.h"
#include "Shared/X01Doc.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace vxai;
using namespace vxai::testing;

constexpr char kNegUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1001";
constexpr char kContrastUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1002";
constexpr char kPrintUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1003";
constexpr char kPostUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1004";

// One reference document and its stage documents, as the desktop writes
// them: the match grade in its CDL, the look stages in its look parameters.
struct ParityShot {
    LookFolder folder;
    fs::path negFile, contrastFile, printFile, postFile, x02;
    CDLValue cdl = CDLValue::identity();
    CMParams look;
};

std::unique_ptr<ParityShot> MakeParityShot() {
    auto shot = std::make_unique<ParityShot>();
    const X01LUT neg = WarpLUT(9, 3), print = WarpLUT(17, 4), post = WarpLUT(17, 5), contrast = CurveLUT1D(256);
    LookFolder& folder = shot->folder;
    shot->negFile = folder.write("chromaloom_negative_gamut", MakeLUTDoc(kNegUID, "Neg", &neg));
    shot->contrastFile = folder.write("chromaloom_contrast", MakeLUTDoc(kContrastUID, "Contrast", &contrast));
    shot->printFile = folder.write("chromaloom_print_gamut", MakeLUTDoc(kPrintUID, "Print", &print));
    shot->postFile = folder.write("chromaloom_postprocess", MakeLUTDoc(kPostUID, "Post", &post));

    using Mode = ColorWheelValue::ControlMode;
    CDLValue& cdl = shot->cdl;
    cdl.liftValue = ColorWheelValue(glm::vec3(0.05f, 0.02f, -0.03f), 0.0f, Mode::Lift);
    cdl.gammaValue = ColorWheelValue(glm::vec3(1.1f, 0.9f, 1.0f), 1.0f, Mode::Gamma);
    cdl.gainValue = ColorWheelValue(glm::vec3(1.05f, 0.95f, 1.0f), 1.0f, Mode::Gain);
    cdl.saturation = 1.0;
    CMParams& look = shot->look;
    look.tempFlag = true;
    look.temp = 300;
    look.subtractiveFlag = true;
    look.subtractiveC = 1.1;
    look.subtractiveM = 0.9;
    look.pushPullFlag = true;
    look.pushPull = 1.1;
    look.printContrastFlag = true;
    look.printContrastUID = kContrastUID;
    look.printContrastMix = 0.5;
    look.negativeFlag = true;
    look.negativeGamutUID = kNegUID;
    look.negativeGamutMix = 0.6;
    look.printGamutFlag = true;
    look.printGamutUID = kPrintUID;
    look.printGamutMix = 0.7;
    look.postProcessFlag = true;
    look.postProcessUID = kPostUID;
    look.postProcessMix = 0.4;
    X01Doc doc;
    doc.name = "Parity";
    doc.lookParams = look;
    X01Ref ref;
    ref.cdl = cdl;
    doc.refText = nlohmann::json(ref).dump();
    doc.refRecord = ref;
    shot->x02 = MakeTempDir("parity") / "parity.x02";
    EXPECT_TRUE(doc.tryExportToFile(shot->x02));
    return shot;
}

// The plug-in's snapshot of the shot: its document through the plug-in's
// reader, the stage files as the file actions find them by UID.
PluginParams PluginShot(const ParityShot& shot) {
    PluginParams params;
    EXPECT_TRUE(LUTLoader::importX02(shot.x02.string(), params));
    EXPECT_FALSE(params.liftEnabled);  // the look's own wheels are off
    params.negativeFile = shot.negFile.string();
    params.printContrastFile = shot.contrastFile.string();
    params.printFile = shot.printFile.string();
    params.postProcessFile = shot.postFile.string();
    return params;
}

// The largest difference of the plug-in's CPU kernel (with its switches)
// from the desktop's picture `want` of the same pixels.
float WorstAgainst(const std::vector<glm::vec4>& px, const std::vector<glm::vec4>& want, const RenderParams& block,
                   int w, int h, bool lutTransforms) {
    float worst = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const glm::vec4& p = px[std::size_t(y) * w + x];
            const rgba got = processPixel(rgba{p.r, p.g, p.b, p.a}, block, x, y, w, h, ::Rational{}, ::Rational{}, true,
                                          false, lutTransforms);
            const glm::vec4& d = want[std::size_t(y) * w + x];
            worst = std::max({worst, std::fabs(got.r - d.r), std::fabs(got.g - d.g), std::fabs(got.b - d.b)});
            EXPECT_EQ(got.a, p.a);
        }
    return worst;
}

float MovedGreen(const std::vector<glm::vec4>& px, const std::vector<glm::vec4>& want) {
    float moved = 0.0f;
    for (std::size_t i = 0; i < px.size(); ++i) moved = std::max(moved, std::fabs(want[i].g - px[i].g));
    return moved;
}

TEST(DesktopParity, SameLookDocumentsSamePixels) {
    g_pluginPath = (BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    const auto shot = MakeParityShot();

    // The desktop.
    gpu::Context& ctx = SharedContext();
    auto cache = shot->folder.open(ctx);
    ColorPipelineStateObject state;
    state.cdl = shot->cdl;
    state.cmParams = shot->look;
    const int w = 64, h = 32;
    const auto px = RandomPixels(w, h, 17, 0.02f, 0.9f);
    auto desktop = applyColorPipeline(ctx, *cache, state, Upload(ctx, px, w, h));
    ASSERT_TRUE(desktop.has_value());
    const auto want = Download(*desktop);

    // The plug-in, no transforms.
    PluginParams params = PluginShot(*shot);
    RenderParams block;
    ASSERT_TRUE(preprocessParams(params, w, h, block));
    ASSERT_EQ(block.contrastSize, 256u);
    EXPECT_LE(WorstAgainst(px, want, block, w, h, true), 1e-4f);
    // The grade is not neutral: the comparison means something.
    EXPECT_GT(MovedGreen(px, want), 0.05f);
}

// The same shot as display pictures through the Rec.709 input and output:
// the desktop's built-in transform documents, the plug-in's built-in tables
// of "REC 709 | Gamma 2.4", both around the same grade.
TEST(DesktopParity, SameGradeThroughTheRec709Road) {
    g_pluginPath = (BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    const auto shot = MakeParityShot();
    const fs::path builtIn = BinDir().parent_path() / "share/vexmere/Vexmere_X01s";
    for (const char* doc : {"IDT/REC709 IDT.x01", "ODT/REC709.x01"}) {
        const fs::path to = shot->folder.base() / doc;
        fs::create_directories(to.parent_path());
        ASSERT_TRUE(fs::copy_file(builtIn / doc, to)) << doc;
    }

    gpu::Context& ctx = SharedContext();
    auto cache = shot->folder.open(ctx);
    ColorPipelineStateObject state;
    state.cdl = shot->cdl;
    state.cmParams = shot->look;
    state.idtUID = kDefaultIDTUID;
    state.odtUID = kDefaultODTUID;
    const int w = 64, h = 32;
    auto px = RandomPixels(w, h, 23, 0.0f, 1.0f);
    px[0] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    px[1] = glm::vec4(1.0f, 1.0f, 1.0f, 1.0f);
    auto desktop = applyColorPipeline(ctx, *cache, state, Upload(ctx, px, w, h));
    ASSERT_TRUE(desktop.has_value());
    const auto want = Download(*desktop);

    loadMappings();  // the description's work: the built-in tables' names
    PluginParams params = PluginShot(*shot);
    params.inputColourSpace = 1220;
    params.outputColourSpace = 2220;
    RenderParams block;
    ASSERT_TRUE(preprocessParams(params, w, h, block)) << block.failure;
    ASSERT_NE(block.idtShaperSize, 0u);
    ASSERT_NE(block.odtShaperSize, 0u);
    const float worst = WorstAgainst(px, want, block, w, h, false);
    EXPECT_LE(worst, 1e-4f);
    std::printf("graded through the Rec.709 road: %.2e from the desktop\n", worst);
    EXPECT_GT(MovedGreen(px, want), 0.05f);
}

}  // namespace

// A show look with a pre-process table, no match grade: the desktop mixes
// the table in as its first look stage, before the look's temperature,
// subtractive colour, push/pull and the stage LUTs; the plug-in imports the
// look and renders it the same.
TEST(DesktopParity, SameShowLookPreProcessSamePixels) {
    g_pluginPath = (BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    const auto shot = MakeParityShot();
    constexpr char kShowLookUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1005";
    const X01LUT table = WarpLUT(9, 6);
    X01Doc look = MakeLUTDoc(kShowLookUID, "Show look", nullptr, &table);
    look.madeWithChromaloom = true;
    look.lookParams = shot->look;
    look.lookParams.preProcessFlag = true;
    look.lookParams.preProcessMix = 0.7;
    const fs::path file = MakeTempDir("parity") / "showlook.x01";
    ASSERT_TRUE(look.tryExportToFile(file));

    gpu::Context& ctx = SharedContext();
    auto cache = shot->folder.open(ctx);
    auto read = X01Doc::fromFile(file, {}, false);
    ASSERT_TRUE(std::holds_alternative<X01Doc>(read));
    ASSERT_EQ(std::get<X01Doc>(read).lookParams.preProcessUID, std::optional<std::string>(kShowLookUID));
    ColorPipelineStateObject state;
    state.cmParams = std::get<X01Doc>(read).lookParams;
    cache->addUnsavedShowLookDoc(std::move(std::get<X01Doc>(read)));
    const int w = 64, h = 32;
    const auto px = RandomPixels(w, h, 29, 0.02f, 0.9f);
    auto desktop = applyColorPipeline(ctx, *cache, state, Upload(ctx, px, w, h));
    ASSERT_TRUE(desktop.has_value());
    const auto want = Download(*desktop);

    PluginParams params;
    ASSERT_TRUE(LUTLoader::importX01(file.string(), params));
    EXPECT_TRUE(params.preProcessEnabled);
    params.cmyAmount = 1.0f;  // as the effect's import action sets it
    params.negativeFile = shot->negFile.string();
    params.printContrastFile = shot->contrastFile.string();
    params.printFile = shot->printFile.string();
    params.postProcessFile = shot->postFile.string();
    RenderParams block;
    ASSERT_TRUE(preprocessParams(params, w, h, block)) << block.failure;
    ASSERT_EQ(block.preProcessSize, 9u);
    const float worst = WorstAgainst(px, want, block, w, h, true);
    EXPECT_LE(worst, 1e-4f);
    std::printf("a show look's pre-process stage: %.2e from the desktop\n", worst);
    // Without the stage the picture is another one: the comparison means something.
    block.preProcessSize = 0;
    const float without = WorstAgainst(px, want, block, w, h, true);
    std::printf("without the stage: %.2e\n", without);
    EXPECT_GT(without, 0.01f);
}
