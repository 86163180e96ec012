// The effect against the desktop's colour pipeline: a shot's grade, input and
// output profiles and show look, handed to the effect as the parameters the
// desktop's FCPXML writer fills, render as applyColorPipeline grades them
// over the same look documents.

#include "MetalDeviceCache.h"
#include "VexmereAiFxPlugPlugIn.h"

#include "Core/ColorPipeline.h"
#include "FxPlugHost.h"
#include "DesktopParityFolder.h"
#include "Util/Filesystem.h"
#include "VXEngine/VXFileDirectory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxai::fxplug {
namespace {

using namespace vxai::testing;
using fxplughost::FxPlugHost;
using namespace vxai::vxengine;

// Each document has its own UID, differing from the rest only in the last digit, so a UID put in
// the wrong text parameter names a different stage's document. kLookUID is the show look itself
// and goes in ahead of the four look stage tables in ShowLookParams.
constexpr char kIdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0101";
constexpr char kOdtUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0102";
constexpr char kNegUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0103";
constexpr char kContrastUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0104";
constexpr char kPrintUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0105";
constexpr char kPostUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0106";
constexpr char kLookUID[] = "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0107";

// A desktop-written look: every stage on but its own global mix, mixes below 1.
CMParams ShowLookParams() { return EveryStageShowLook({kLookUID, kNegUID, kContrastUID, kPrintUID, kPostUID}); }

// Sets a value on each part of the pipeline that SetParameters hands over: gamut limit, shot CDL,
// both profiles, show look and a partial blend. Most channels differ from their neighbours, so
// swapped components or a wrong parameter ID move the result. EachStageAloneRendersAsTheDesktop
// borrows single parts of this state, so changing a number here changes those cases too.
ColorPipelineStateObject DesktopState() {
    ColorPipelineStateObject s;
    s.gamutLimit = GamutLimitValue({0.7f, 0.8f, 0.9f, 0.0f}, true);
    CDLValue cdl;
    cdl.temperature = -250;
    cdl.saturation = 1.15;
    cdl.contrast = 1.1;
    cdl.pivot = 0.45;
    cdl.plValue.luma = 0.02;
    cdl.plValue.rgb = glm::vec3(0.01f, -0.02f, 0.015f);
    cdl.plValue.cmy = glm::vec3(0.005f, 0.0f, -0.01f);
    s.cdl = cdl;
    s.idtUID = kIdtUID;
    s.odtUID = kOdtUID;
    s.blend = 0.6;
    s.cmParams = ShowLookParams();
    return s;
}

// The parameters of the state as the desktop's FCPXML writer fills them.
void SetParameters(FxPlugHost& host, const ColorPipelineStateObject& s) {
    // A state without a CDL still writes each grade parameter, using the values of a default
    // CDLValue. The effect has no "absent" grade; it only sees numbers, so these defaults must
    // render like the desktop's missing CDL.
    const CDLValue c = s.cdl.value_or(CDLValue{});
    const CMParams& cm = s.cmParams;
    const bool gamut = s.gamutLimit && s.gamutLimit->enabled;
    // A limit that is missing or disabled is sent as 1.0 in all three amounts, because no separate
    // enable parameter is written. With DesktopState the three values are 0.7, 0.8 and 0.9.
    host.setValue(2, gamut ? s.gamutLimit->amounts.x : 1.0);
    host.setValue(3, gamut ? s.gamutLimit->amounts.y : 1.0);
    host.setValue(4, gamut ? s.gamutLimit->amounts.z : 1.0);
    // Lift, gamma and gain go over as display RGB, not as the stored wheel values. Each takes
    // three consecutive IDs in red, green, blue order: lift 5 to 7, gamma 8 to 10, gain 11 to 13.
    // Blue lift is therefore 5 + 2 = 7.
    const glm::vec3 lift = c.liftValue.displayRGB(), gamma = c.gammaValue.displayRGB(), gain = c.gainValue.displayRGB();
    for (int i = 0; i < 3; ++i) {
        host.setValue(5 + i, lift[i]);
        host.setValue(8 + i, gamma[i]);
        host.setValue(11 + i, gain[i]);
    }
    host.setValue(14, c.saturation);
    host.setValue(15, c.contrast);
    host.setValue(16, c.pivot);
    host.setValue(17, c.temperature);
    // The printer light IDs are not contiguous by type: rgb fills 18 to 20, the single luma value
    // sits at 21, and cmy fills 22 to 24. That is why luma is written separately after the loop.
    for (int i = 0; i < 3; ++i) {
        host.setValue(18 + i, c.plValue.rgb[i]);
        host.setValue(22 + i, c.plValue.cmy[i]);
    }
    host.setValue(21, c.plValue.luma);
    // The look's own grade travels differently from the shot's. It is baked from the look
    // parameters and reduced to slope, offset, power and one saturation, so the effect receives
    // finished SOP numbers for the look but raw controls for the shot.
    const SOPValueStruct look = SOPValue::fromCDLValue(bakeCDL(cm)).toSOPValueStruct();
    for (int i = 0; i < 3; ++i) {
        host.setValue(25 + i, look.slope[i]);
        host.setValue(28 + i, look.offset[i]);
        host.setValue(31 + i, look.power[i]);
    }
    host.setValue(34, look.saturation);
    // From here to 56, amounts are written whether or not their flag is set. Switching a stage off
    // therefore rests on the flag alone, and the effect must ignore the amount that comes with a
    // false flag.
    host.setValue(35, cm.preProcessFlag);
    host.setValue(36, cm.preProcessMix);
    host.setValue(37, cm.tempFlag);
    host.setValue(38, cm.temp);
    host.setValue(39, cm.subtractiveFlag);
    host.setValue(40, cm.subtractiveC);
    host.setValue(41, cm.subtractiveM);
    host.setValue(42, cm.subtractiveY);
    host.setValue(43, cm.pushPullFlag);
    host.setValue(44, cm.pushPull);
    host.setValue(45, cm.satFlag);
    host.setValue(46, cm.sat);
    host.setValue(47, cm.negativeFlag);
    host.setValue(48, cm.negativeGamutMix);
    host.setValue(49, cm.crunchFlag);
    host.setValue(50, cm.crunchAmount);
    host.setValue(51, cm.printContrastFlag);
    host.setValue(52, cm.printContrastMix);
    host.setValue(53, cm.printGamutFlag);
    host.setValue(54, cm.printGamutMix);
    host.setValue(55, cm.postProcessFlag);
    host.setValue(56, cm.postProcessMix);
    // The shot's blend, separate from the look stages' own mixes above. ID 57 is not written here,
    // so it keeps what the host holds once the effect has added its parameters.
    host.setValue(58, s.blend);
    // The UIDs do not follow the order of the flags above: print contrast comes first, then
    // pre-process, print gamut, negative, post-process, and last the two profiles. An unset UID is
    // sent as empty text, which overwrites the parameter instead of leaving an earlier value.
    host.setText(59, cm.printContrastUID.value_or(""));
    host.setText(60, cm.preProcessUID.value_or(""));
    host.setText(61, cm.printGamutUID.value_or(""));
    host.setText(62, cm.negativeGamutUID.value_or(""));
    host.setText(63, cm.postProcessUID.value_or(""));
    host.setText(64, s.idtUID.value_or(""));
    host.setText(65, s.odtUID.value_or(""));
}

// Look documents and the desktop's cache are built once and shared by the tests below, which only
// render from them. The documents must be in the shared folder before the first effect instance
// exists, since the plug-in context is loaded once and later instances reuse it.
class FxPlugDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new LookFolder();
        // The stage tables are also returned in memory, because the show look document below is
        // built from the pre and post tables among them.
        const ParityTables t =
            WriteParityStages(*folder, {kIdtUID, kOdtUID, kNegUID, kContrastUID, kPrintUID, kPostUID});
        // A look-builder show look: the pre-process stage takes its
        // pre-process table, not its LUT.
        X01Doc look = MakeLUTDoc(kLookUID, "Show look", &t.post, &t.pre);
        // The document carries the same parameters that DesktopState passes, so both sides
        // describe one look. It has to be written to the folder before it is moved into the
        // desktop cache, as the move leaves nothing to write.
        look.lookParams = ShowLookParams();
        folder->write(VXResourceCMShowLooks, look);
        // release() hands ownership to the raw static pointer; TearDownTestSuite deletes it.
        desktopCache = folder->open(SharedContext()).release();
        desktopCache->addUnsavedShowLookDoc(std::move(look));  // the desktop keeps show looks apart
        // The effect reads every document below the shared folder; the
        // built-in library after the test's own (the first of a UID stays).
        fs::copy(folder->base(), vxai_app_shared_path() / "looks", fs::copy_options::recursive);
        fs::copy(VXAI_BUILD_LOOKS, vxai_app_shared_path() / "zz-builtins", fs::copy_options::recursive);
    }
    static void TearDownTestSuite() {
        // The cache was opened from the folder, so it is destroyed first.
        delete desktopCache;
        delete folder;
    }

    static inline LookFolder* folder = nullptr;
    static inline LUTCache* desktopCache = nullptr;
};

