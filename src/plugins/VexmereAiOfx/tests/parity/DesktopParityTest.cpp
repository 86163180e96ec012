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

namespace {

using namespace vxai;
using namespace vxai::testing;

constexpr char kNegUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1001";
constexpr char kContrastUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1002";
constexpr char kPrintUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1003";
constexpr char kPostUID[] = "7E3A1C52-0B8D-4F6E-9A21-5C0F6D4A1004";

TEST(DesktopParity, SameLookDocumentsSamePixels) {
    g_pluginPath = (BinDir().parent_path() / "OFX/Plugins/VexmereAiOfx.ofx.bundle").string();
    LookFolder folder;
    const X01LUT neg = WarpLUT(9, 3), print = WarpLUT(17, 4), post = WarpLUT(17, 5), contrast = CurveLUT1D(256);
    const fs::path negFile = folder.write("chromaloom_negative_gamut", MakeLUTDoc(kNegUID, "Neg", &neg));
    const fs::path contrastFile = folder.write("chromaloom_contrast", MakeLUTDoc(kContrastUID, "Contrast", &contrast));
    const fs::path printFile = folder.write("chromaloom_print_gamut", MakeLUTDoc(kPrintUID, "Print", &print));
    const fs::path postFile = folder.write("chromaloom_postprocess", MakeLUTDoc(kPostUID, "Post", &post));

    // One reference document: the match grade in its CDL, the look stages in its look parameters.
    using Mode = ColorWheelValue::ControlMode;
    CDLValue cdl = CDLValue::identity();
    cdl.liftValue = ColorWheelValue(glm::vec3(0.05f, 0.02f, -0.03f), 0.0f, Mode::Lift);
    cdl.gammaValue = ColorWheelValue(glm::vec3(1.1f, 0.9f, 1.0f), 1.0f, Mode::Gamma);
    cdl.gainValue = ColorWheelValue(glm::vec3(1.05f, 0.95f, 1.0f), 1.0f, Mode::Gain);
    cdl.saturation = 1.0;
    CMParams look;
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
    const fs::path x02 = MakeTempDir("parity") / "parity.x02";
    ASSERT_TRUE(doc.tryExportToFile(x02));

    // The desktop.
    gpu::Context& ctx = SharedContext();
    auto cache = folder.open(ctx);
    ColorPipelineStateObject state;
    state.cdl = cdl;
    state.cmParams = look;
    const int w = 64, h = 32;
    const auto px = RandomPixels(w, h, 17, 0.02f, 0.9f);
    auto desktop = applyColorPipeline(ctx, *cache, state, Upload(ctx, px, w, h));
    ASSERT_TRUE(desktop.has_value());
    const auto want = Download(*desktop);

    // The plug-in: the same document through its reader, the stage files as
    // the file actions find them by UID, no transforms.
    PluginParams params;
    ASSERT_TRUE(LUTLoader::importX02(x02.string(), params));
    EXPECT_FALSE(params.liftEnabled);  // the look's own wheels are off
    params.negativeFile = negFile.string();
    params.printContrastFile = contrastFile.string();
    params.printFile = printFile.string();
    params.postProcessFile = postFile.string();
    RenderParams block;
    ASSERT_TRUE(preprocessParams(params, w, h, block));
    ASSERT_EQ(block.contrastSize, 256u);
    float worst = 0.0f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const glm::vec4& p = px[std::size_t(y) * w + x];
            const rgba got = processPixel(rgba{p.r, p.g, p.b, p.a}, block, x, y, w, h, ::Rational{}, ::Rational{}, true,
                                          false, true);
            const glm::vec4& d = want[std::size_t(y) * w + x];
            worst = std::max({worst, std::fabs(got.r - d.r), std::fabs(got.g - d.g), std::fabs(got.b - d.b)});
            ASSERT_EQ(got.a, p.a);
        }
    EXPECT_LE(worst, 1e-4f);
    // The grade is not neutral: the comparison means something.
    float moved = 0.0f;
    for (std::size_t i = 0; i < px.size(); ++i) moved = std::max(moved, std::fabs(want[i].g - px[i].g));
    EXPECT_GT(moved, 0.05f);
}

}  // namespace
