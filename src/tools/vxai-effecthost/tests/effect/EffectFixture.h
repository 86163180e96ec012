/*
 * Puts one set of look documents on disk and gives it to two readers, the loaded plug-in and the
 * desktop's LUT cache, so that the same frame can be graded by both and the pixels compared. The
 * folder is filled and linked into the shared location before the plug-in is loaded, and each test
 * then gets a freshly declared Host of its own. One helper states the grade as sliders and another
 * as desktop state, so a change to either needs the same change in the other. Frames travel as
 * row-major pixel vectors, converted to and from host worlds at the edges.
 */
#pragma once
// The built "VX Engine" loaded into a test host over a shared look folder of
// known documents: two input profiles ("A", "B"), an output profile, the
// stage LUTs and two show looks ("Show look" with every stage on but its own
// global mix, and "x|y"). The same folder opens as the desktop's LUT cache,
// so frames can be compared with the desktop's colour pipeline.

#include "EffectHost/EffectHost.h"

#include "Core/ColorPipeline.h"
#include "DesktopParityFolder.h"
#include "Util/Filesystem.h"
#include "VXEngine/VXFileDirectory.h"
#include "VXEntry/Effect.h"
#include "VXEntry/Params.h"
#include "VXEntry/VXx.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxai::effecthost::testing {

using namespace vxai::testing;
using namespace vxai::vxengine;

inline constexpr char kIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0001";
inline constexpr char kOdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0002";
inline constexpr char kNegUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0003";
inline constexpr char kContrastUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0004";
inline constexpr char kPrintUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0005";
inline constexpr char kPostUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0006";
inline constexpr char kLookUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0007";
// The menu test expects this UID back in capitals, which shows that choosing an entry normalises
// the case.
inline constexpr char kIdtBUID[] = "5b7e0c1a-0d6a-4f0b-9c11-2e4d6a8b0008";  // written in lower case
inline constexpr char kPipeLookUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0009";
inline constexpr char kUpperCaseUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B000A";
// No document in the folder carries this UID, and the failure tests rely on that.
inline constexpr char kUnknownUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B00FF";

// The mixes 0.8, 0.7, 0.6, 0.9 and 0.5 all differ, so a stage that took its neighbour's mix would
// show in the pixels.
inline CMParams ShowLookParams() {
    CMParams cm;
    cm.preProcessFlag = true;
    cm.preProcessUID = kLookUID;
    cm.preProcessMix = 0.8;
    cm.crunchFlag = true;
    cm.crunchAmount = 0.3;
    cm.tempFlag = true;
    cm.temp = -300;
    cm.satFlag = true;
    cm.sat = 0.25;
    cm.negativeFlag = true;
    cm.negativeGamutUID = kNegUID;
    cm.negativeGamutMix = 0.7;
    cm.printContrastFlag = true;
    cm.printContrastUID = kContrastUID;
    cm.printContrastMix = 0.6;
    cm.printGamutFlag = true;
    cm.printGamutUID = kPrintUID;
    cm.printGamutMix = 0.9;
    cm.postProcessFlag = true;
    cm.postProcessUID = kPostUID;
    cm.postProcessMix = 0.5;
    cm.globalFlag = false;
    return cm;
}

class EffectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new LookFolder();
        // The tables come back because the show looks below are built from the same post and pre
        // LUTs.
        const ParityTables t =
            WriteParityStages(*folder, {kIdtUID, kOdtUID, kNegUID, kContrastUID, kPrintUID, kPostUID}, "A");
        const X01LUT idtB = WarpLUT(9, 7);
        folder->write(VXResourceIDT, MakeLUTDoc(kIdtBUID, "B", &idtB, nullptr, X01DocIntent::eInputTransform));
        // A look document by content whose extension the resource cache does
        // not take: no menu may offer it.
        const fs::path upper =
            folder->write(VXResourceIDT, MakeLUTDoc(kUpperCaseUID, "Upper", &idtB, nullptr, X01DocIntent::eInputTransform));
        fs::rename(upper, upper.parent_path() / "Upper.X01");
        X01Doc look = MakeLUTDoc(kLookUID, "Show look", &t.post, &t.pre);
        look.lookParams = ShowLookParams();
        folder->write(VXResourceCMShowLooks, look);
        folder->write(VXResourceCMShowLooks, MakeLUTDoc(kPipeLookUID, "x|y", &t.post));
        desktopCache = folder->open(SharedContext()).release();
        // The look is moved only here, since the write to the folder above still needed it whole.
        desktopCache->addUnsavedShowLookDoc(std::move(look));
        // The plug-in reads the shared look folder of this test's private folders.
        const fs::path shared = VXFileDirectory::resourcesURL();
        // remove_all does not follow a symlink, so a link left there is removed without emptying
        // its target. Creating the new link would throw if the path still existed.
        fs::remove_all(shared);
        fs::create_directory_symlink(folder->base(), shared);
        plugin = new Plugin(VXAI_VX_ENGINE_PLUGIN);
    }
    static void TearDownTestSuite() {
        delete desktopCache;
        delete folder;
        // The plug-in stays loaded: its services live until the process ends.
    }

    // A fatal assertion inside a helper returns only from that helper. The macro makes it end
    // SetUp too, and googletest then skips the test body.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(Declare(host)); }

    static void Declare(Host& h) {
        ASSERT_EQ(h.globalSetup(), PF_Err_NONE);
        ASSERT_EQ(h.paramsSetup(), PF_Err_NONE) << h.message();
        // Index 0 is the input layer, so 54 declared parameters give 55 entries.
        ASSERT_EQ(h.params().size(), 55u);
    }

    // The grade of the desktop tests as effect parameters.
    static void SetShotGrade(Host& h) {
        h.setValue(kParamGamutLimit, 1);
        h.setValue(kParamGamutRed, 0.7);
        h.setValue(kParamGamutGreen, 0.8);
        h.setValue(kParamGamutBlue, 0.9);
        h.setValue(kParamPrinterRed, 15);
        h.setValue(kParamPrinterYellow, -9);
        h.setValue(kParamLiftRed, 0.05);
        h.setValue(kParamGammaBlue, 1.1);
        h.setValue(kParamGain, 1.05);
        h.setValue(kParamGainGreen, 1.05);
        h.setValue(kParamSaturation, 1.15);
        h.setValue(kParamContrast, 1.1);
        h.setValue(kParamTemperature, -250);
        h.setText(kParamIDTUUID, kIdtUID);
        h.setText(kParamODTUUID, kOdtUID);
        h.setText(kParamShowLookUUID, kLookUID);
        h.setValue(kParamShowLookBlend, 0.5);
    }

    // The same grade as the desktop's state.
    static ColorPipelineStateObject DesktopState(const CMParams& look = ShowLookParams()) {
        ColorPipelineStateObject s;
        s.gamutLimit = GamutLimitValue({0.7f, 0.8f, 0.9f, 0.0f}, true);
        CDLValue cdl;
        cdl.plValue.rgb = {15.0f / 150.0f, 0.0f, 0.0f};
        cdl.plValue.cmy = {0.0f, 0.0f, -9.0f / 150.0f};
        using Mode = ColorWheelValue::ControlMode;
        cdl.liftValue = ColorWheelValue({0.05f, 0.0f, 0.0f}, 0.0f, Mode::Lift);
        cdl.gammaValue = ColorWheelValue({1.0f, 1.0f, 1.1f}, 1.0f, Mode::Gamma);
        cdl.gainValue = ColorWheelValue({1.0f, 1.05f, 1.0f}, 1.05f, Mode::Gain);
        cdl.saturation = 1.15;
        cdl.contrast = 1.1;
        cdl.temperature = -250;
        s.cdl = cdl;
        s.idtUID = kIdtUID;
        s.odtUID = kOdtUID;
        s.blend = 0.5;
        s.cmParams = look;
        return s;
    }

    static std::vector<glm::vec4> Desktop(const ColorPipelineStateObject& s, const std::vector<glm::vec4>& px, int w,
                                          int h) {
        auto out = applyColorPipeline(SharedContext(), *desktopCache, s, Upload(SharedContext(), px, w, h));
        // ASSERT macros work only in functions returning void, so a failed pipeline is recorded
        // here and answered with an empty vector.
        EXPECT_TRUE(out);
        return out ? Download(*out) : std::vector<glm::vec4>{};
    }

    // The vector keeps one row order whatever bottomUp says, as setPixel takes picture
    // coordinates. An integer format rounds the values on the way in.
    static World Frame(const std::vector<glm::vec4>& px, int w, int h, std::uint32_t format, bool bottomUp) {
        World world = World::Make(w, h, format, bottomUp);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The cast comes before the product so that the index is computed in size_t. With
                // w = 4, pixel (1, 2) is element 9.
                const glm::vec4& p = px[static_cast<std::size_t>(y) * w + x];
                world.setPixel(x, y, {p.r, p.g, p.b, p.a});
            }
        }
        return world;
    }

    static std::vector<glm::vec4> Pixels(const World& world) {
        std::vector<glm::vec4> px;
        for (int y = 0; y < world.def.height; ++y) {
            for (int x = 0; x < world.def.width; ++x) {
                const auto p = world.pixel(x, y);
                px.emplace_back(p[0], p[1], p[2], p[3]);
            }
        }
        return px;
    }

    // These are static because googletest builds a new fixture object for each test, while folder,
    // cache and plug-in serve the whole suite.
    static inline LookFolder* folder = nullptr;
    static inline LUTCache* desktopCache = nullptr;
    static inline Plugin* plugin = nullptr;
    // The member is built with the fixture object, which happens after SetUpTestSuite, so plugin
    // is already set when it is dereferenced.
    Host host{*plugin};
};

}  // namespace vxai::effecthost::testing