// Packs the pixels as four floats each, 16 bytes, with no row padding, so px must hold exactly w *
// h entries: the copy is sized by px, the buffer by w and h. The tile carries the first cached
// device's registry ID, because the render looks up its device by that ID.
FxImageTile Tile(const std::vector<glm::vec4>& px, std::uint32_t w, std::uint32_t h) {
    auto s = std::make_shared<FxPixelSurface>();
    s->width = w;
    s->height = h;
    s->bytesPerRow = static_cast<std::size_t>(w) * 16;
    s->pixels = std::shared_ptr<std::byte[]>(new std::byte[s->bytesPerRow * h]());
    std::memcpy(s->pixels.get(), px.data(), px.size() * 16);
    return {{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)},
            MetalDeviceCache::deviceCache().firstDevice()->registryID(), s};
}

// Copies the surface as one block, which works only for unpadded rows as Tile makes them.
std::vector<glm::vec4> PixelsOf(const FxImageTile& t) {
    std::vector<glm::vec4> px(static_cast<std::size_t>(t.ioSurface->width) * t.ioSurface->height);
    std::memcpy(px.data(), t.ioSurface->pixels.get(), px.size() * 16);
    return px;
}

// Runs the host's sequence for one frame: add parameters, fill them, read the plug-in state,
// render. Each call has a fresh host and effect, so no value leaks from one case to the next. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
// failure the pixels are still returned for comparison.
std::vector<glm::vec4> Render(const ColorPipelineStateObject& state, const std::vector<glm::vec4>& px, int w, int h) {
    FxPlugHost host;
    VexmereAiFxPlugPlugIn effect(&host);
    EXPECT_TRUE(effect.addParameters(nullptr));
    SetParameters(host, state);
    std::vector<std::byte> pluginState;
    EXPECT_TRUE(effect.pluginState(&pluginState, {}, 0, nullptr));
    const FxImageTile source = Tile(px, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    FxImageTile destination = Tile(std::vector<glm::vec4>(px.size()), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    EXPECT_TRUE(effect.renderDestinationImage(destination, {source}, &pluginState, {}, nullptr));
    return PixelsOf(destination);
}

TEST_F(FxPlugDesktop, EachStageAloneRendersAsTheDesktop) {
    const int w = 31, h = 17;
    const auto px = RandomPixels(w, h, 12, -0.3f, 1.4f);
    const auto all = DesktopState();
    const CMParams look = ShowLookParams();
    struct Case {
        const char* name;
        // The lambdas hold all and look by reference, so both must outlive the table.
        std::function<void(ColorPipelineStateObject&)> set;
    };
    // Each entry starts from a default state and turns on one stage, so a failure names the stage
    // that differs. Flagged stages need the flag as well as the amount or UID. The blend case also
    // switches saturation on, since a blend of 0.6 shows nothing unless there is a graded result
    // to mix.
    const Case cases[] = {
        {"nothing", [](auto&) {}},
        {"gamut", [&](auto& s) { s.gamutLimit = all.gamutLimit; }},
        {"idt", [&](auto& s) { s.idtUID = all.idtUID; }},
        {"odt", [&](auto& s) { s.odtUID = all.odtUID; }},
        {"sop", [&](auto& s) { s.cdl = all.cdl; }},
        {"pre", [&](auto& s) { s.cmParams.preProcessFlag = true; s.cmParams.preProcessUID = look.preProcessUID; s.cmParams.preProcessMix = look.preProcessMix; }},
        {"crunch", [&](auto& s) { s.cmParams.crunchFlag = true; s.cmParams.crunchAmount = look.crunchAmount; }},
        {"look sop", [&](auto& s) { s.cmParams.cdl = look.cdl; }},
        {"temp", [&](auto& s) { s.cmParams.tempFlag = true; s.cmParams.temp = look.temp; }},
        {"pushpull", [&](auto& s) { s.cmParams.pushPullFlag = true; s.cmParams.pushPull = look.pushPull; }},
        {"sub", [&](auto& s) { s.cmParams.subtractiveFlag = true; s.cmParams.subtractiveC = look.subtractiveC; s.cmParams.subtractiveM = look.subtractiveM; s.cmParams.subtractiveY = look.subtractiveY; }},
        {"sat", [&](auto& s) { s.cmParams.satFlag = true; s.cmParams.sat = look.sat; }},
        {"neg", [&](auto& s) { s.cmParams.negativeFlag = true; s.cmParams.negativeGamutUID = look.negativeGamutUID; s.cmParams.negativeGamutMix = look.negativeGamutMix; }},
        {"contrast", [&](auto& s) { s.cmParams.printContrastFlag = true; s.cmParams.printContrastUID = look.printContrastUID; s.cmParams.printContrastMix = look.printContrastMix; }},
        {"print", [&](auto& s) { s.cmParams.printGamutFlag = true; s.cmParams.printGamutUID = look.printGamutUID; s.cmParams.printGamutMix = look.printGamutMix; }},
        {"post", [&](auto& s) { s.cmParams.postProcessFlag = true; s.cmParams.postProcessUID = look.postProcessUID; s.cmParams.postProcessMix = look.postProcessMix; }},
        {"blend", [&](auto& s) { s.cmParams.satFlag = true; s.cmParams.sat = look.sat; s.blend = 0.6; }},
    };
    for (const Case& c : cases) {
        // A new state per case keeps stages from piling up over the loop.
        ColorPipelineStateObject s;
        c.set(s);
        auto expected = applyColorPipeline(SharedContext(), *desktopCache, s, Upload(SharedContext(), px, w, h));
        ASSERT_TRUE(expected) << c.name;
        EXPECT_LE(MaxDifference(Render(s, px, w, h), Download(*expected), true), 1e-5f) << c.name;
    }
}

// Checks all stages together, which also covers their order and the blend over the whole chain. A
// width of 97 is no multiple of 32, so the last thread group reaches past the right edge.
TEST_F(FxPlugDesktop, RendersAsTheDesktop) {
    const int w = 97, h = 41;
    const auto px = RandomPixels(w, h, 21, -0.3f, 1.4f);
    const ColorPipelineStateObject state = DesktopState();
    auto expectedTexture = applyColorPipeline(SharedContext(), *desktopCache, state, Upload(SharedContext(), px, w, h));
    ASSERT_TRUE(expectedTexture);
    const auto expected = Download(*expectedTexture);

    FxPlugHost host;
    VexmereAiFxPlugPlugIn effect(&host);
    ASSERT_TRUE(effect.addParameters(nullptr));
    SetParameters(host, state);
    std::vector<std::byte> pluginState;
    ASSERT_TRUE(effect.pluginState(&pluginState, {}, 0, nullptr));
    const FxImageTile source = Tile(px, w, h);
    FxImageTile destination = Tile(std::vector<glm::vec4>(px.size()), w, h);
    ASSERT_TRUE(effect.renderDestinationImage(destination, {source}, &pluginState, {}, nullptr));
    EXPECT_LE(MaxDifference(PixelsOf(destination), expected, true), 1e-5f);
    EXPECT_GT(MaxDifference(PixelsOf(destination), px), 0.05f);  // the grade did something
}

// The built-in library's shaped Rec.709 transforms with a shot grade: the
// desktop's render of the same frame and CDL.
TEST_F(FxPlugDesktop, GradesWithTheBuiltInTransformsAsTheDesktop) {
    // The desktop side reads the built-in folder directly, while the effect finds the same
    // documents in the copy made by SetUpTestSuite.
    auto cache = LUTCache::CreateForLookFolder(SharedContext(), VXAI_BUILD_LOOKS);
    const int w = 64, h = 48;
    auto [s, px] = BuiltInRec709Road(w, h, 22);
    // The ungraded pass must come first: the CDL is set on s itself and stays there for the next
    // round.
    for (bool graded : {false, true}) {
        if (graded) s.cdl = DesktopState().cdl;
        auto expected = applyColorPipeline(SharedContext(), *cache, s, Upload(SharedContext(), px, w, h));
        ASSERT_TRUE(expected);
        EXPECT_LE(MaxDifference(Render(s, px, w, h), Download(*expected), true), 1e-4f) << "graded " << graded;
    }
}

}  // namespace
}  // namespace vxai::fxplug
