// "VX Engine" driven through its C entry as a host drives it: the declared
// parameters, the look menus, renders against the desktop's colour pipeline,
// the failure messages, user changes and the arbitrary-data callbacks.

#include "EffectFixture.h"

#include "Util/UUID.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <thread>
#include <functional>
#include <glm/common.hpp>
#include <sys/stat.h>

namespace vxai::effecthost::testing {
namespace {

// ---- Parameters ------------------------------------------------------------------------

struct Row {
    // The position in the host's parameter list, which must equal the declared uu_id as well.
    // Inserting a parameter therefore shifts every later row and the expected ids with it.
    int index;
    int type;
    const char* name;
    int uiFlags;
    int flags;
    // Compared for float sliders only. The zeros in the other rows are fillers, and the integer
    // slider has its range checked by literals in the test.
    double lo, hi, dflt;
};

constexpr int INV = PF_PUI_INVISIBLE, NOECW = PF_PUI_NO_ECW_UI, CTV = PF_ParamFlag_CANNOT_TIME_VARY,
              SUP = PF_ParamFlag_SUPERVISE;
constexpr int CB = PF_Param_CHECKBOX, GS = PF_Param_GROUP_START, GE = PF_Param_GROUP_END, PU = PF_Param_POPUP,
              FS = PF_Param_FLOAT_SLIDER, SL = PF_Param_SLIDER, BT = PF_Param_BUTTON, AR = PF_Param_ARBITRARY_DATA;

// The effect's parameter table.
const Row kRows[] = {
    {1, CB, "Use Smart Match", INV, CTV, 0, 0, 0},
    {2, GS, "Profiles", INV, CTV, 0, 0, 0},
    {3, PU, "Input Profile", NOECW, SUP | CTV, 0, 0, 0},
    {4, PU, "Output Profile", NOECW, SUP | CTV, 0, 0, 0},
    {5, GE, "", INV, CTV, 0, 0, 0},
    {6, GS, "Gamut Limit", INV, CTV, 0, 0, 0},
    {7, CB, "Gamut Limit", INV, CTV, 0, 0, 0},
    {8, FS, "Gamut Limit Red", 0, 0, 0, 1, 1},
    {9, FS, "Gamut Limit Green", 0, 0, 0, 1, 1},
    {10, FS, "Gamut Limit Blue", 0, 0, 0, 1, 1},
    {11, GE, "", 0, 0, 0, 0, 0},
    {12, GS, "Printer Lights", INV, 0, 0, 0, 0},
    {13, FS, "Luma", 0, 0, -150, 150, 0},
    {14, FS, "Red", 0, 0, -150, 150, 0},
    {15, FS, "Green", 0, 0, -150, 150, 0},
    {16, FS, "Blue", 0, 0, -150, 150, 0},
    {17, FS, "Cyan", 0, 0, -150, 150, 0},
    {18, FS, "Magenta", 0, 0, -150, 150, 0},
    {19, FS, "Yellow", 0, 0, -150, 150, 0},
    {20, GE, "", 0, 0, 0, 0, 0},
    {21, GS, "Lift", INV, 0, 0, 0, 0},
    {22, FS, "Lift", 0, 0, -1, 1, 0},
    {23, FS, "Lift Red", 0, 0, -1.5, 1.5, 0},
    {24, FS, "Lift Green", 0, 0, -1.5, 1.5, 0},
    {25, FS, "Lift Blue", 0, 0, -1.5, 1.5, 0},
    {26, GE, "", 0, 0, 0, 0, 0},
    {27, GS, "Gamma", INV, 0, 0, 0, 0},
    {28, FS, "Gamma", 0, 0, 0.01, 5, 1},
    {29, FS, "Gamma Red", 0, 0, 0.01, 5, 1},
    {30, FS, "Gamma Green", 0, 0, 0.01, 5, 1},
    {31, FS, "Gamma Blue", 0, 0, 0.01, 5, 1},
    {32, GE, "", 0, 0, 0, 0, 0},
    {33, GS, "Gain", INV, 0, 0, 0, 0},
    {34, FS, "Gain", 0, 0, 0.01, 5, 1},
    {35, FS, "Gain Red", 0, 0, 0.01, 5, 1},
    {36, FS, "Gain Green", 0, 0, 0.01, 5, 1},
    {37, FS, "Gain Blue", 0, 0, 0.01, 5, 1},
    {38, GE, "", 0, 0, 0, 0, 0},
    {39, GS, "Primary Adjustment", INV, 0, 0, 0, 0},
    {40, FS, "Saturation", 0, 0, 0, 2, 1},
    {41, FS, "Contrast", 0, 0, 0, 2, 1},
    {42, FS, "Pivot", 0, 0, 0, 1, 0.4},
    {43, SL, "Temperature", 0, 0, -4500, 4500, 0},
    {44, GE, "", 0, 0, 0, 0, 0},
    {45, PU, "Show Look", NOECW, SUP | CTV, 0, 0, 0},
    {46, FS, "Show Look Blend", 0, 0, 0, 1, 1},
    {47, BT, "Show Help", 0, 0, 0, 0, 0},
    {48, CB, "IGNORE", INV, CTV, 0, 0, 0},
    {49, AR, "IDT UUID", NOECW, CTV, 0, 0, 0},
    {50, AR, "Show Look UUID", NOECW, CTV, 0, 0, 0},
    {51, AR, "ODT UUID", NOECW, CTV, 0, 0, 0},
    {52, AR, "Shot UUID", NOECW, CTV, 0, 0, 0},
    {53, AR, "Alternative Parameters", NOECW, CTV, 0, 0, 0},
    {54, AR, "Directory", NOECW, CTV, 0, 0, 0},
};

TEST_F(EffectTest, DeclaresTheParameterTable) {
    EXPECT_EQ(host.outData().num_params, 55);
    // The loop below visits only the rows that exist here, so a row dropped from the table would
    // pass unnoticed without this count.
    ASSERT_EQ(std::size(kRows), 54u);
    for (const Row& r : kRows) {
        const PF_ParamDef& d = host.param(r.index).def;
        // Adds the parameter index to each failure message, since the checks below read the same
        // for all rows.
        SCOPED_TRACE(r.index);
        EXPECT_EQ(d.uu_id, r.index);
        EXPECT_EQ(d.param_type, r.type);
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.ui_flags, r.uiFlags);
        EXPECT_EQ(d.flags, r.flags);
        if (r.type == FS) {
            // The SDK stores these limits as floats, so the expected 0.01 is narrowed in the same
            // way before it is compared.
            EXPECT_FLOAT_EQ(d.u.fs_d.valid_min, static_cast<float>(r.lo));
            EXPECT_FLOAT_EQ(d.u.fs_d.valid_max, static_cast<float>(r.hi));
            EXPECT_FLOAT_EQ(d.u.fs_d.slider_min, static_cast<float>(r.lo));
            EXPECT_FLOAT_EQ(d.u.fs_d.slider_max, static_cast<float>(r.hi));
            // Default and value are doubles in the SDK. The pivot's 0.4 must not pass through a
            // float on its way, as it would arrive as 0.4000000059604645 and fail here.
            EXPECT_DOUBLE_EQ(d.u.fs_d.dephault, r.dflt);
            EXPECT_DOUBLE_EQ(d.u.fs_d.value, r.dflt);
            EXPECT_EQ(d.u.fs_d.precision, 3);
            EXPECT_EQ(d.u.fs_d.display_flags, 0);
            EXPECT_FLOAT_EQ(d.u.fs_d.curve_tolerance, 0.05f);
        } else if (r.type == SL) {
            // Temperature is the one row of this type, so its limits can stand here as literals.
            EXPECT_EQ(d.u.sd.valid_min, -4500);
            EXPECT_EQ(d.u.sd.valid_max, 4500);
            EXPECT_EQ(d.u.sd.dephault, 0);
        } else if (r.type == CB || r.type == BT) {
            // Checkboxes and buttons carry a second text beside the parameter name, and the table
            // expects both to be the same.
            EXPECT_EQ(host.param(r.index).label, r.name);
        }
    }
    // Defaults of the arbitrary parameters.
    EXPECT_EQ(host.text(kParamIDTUUID), kVXUUID709IDT);
    EXPECT_EQ(host.text(kParamShowLookUUID), kNilUUIDText);
    EXPECT_EQ(host.text(kParamODTUUID), kVXUUID709ODT);
    EXPECT_EQ(host.text(kParamShotUUID), kNilUUIDText);
    // 220 bytes is the size of the whole VXx::Parameters record, which the arbitrary-data tests
    // copy byte for byte.
    EXPECT_EQ(HandleBytes(host.param(kParamAlternativeParameters).def.u.arb_d.value).size(), 220u);
    EXPECT_TRUE(HandleBytes(host.param(kParamDirectory).def.u.arb_d.value).empty());
}

TEST_F(EffectTest, GlobalSetupAndAbout) {
    // The fixture has already run this command on the same host, so this also shows that a
    // repeated setup succeeds.
    EXPECT_EQ(host.globalSetup(), PF_Err_NONE);
    EXPECT_EQ(host.outData().my_version, 0x121600u);
    EXPECT_EQ(host.outData().out_flags, 0x6000040u);
    EXPECT_EQ(host.outData().out_flags2, 0x8001400u);
    // The pixel formats are announced to a Premiere host only, so the list stays empty on this
    // one.
    EXPECT_TRUE(host.supportedFormats.empty());
    Host premiere(*plugin, true);
    ASSERT_EQ(premiere.globalSetup(), PF_Err_NONE);
    // The order counts here as well as the contents, because the vectors are compared element by
    // element.
    EXPECT_EQ(premiere.supportedFormats, (std::vector<std::uint32_t>{PrPixelFormat_BGRA_4444_8u,
                                                                     PrPixelFormat_BGRA_4444_16u,
                                                                     PrPixelFormat_BGRA_4444_32f}));
    Host noSuite(*plugin, true);
    // The suite is withheld before the setup, on a host of its own, so that the failure cannot
    // disturb the two hosts above.
    noSuite.missingSuites.insert(kPFPixelFormatSuite);
    EXPECT_EQ(noSuite.globalSetup(), A_Err_MISSING_SUITE);
    EXPECT_EQ(noSuite.message(), "Not able to acquire AEFX Suite.");
    EXPECT_TRUE(noSuite.messageShown());
    ASSERT_EQ(host.about(), PF_Err_NONE);
    // rfind with position 0 tests for a prefix: it returns 0 only if the message starts with this
    // text. Anything after the date is left free.
    EXPECT_EQ(host.message().rfind("VX Engine - Advanced color management\r\rdesigned by VX Engine\r\rv2.4 - Apr 16 2025", 0), 0u);
}

TEST_F(EffectTest, ExportsItsEntriesAndTexts) {
    // RTLD_NOLOAD returns a handle only if the module is already in the process, so the symbols
    // looked up are those of the instance the fixture loaded. It still adds a reference, which the
    // dlclose at the end gives back.
    void* module = dlopen(VXAI_VX_ENGINE_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    for (auto [name, value] : {std::pair{"VXResourceIDT", "IDT"}, std::pair{"VXResourceCMShowLooks", "Show_Looks"},
                               std::pair{"CMPKeyGlobal", "go"}, std::pair{"VXAiFxErrorDomain", VXAiFxErrorDomain}}) {
        // Each exported symbol is itself a pointer variable. dlsym returns the address of that
        // variable, hence the extra level of indirection before the text is reached.
        auto* text = static_cast<const char* const*>(dlsym(module, name));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_STREQ(*text, value);
    }
    EXPECT_NE(dlsym(module, "PluginMain"), nullptr);
    // The C++ function behind the C entry must stay hidden from the dynamic symbol table. The
    // mangled name spells out the argument types, so a change to the signature needs a new string
    // here.
    EXPECT_EQ(dlsym(module, "_ZN4vxai8vxengine10EffectMainEiP9PF_InDataP10PF_OutDataPP11PF_ParamDefP11PF_LayerDefPv"), nullptr);
    dlclose(module);
}

TEST_F(EffectTest, ShowHelpOpensTheHelpPage) {
    // A stand-in for the desktop's opener, found first on the search path.
    const fs::path bin = MakeTempDir("opener");
    const fs::path opener = bin / "xdg-open";
    {
        std::ofstream script(opener);
        // The script writes to a temporary name and renames it when done. The loop below waits for
        // the final name, so it cannot read a half-written argument.
        script << "#!/bin/sh\nprintf '%s' \"$*\" > \"$(dirname \"$0\")/opened.tmp\"\n"
               << "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    // The old search path stays behind the new directory because the script itself needs dirname
    // and mv.
    ScopedEnv path("PATH", bin.string() + ":" + std::getenv("PATH"));
    ASSERT_EQ(host.userChanged(kParamShowHelp), PF_Err_NONE);
    // The opener is a process of its own and may finish after the call has returned, so its file
    // is polled for up to 600 x 100 ms, one minute. If it never appears, the argument stays empty
    // and the comparison below fails.
    for (int i = 0; i < 600 && !fs::exists(bin / "opened"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream opened(bin / "opened");
    std::string argument;
    std::getline(opened, argument);
    EXPECT_EQ(argument, kEffectHelpAddress);
}

// ---- Menus ----------------------------------------------------------------------------------

TEST_F(EffectTest, MenusListTheLookFolder) {
    // "(-" is a separator and takes a number like any entry: 1 is the title, 2 a separator, 3 "A",
    // 4 "B", 5 a separator and 6 "Custom". "Upper" is absent because its file ends in ".X01".
    EXPECT_EQ(host.param(kParamInputProfile).choices, "Input Profile|(-|A|B|(-|Custom");
    EXPECT_EQ(host.param(kParamInputProfile).def.u.pd.num_choices, 6);
    EXPECT_EQ(host.param(kParamOutputProfile).choices, "Output Profile|(-|ODT|(-|Custom");
    // A name holding the separator character shifts nothing.
    EXPECT_EQ(host.param(kParamShowLook).choices, "Show Look|(-|None|(-|Show look|x/y|(-|Custom");
    // The bar inside "x|y" would have split that entry in two and made nine. Shown as "x/y" it
    // stays one, so "Custom" keeps number 8.
    EXPECT_EQ(host.param(kParamShowLook).def.u.pd.num_choices, 8);
    // An empty name still needs a visible entry, and a name starting with "(-" would turn into a
    // separator, so a space is put between the two characters.
    EXPECT_EQ(MenuChoiceName(""), "Untitled");
    EXPECT_EQ(MenuChoiceName("(-dash"), "( -dash");
}

// Popup values count from 1 and include titles and separators, so the value has to be mapped back
// to a document. Each entry that names no document must write the nil UUID.
TEST_F(EffectTest, ChoosingAMenuEntryWritesItsUUID) {
    struct Case {
        int param, value;
        std::string text;
    };
    const Case cases[] = {
        {kParamInputProfile, 4, "5B7E0C1A-0D6A-4F0B-9C11-2E4D6A8B0008"},  // "B", upper case
        {kParamInputProfile, 3, kIdtUID},
        {kParamInputProfile, 1, kNilUUIDText},  // the name
        {kParamInputProfile, 2, kNilUUIDText},  // a separator
        {kParamInputProfile, 6, kNilUUIDText},  // "Custom"
        {kParamShowLook, 6, kPipeLookUID},      // behind "x|y"'s neighbour
        {kParamShowLook, 5, kLookUID},
        {kParamShowLook, 3, kNilUUIDText},  // "None"
    };
    for (const Case& c : cases) {
        const int uuidParam = c.param == kParamShowLook ? kParamShowLookUUID : kParamIDTUUID;
        // A foreign text is put in first, so that a write shows even where the result equals that
        // of the case before, as with the three nil cases in a row.
        host.setText(uuidParam, "11111111-2222-4333-8444-555555555555");
        host.setValue(c.param, c.value);
        ASSERT_EQ(host.userChanged(c.param), PF_Err_NONE);
        EXPECT_EQ(host.text(uuidParam), c.text) << c.param << " " << c.value;
        EXPECT_TRUE(host.param(uuidParam).changed);
        // The same choice again changes nothing.
        ASSERT_EQ(host.userChanged(c.param), PF_Err_NONE);
        // The UUID text already matches on the second call, so the parameter must not be marked as
        // changed again.
        EXPECT_FALSE(host.param(uuidParam).changed) << c.param << " " << c.value;
    }
}

// Takes a second host through setup, menu changes and a render, then compares the number of live
// handles with the number before it existed.
TEST_F(EffectTest, HandlesAreNotLeaked) {
    const std::size_t before = LiveHandleCount();
    {
        Host other(*plugin);
        Declare(other);
        // Each step replaces the UUID handle with a different text: "A", "B", nil and "A" again.
        // Ending on 3 matters, since the render below needs an input profile that the folder
        // holds.
        for (int value : {3, 4, 6, 3}) {
            other.setValue(kParamInputProfile, value);
            ASSERT_EQ(other.userChanged(kParamInputProfile), PF_Err_NONE);
        }
        World in = World::Make(4, 4, PF_PixelFormat_ARGB128, false), out = World::Make(4, 4, PF_PixelFormat_ARGB128, false);
        other.setText(kParamODTUUID, kOdtUID);
        ASSERT_EQ(other.render(in, out), PF_Err_NONE) << other.message();
    }
    // The count is taken outside the block, once the other host has been destroyed together with
    // the parameters it held.
    EXPECT_EQ(LiveHandleCount(), before);
}

TEST_F(EffectTest, ALongerOldTextLeavesNoTail) {
    host.setText(kParamIDTUUID, std::string(kIdtUID) + "-and-an-old-tail");
    host.setValue(kParamInputProfile, 3);
    ASSERT_EQ(host.userChanged(kParamInputProfile), PF_Err_NONE);
    EXPECT_EQ(host.text(kParamIDTUUID), kIdtUID);
    // 36 characters at two bytes each, without a terminator. The old text had 52 characters or 104
    // bytes, so the handle must have shrunk to fit the new one.
    EXPECT_EQ(HandleBytes(host.param(kParamIDTUUID).def.u.arb_d.value).size(), 72u);
}

// ---- Wheels ---------------------------------------------------------------------------------

TEST_F(EffectTest, WheelMasterAndChannelsStayConsistent) {
    // Values a float holds exactly: the sliders are doubles, the wheel floats.
    host.setValue(kParamLiftGreen, 0.125);
    // The channels 0, 0.125 and 0 have their midpoint at 0.0625. Raising the master to 0.25 moves
    // each by 0.1875, which gives red and blue 0.1875 and green 0.3125.
    host.setValue(kParamLift, 0.25);
    ASSERT_EQ(host.userChanged(kParamLift), PF_Err_NONE);
    // The expected channels come from the wheel type itself, so this part checks agreement with
    // it, while the exact doubles are checked in the next test.
    ColorWheelValue expected({0.0f, 0.125f, 0.0f}, ColorWheelValue::Lift);
    expected.setPreferredMaster(0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(host.param(kParamLiftRed).def.u.fs_d.value), expected.red());
    EXPECT_FLOAT_EQ(static_cast<float>(host.param(kParamLiftGreen).def.u.fs_d.value), expected.green());
    EXPECT_FLOAT_EQ(static_cast<float>(host.param(kParamLiftBlue).def.u.fs_d.value), expected.blue());
    for (int i : {kParamLiftRed, kParamLiftGreen, kParamLiftBlue}) {
        EXPECT_TRUE(host.param(i).changed) << i;
        // Each rewritten slider must also be redrawn, and once is enough.
        EXPECT_EQ(host.param(i).uiUpdates, 1) << i;
    }
    EXPECT_FALSE(host.param(kParamLift).changed);  // the master the user set stays
    EXPECT_FALSE(host.param(kParamGammaRed).changed);

    // A channel moves the master; NaN counts as a change.
    host.setValue(kParamGainRed, 1.375);
    host.setValue(kParamGain, std::nan(""));
    ASSERT_EQ(host.userChanged(kParamGainRed), PF_Err_NONE);
    // The midpoint of 1.375 and 1 puts the master at 1.1875. The NaN stored in the slider must
    // give way to it, although a check such as "differs by more than a tolerance" is false for
    // NaN.
    const ColorWheelValue gain({1.375f, 1.0f, 1.0f}, ColorWheelValue::Gain);
    EXPECT_TRUE(host.param(kParamGain).changed);
    EXPECT_FLOAT_EQ(static_cast<float>(host.param(kParamGain).def.u.fs_d.value), gain.master());
    EXPECT_FALSE(host.param(kParamGainRed).changed);

    // Values a float cannot hold: the slider just set keeps its value exactly,
    // and sliders that the wheel agrees with in float are left alone.
    for (int i : {kParamGamma, kParamGammaRed, kParamGammaGreen, kParamGammaBlue}) host.setValue(i, 1.1);
    // The lift sliders are left out of step on purpose, with channels at 0.1 and master at 0.3.
    // The gamma change that follows does not concern them, and the lift change after it brings
    // them together.
    host.setValue(kParamLiftRed, 0.1);
    host.setValue(kParamLiftGreen, 0.1);
    host.setValue(kParamLiftBlue, 0.1);
    host.setValue(kParamLift, 0.3);
    ASSERT_EQ(host.userChanged(kParamGammaRed), PF_Err_NONE);
    for (int i : {kParamGamma, kParamGammaRed, kParamGammaGreen, kParamGammaBlue}) {
        // The comparison is exact. Writing the wheel's float back would turn 1.1 into
        // 1.100000023841858 and mark a slider the user never touched.
        EXPECT_EQ(host.param(i).def.u.fs_d.value, 1.1) << i;
        EXPECT_FALSE(host.param(i).changed) << i;
    }
    ASSERT_EQ(host.userChanged(kParamLift), PF_Err_NONE);
    EXPECT_EQ(host.param(kParamLift).def.u.fs_d.value, 0.3);
    EXPECT_FALSE(host.param(kParamLift).changed);
    // The master change above moved red away, so it is set to 0.1 again before red is reported as
    // the slider the user changed.
    host.setValue(kParamLiftRed, 0.1);
    ASSERT_EQ(host.userChanged(kParamLiftRed), PF_Err_NONE);
    EXPECT_EQ(host.param(kParamLiftRed).def.u.fs_d.value, 0.1);
    EXPECT_FALSE(host.param(kParamLiftRed).changed);

    host.missingSuites.insert(kPFParamUtilsSuite);
    // The gamma sliders already agree, as the earlier call showed, and yet the missing suite is an
    // error. It is needed even when there is nothing to rewrite.
    EXPECT_EQ(host.userChanged(kParamGammaRed), A_Err_MISSING_SUITE);
    EXPECT_EQ(host.message(), "Not able to acquire AEFX Suite.");
}

// The sliders hold doubles and the wheel maths runs in double: the values
// below are Python's double arithmetic of the wheel rules (master M = midpoint
// of the channels; a new master m goes to the slider domain and back first:
// lift nm = (m + 1) / 2, M' = 2 nm - 1, each channel n = v - M + 0.5, then
// n - 0.5 + M'; gain nm = ln(m + 1) / ln 4, M' = 4^nm - 1, n = v / M x 0.5,
// then n x 2 M'). The float wheel gave 0.05000000074505806 for 0.05.
TEST_F(EffectTest, WheelSlidersAreRewrittenInDouble) {
    struct Row {
        const char* name;
        // These values go straight into the sliders without a user change, so nothing is
        // recalculated until the single call below.
        std::vector<std::pair<int, double>> set;
        int changed;
        // Each slider listed here must hold the exact value and also be marked as changed.
        std::vector<std::pair<int, double>> expected;
    };
    // In the second row the midpoint M is 0.2 and the new master is 0.3. Red becomes 0.1 - 0.2 +
    // 0.5 = 0.4 and then 0.4 - 0.5 + 0.3 = 0.2. The stray last digits come from the order of these
    // steps, so regrouping the arithmetic breaks the row.
    const Row rows[] = {
        {"lift red sets the master", {{kParamLiftRed, 0.1}}, kParamLiftRed, {{kParamLift, 0.05}}},
        {"lift master moves the channels",
         {{kParamLiftRed, 0.1}, {kParamLiftGreen, 0.2}, {kParamLiftBlue, 0.3}, {kParamLift, 0.3}},
         kParamLift,
         {{kParamLiftRed, 0.20000000000000007}, {kParamLiftGreen, 0.30000000000000004},
          {kParamLiftBlue, 0.40000000000000002}}},
        {"gain master scales the channels", {{kParamGain, 1.1}}, kParamGain,
         {{kParamGainRed, 1.1}, {kParamGainGreen, 1.1}, {kParamGainBlue, 1.1}}},
    };
    for (const Row& row : rows) {
        // A new host for each row starts from the default sliders, so no row inherits values from
        // the one before.
        Host h(*plugin);
        Declare(h);
        for (const auto& [index, value] : row.set) h.setValue(index, value);
        ASSERT_EQ(h.userChanged(row.changed), PF_Err_NONE) << row.name;
        for (const auto& [index, value] : row.expected) {
            // EXPECT_EQ allows no tolerance, which is what tells double arithmetic from a detour
            // through float.
            EXPECT_EQ(h.param(index).def.u.fs_d.value, value) << row.name << ", parameter " << index;
            EXPECT_TRUE(h.param(index).changed) << row.name << ", parameter " << index;
        }
    }
}

// ---- Renders against the desktop ------------------------------------------------------------

TEST_F(EffectTest, FloatRendersGradeAsTheDesktop) {
    const int w = 1920, h = 1080;
    // The input runs from -0.3 to 1.4, so a float render that clamped to the range 0 to 1 on the
    // way would be found out.
    const auto px = RandomPixels(w, h, 11, -0.3f, 1.4f);
    const auto expected = Desktop(DesktopState(), px, w, h);
    SetShotGrade(host);
    // This host gets its rows bottom-up in ARGB and the one below top-down in BGRA. Both are held
    // against the same desktop frame, so row order and channel order are covered as well as the
    // grade.
    World in = Frame(px, w, h, PF_PixelFormat_ARGB128, true), out = World::Make(w, h, PF_PixelFormat_ARGB128, true);
    ASSERT_EQ(host.render(in, out), PF_Err_NONE) << host.message();
    EXPECT_LE(MaxDifference(Pixels(out), expected, true), 1e-5f);

    Host premiere(*plugin, true);
    Declare(premiere);
    SetShotGrade(premiere);
    World pin = Frame(px, w, h, PrPixelFormat_BGRA_4444_32f, false);
    World pout = World::Make(w, h, PrPixelFormat_BGRA_4444_32f, false);
    ASSERT_EQ(premiere.render(pin, pout), PF_Err_NONE) << premiere.message();
    EXPECT_LE(MaxDifference(Pixels(pout), expected, true), 1e-5f);
}

// Compares 8-bit output with a desktop result computed in float, so both the rounding of the input
// and the limited range of the output have to be allowed for.
TEST_F(EffectTest, EightBitRendersLieWithinOneCode) {
    const int w = 97, h = 41;
    const auto px = RandomPixels(w, h, 12, 0.0f, 1.0f);
    SetShotGrade(host);
    for (auto [format, premiere] : {std::pair{PF_PixelFormat_ARGB32, false}, std::pair{PrPixelFormat_BGRA_4444_8u, true}}) {
        World in = Frame(px, w, h, format, false);
        // The pixels are read back after they were stored in 8 bits, so the desktop grades what
        // the plug-in really sees. An input of 0.25 would be 63.75 in codes and has already moved
        // to a neighbouring whole code.
        const auto quantised = Pixels(in);
        const auto expected = Desktop(DesktopState(), quantised, w, h);
        Host h8(*plugin, premiere);
        Declare(h8);
        SetShotGrade(h8);
        World out = World::Make(w, h, format, false);
        ASSERT_EQ(h8.render(in, out), PF_Err_NONE) << h8.message();
        std::vector<glm::vec4> clamped = expected;
        // Eight bits cannot hold anything below 0 or above 1, while the desktop's float result
        // can, so it is clamped before the comparison.
        for (auto& p : clamped) p = glm::clamp(p, 0.0f, 1.0f);
        // One code is 1/255, about 0.0039. The small extra term absorbs the float error of the
        // subtraction itself.
        EXPECT_LE(MaxDifference(Pixels(out), clamped, false), 1.0f / 255.0f + 1e-6f) << format;
    }
}

TEST_F(EffectTest, TemperatureBeyondTheGradesRangeIsClamped) {
    const int w = 24, h = 12;
    const auto px = RandomPixels(w, h, 17, 0.0f, 1.0f);
    // The slider reaches 4500 either way but the grade stops at 1500. The third pair lies inside
    // the range and shows that such a value passes through unchanged.
    for (auto [slider, grade] : {std::pair{4500, 1500.0}, std::pair{-4500, -1500.0}, std::pair{1200, 1200.0}}) {
        // The shot grade writes a temperature of its own, -250, so it has to come before the
        // slider value under test.
        SetShotGrade(host);
        host.setValue(kParamTemperature, slider);
        World in = Frame(px, w, h, PF_PixelFormat_ARGB128, false), out = World::Make(w, h, PF_PixelFormat_ARGB128, false);
        ASSERT_EQ(host.render(in, out), PF_Err_NONE);
        auto state = DesktopState();
        state.cdl->temperature = grade;
        EXPECT_LE(MaxDifference(Pixels(out), Desktop(state, px, w, h), true), 1e-5f) << slider;
    }
}

TEST_F(EffectTest, SmartRenderEqualsRender) {
    const int w = 64, h = 48;
    const auto px = RandomPixels(w, h, 13, -0.2f, 1.2f);
    SetShotGrade(host);
    World in = Frame(px, w, h, PF_PixelFormat_ARGB128, false);
    World a = World::Make(w, h, PF_PixelFormat_ARGB128, false), b = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    ASSERT_EQ(host.render(in, a), PF_Err_NONE);
    ASSERT_EQ(host.smartRender(in, b), PF_Err_NONE) << host.message();
    // The raw storage is compared without tolerance, so both commands must produce the same bytes
    // and not just similar colours.
    EXPECT_EQ(a.storage, b.storage);
    EXPECT_EQ(host.checkedOutParams, 0);  // every parameter checked in again
    EXPECT_EQ(host.checkedOutLayers, 0);
    host.missingSuites.insert(kPFHandleSuite);  // fails inside the render
    EXPECT_EQ(host.smartRender(in, b), A_Err_MISSING_SUITE);
    // The assignment replaces the whole set, so the handle suite is available again and only the
    // world suite is missing.
    host.missingSuites = {kPFWorldSuite};  // fails before the parameters
    EXPECT_EQ(host.smartRender(in, b), PF_Err_BAD_CALLBACK_PARAM);
    // Checked after two failed renders that stop on different sides of the parameter checkout, so
    // the early way out and the late one both have to leave nothing checked out.
    EXPECT_EQ(host.checkedOutParams, 0);
    EXPECT_EQ(host.checkedOutLayers, 0);
}

// Renders between worlds that differ in height, row direction or row padding, and expects each
// output row to match the row with the same picture coordinate in a plain render.
TEST_F(EffectTest, WorldsOfOtherLayoutsCopyTheSharedRows) {
    const int w = 40, h = 30;
    const auto px = RandomPixels(w, h, 14, 0.0f, 1.0f);
    SetShotGrade(host);
    World in = Frame(px, w, h, PF_PixelFormat_ARGB128, false);
    World full = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    ASSERT_EQ(host.render(in, full), PF_Err_NONE);
    const auto graded = Pixels(full);
    struct Case {
        // A height of 20 cuts the 30 input rows short and one of 45 leaves 15 rows without a
        // source.
        int outHeight;
        bool inBottomUp, outBottomUp;
        std::size_t pad;
    };
    // The first five cases change one property each, and the last combines a shorter output,
    // bottom-up rows on both sides and padding.
    for (const Case& c : {Case{h, true, false, 0}, Case{h, false, true, 0}, Case{20, false, false, 0},
                          Case{45, false, false, 0}, Case{h, false, false, 32}, Case{22, true, true, 16}}) {
        World src = Frame(px, w, h, PF_PixelFormat_ARGB128, c.inBottomUp);
        World out = World::Make(w, c.outHeight, PF_PixelFormat_ARGB128, c.outBottomUp, c.pad);
        // The value lies far outside the input range of 0 to 1, so a row that was not written is
        // easy to tell from a graded one.
        const float marker = 7.0f;
        for (int y = 0; y < c.outHeight; ++y)
            for (int x = 0; x < w; ++x) out.setPixel(x, y, {marker, marker, marker, marker});
        ASSERT_EQ(host.render(src, out), PF_Err_NONE);
        for (int y = 0; y < c.outHeight; ++y) {
            // One pixel from the middle of each row is enough to show which input row landed
            // there.
            const auto p = out.pixel(w / 2, y);
            if (y < h) {
                const glm::vec4& q = graded[static_cast<std::size_t>(y) * w + w / 2];
                // The grade has to be identical whatever the layout, so the match with the
                // reference render is exact.
                EXPECT_EQ(p[0], q.r) << y << " out " << c.outHeight << " pad " << c.pad;
            } else {
                EXPECT_EQ(p[0], marker) << y;  // rows the input lacks stay
            }
        }
    }
}

// ---- Failures -----------------------------------------------------------------------------------

TEST_F(EffectTest, FailuresAnswerTheHost) {
    const int w = 16, h = 8;
    const auto px = RandomPixels(w, h, 15, 0.0f, 1.0f);
    SetShotGrade(host);
    World in = Frame(px, w, h, PF_PixelFormat_ARGB128, false);
    World out = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    // A copy of the output before any render, to show that a refused render leaves the host's
    // pixels as they were.
    const auto untouched = out.storage;

    host.setText(kParamIDTUUID, kUnknownUID);
    EXPECT_EQ(host.render(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.message(), "VX Engine could not open a required X01 file (Input Profile).");
    EXPECT_TRUE(host.messageShown());
    EXPECT_EQ(out.storage, untouched);
    // The good profile is put back so that the later steps fail, or succeed, for their own reason
    // alone.
    host.setText(kParamIDTUUID, kIdtUID);

    // An unknown show look grades with the identity look.
    host.setText(kParamShowLookUUID, kUnknownUID);
    ASSERT_EQ(host.render(in, out), PF_Err_NONE);
    // Unlike a missing input profile, a missing look is no error: the rest of the grade still
    // applies, so the desktop state differs only in having default look parameters.
    EXPECT_LE(MaxDifference(Pixels(out), Desktop(DesktopState(CMParams{}), Pixels(in), w, h), true), 1e-5f);

    World odd = World::Make(w, h, VXAI_FOURCC('y', 'u', 'v', 'a'), false);
    EXPECT_EQ(host.render(odd, odd), PF_Err_INTERNAL_STRUCT_DAMAGED);
    // A pixel format the effect does not know fails with the same code as a missing profile, but
    // silently, with no message for the user.
    EXPECT_EQ(host.message(), "");
    EXPECT_FALSE(host.messageShown());

    host.missingSuites.insert(kPFHandleSuite);
    EXPECT_EQ(host.render(in, out), A_Err_MISSING_SUITE);
    EXPECT_EQ(host.message(), "Not able to acquire AEFX Suite.");
    host.missingSuites = {kPFWorldSuite};
    // A missing world suite is reported with a different code from the handle suite above.
    EXPECT_EQ(host.render(in, out), PF_Err_BAD_CALLBACK_PARAM);
    host.missingSuites.clear();
    // The suites are all back by now, so this failure comes from the command arriving without its
    // data.
    EXPECT_EQ(host.command(PF_Cmd_SMART_RENDER, nullptr, nullptr), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.command(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);  // not handled: nothing happens
}

// ---- The look directory of the project ----------------------------------------------------------

TEST_F(EffectTest, DirectoryResolvesLooksOutsideTheSharedFolder) {
    // The plug-in keeps a look it registers until the process ends, and the
    // other tests take kUnknownUID for one it does not know: the far look has
    // a UID of this run's own, so that no test sees it, in any order.
    const std::string far = GenerateUUID();
    // The directory matches UIDs by exact case, so this copy serves as a near miss in the first
    // and the last check.
    std::string lower = far;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path outside = MakeTempDir("outside");
    const X01LUT lut = WarpLUT(17, 1);
    X01Doc doc = ShapedTransformDoc(far, "Far IDT", lut, ParityIdtShaper(), X01DocIntent::eInputTransform);
    doc.exportToFile(outside / "far.x01");
    const std::string fifo = (outside / "pipe.x01").string();
    // Opening a FIFO for reading blocks until someone writes to it. A loader that opened the path
    // before checking its type would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(outside / "folder.x01");
    // The contents are a valid look document, so only the extension can be the reason for refusing
    // it.
    fs::copy_file(outside / "far.x01", outside / "far.txt");

    const int w = 8, h = 4;
    const auto px = RandomPixels(w, h, 16, 0.0f, 1.0f);
    World in = Frame(px, w, h, PF_PixelFormat_ARGB128, false), out = World::Make(w, h, PF_PixelFormat_ARGB128, false);
    host.setText(kParamIDTUUID, far);
    host.setText(kParamODTUUID, kOdtUID);
    // In order: the right file under a UID in the wrong case, a FIFO, a directory with the right
    // extension, a good document with the wrong extension, and text that is not JSON.
    for (const std::string& refused :
         {std::string(R"([{"u":")") + lower + R"(","n":"x","p":")" + (outside / "far.x01").string() + R"("}])",
          std::string(R"([{"u":")") + far + R"(","n":"x","p":")" + fifo + R"("}])",
          std::string(R"([{"u":")") + far + R"(","n":"x","p":")" + (outside / "folder.x01").string() + R"("}])",
          std::string(R"([{"u":")") + far + R"(","n":"x","p":")" + (outside / "far.txt").string() + R"("}])",
          std::string("not json")}) {
        host.setText(kParamDirectory, refused);
        // A refused entry leaves the input profile unresolved, so the render answers just as it
        // does for an unknown UID.
        EXPECT_EQ(host.render(in, out), PF_Err_INTERNAL_STRUCT_DAMAGED) << refused;
    }
    // The resource cache takes a look document by its exact extension, so the
    // directory registers no other case of it.
    fs::copy_file(outside / "far.x01", outside / "far.X01");
    EXPECT_FALSE(plugin->loadFileFromJSON(
        far.c_str(), (std::string(R"([{"u":")") + far + R"(","n":"x","p":")" + (outside / "far.X01").string() +
                      R"("}])").c_str()));
    // A matching element with a non-text name is skipped for a later one.
    host.setText(kParamDirectory, std::string(R"([5,{"u":")") + far + R"(","n":3,"p":"/nowhere.x01"},{"u":")" +
                                      far + R"(","n":"Far","p":")" + (outside / "far.x01").string() + R"("}])");
    // This has to come after the refusals. A registered look stays known to the plug-in, so the
    // same UID would no longer fail once this render has found it.
    ASSERT_EQ(host.render(in, out), PF_Err_NONE) << host.message();
    // The sliders are still at their defaults in this test, so the desktop state needs nothing
    // beyond the two profiles.
    ColorPipelineStateObject only;
    only.idtUID = kIdtUID;  // the same LUT as the far document
    only.odtUID = kOdtUID;
    EXPECT_LE(MaxDifference(Pixels(out), Desktop(only, px, w, h), true), 1e-5f);
    // The look is registered by now under its own spelling, and asking for the lower-case UID must
    // still find no match.
    EXPECT_FALSE(plugin->loadFileFromJSON(lower.c_str(), (R"([{"u":")" + far + R"(","n":"a","p":"/x.x01"}])").c_str()));
}

// ---- Arbitrary data -------------------------------------------------------------------------------

struct Arb {
    // Held by reference, so an Arb must not outlive the host it was made for.
    Host& host;
    int id;
    // Starts from a zeroed block and lets the caller fill the one union member that belongs to the
    // chosen function. A mismatch between fn and the filled member would not be caught by the
    // compiler.
    PF_Err call(int fn, const std::function<void(PF_ArbParamsExtra&)>& fill) {
        PF_ArbParamsExtra e{};
        e.id = static_cast<int16_t>(id);
        e.which_function = fn;
        fill(e);
        return host.arbitrary(e);
    }
    // The handle still belongs to the parameter, so callers do not dispose of it, unlike the
    // handles that the new, scan and unflatten calls return.
    PF_Handle value() { return host.param(id).def.u.arb_d.value; }
};

TEST_F(EffectTest, ArbitraryCallbacks) {
    Arb record{host, kParamAlternativeParameters};
    std::uint32_t size = 0;
    ASSERT_EQ(record.call(PF_Arbitrary_PRINT_SIZE_FUNC, [&](auto& e) { e.u.print_size_func_params = {nullptr, record.value(), &size}; }), 0);
    // Two characters for "{}" and one for the terminator. A record with nothing but defaults
    // prints as an empty object.
    EXPECT_EQ(size, 3u);
    // The buffer starts full of letters, so the comparison below passes only if the terminator is
    // written too.
    char text[8] = "zzzzzzz";
    ASSERT_EQ(record.call(PF_Arbitrary_PRINT_FUNC, [&](auto& e) { e.u.print_func_params = {nullptr, 0, record.value(), size, text}; }), 0);
    EXPECT_STREQ(text, "{}");

    PF_Handle scanned = nullptr;
    const char lb[] = R"({"lb":0.5})";
    // sizeof counts the terminator, so the scanner is given 11 bytes for 10 characters.
    ASSERT_EQ(record.call(PF_Arbitrary_SCAN_FUNC, [&](auto& e) { e.u.scan_func_params = {nullptr, lb, sizeof lb, &scanned}; }), 0);
    VXx::Parameters parsed;
    ASSERT_EQ(HandleBytes(scanned).size(), 220u);
    std::memcpy(&parsed, HandleBytes(scanned).data(), 220);
    // Only the blend is named in the text. Every other field of the scanned record must equal a
    // default-constructed one.
    VXx::Parameters expected;
    expected.lookBlend = 0.5f;
    EXPECT_TRUE(parsed == expected);
    DisposeHandle(scanned);

    // One byte less than the record needs, so flattening must refuse and not cut it short.
    char small[219];
    EXPECT_EQ(record.call(PF_Arbitrary_FLATTEN_FUNC, [&](auto& e) { e.u.flatten_func_params = {nullptr, record.value(), 219, small}; }),
              PF_Err_INTERNAL_STRUCT_DAMAGED);

    // Texts: 72 bytes against 0 compare unequal; a new look UUID flattens to the nil text.
    Arb look{host, kParamShowLookUUID}, dir{host, kParamDirectory};
    int compare = -1;
    ASSERT_EQ(look.call(PF_Arbitrary_COMPARE_FUNC, [&](auto& e) { e.u.compare_func_params = {nullptr, look.value(), dir.value(), &compare}; }), 0);
    EXPECT_EQ(compare, PF_ArbCompare_NOT_EQUAL);
    ASSERT_EQ(look.call(PF_Arbitrary_COMPARE_FUNC, [&](auto& e) { e.u.compare_func_params = {nullptr, look.value(), look.value(), &compare}; }), 0);
    EXPECT_EQ(compare, PF_ArbCompare_EQUAL);
    PF_Handle fresh = nullptr;
    ASSERT_EQ(look.call(PF_Arbitrary_NEW_FUNC, [&](auto& e) { e.u.new_func_params = {nullptr, &fresh}; }), 0);
    // A new look UUID is the nil text, stored as UTF-16 like the other UUID parameters.
    EXPECT_EQ(FromUtf16LE(HandleBytes(fresh)), kNilUUIDText);
    std::vector<char> flat(72);
    ASSERT_EQ(look.call(PF_Arbitrary_FLATTEN_FUNC, [&](auto& e) { e.u.flatten_func_params = {nullptr, fresh, 72, flat.data()}; }), 0);
    EXPECT_EQ(FromUtf16LE(std::vector<std::byte>(reinterpret_cast<std::byte*>(flat.data()), reinterpret_cast<std::byte*>(flat.data()) + 72)), kNilUUIDText);
    DisposeHandle(fresh);
    ASSERT_EQ(dir.call(PF_Arbitrary_PRINT_SIZE_FUNC, [&](auto& e) { e.u.print_size_func_params = {nullptr, dir.value(), &size}; }), 0);
    // An empty text prints as its terminator alone.
    EXPECT_EQ(size, 1u);
    // Null handle pointers do nothing; other ids are not ours.
    EXPECT_EQ(look.call(PF_Arbitrary_COPY_FUNC, [&](auto& e) { e.u.copy_func_params = {nullptr, nullptr, nullptr}; }), 0);
    // Parameter 12 is a group heading and holds no arbitrary data. The call is answered without an
    // error.
    Arb other{host, 12};
    EXPECT_EQ(other.call(PF_Arbitrary_NEW_FUNC, [&](auto& e) { e.u.new_func_params = {nullptr, &fresh}; }), 0);
}

// A saved record holding an infinity or NaN (the first bytes of a fuzz
// campaign's minimised input: +inf in printer magenta at offset 32) once
// printed "pm":null, which scanned back as 0.
TEST_F(EffectTest, SavedRecordsWithNonFiniteValuesPrintAndScanBackFinite) {
    Arb record{host, kParamAlternativeParameters};
    std::vector<unsigned char> flat(220, 0);
    // memcpy places the raw bit pattern at a byte offset, which avoids both alignment trouble and
    // any conversion of the NaN.
    const auto put = [&](std::size_t offset, std::uint32_t bits) { std::memcpy(&flat[offset], &bits, 4); };
    VXx::Parameters defaults;
    // The rest of the record holds the defaults, so the four values put in below are the only ones
    // that depart from them.
    std::memcpy(flat.data(), &defaults, 220);
    put(32, 0x7F800000u);  // printer magenta +inf
    put(36, 0xFF800000u);  // printer yellow -inf
    put(104, 0x7FC00000u); // look blend NaN
    put(44, 0x3F000000u);  // lift red 0.5, a finite value beside them
    PF_Handle h = nullptr;
    ASSERT_EQ(record.call(PF_Arbitrary_UNFLATTEN_FUNC,
                          [&](auto& e) { e.u.unflatten_func_params = {nullptr, 220, flat.data(), &h}; }), 0);
    std::uint32_t size = 0;
    ASSERT_EQ(record.call(PF_Arbitrary_PRINT_SIZE_FUNC, [&](auto& e) { e.u.print_size_func_params = {nullptr, h, &size}; }), 0);
    // One byte more than the reported size, zero-filled, so the parser finds an end whatever the
    // print call writes.
    std::vector<char> text(size + 1, '\0');
    ASSERT_EQ(record.call(PF_Arbitrary_PRINT_FUNC, [&](auto& e) { e.u.print_func_params = {nullptr, 0, h, size, text.data()}; }), 0);
    const auto j = nlohmann::json::parse(text.data());
    constexpr double kLargest = 3.4028234663852886e38;  // the largest float
    ASSERT_TRUE(j["pm"].is_number() && j["py"].is_number() && j["lb"].is_number()) << text.data();
    // An infinity is drawn in to the largest finite float of the same sign, since JSON has no way
    // to write it as a number.
    EXPECT_EQ(j["pm"].get<double>(), kLargest);
    EXPECT_EQ(j["py"].get<double>(), -kLargest);
    EXPECT_EQ(j["lb"].get<double>(), 1.0);  // NaN names no value: the default
    EXPECT_EQ(j["li"]["r"].get<double>(), 0.5);
    PF_Handle scanned = nullptr;
    ASSERT_EQ(record.call(PF_Arbitrary_SCAN_FUNC,
                          [&](auto& e) { e.u.scan_func_params = {nullptr, text.data(), size + 1, &scanned}; }), 0);
    const auto bytes = HandleBytes(scanned);
    ASSERT_EQ(bytes.size(), 220u);
    float magenta = 0, yellow = 0;
    // Offsets 32 and 36 are the places that were overwritten above, now read from the record that
    // went through the text.
    std::memcpy(&magenta, bytes.data() + 32, 4);
    std::memcpy(&yellow, bytes.data() + 36, 4);
    EXPECT_EQ(double(magenta), kLargest);
    EXPECT_EQ(double(yellow), -kLargest);
    // Equal bytes mean the values were made finite when the record was unflattened, not just when
    // it was printed. Otherwise the first handle would still hold the infinities.
    EXPECT_EQ(HandleBytes(h), bytes);  // the record read from the project is the one that scans back
    DisposeHandle(scanned);
    DisposeHandle(h);
}

}  // namespace
}  // namespace vxai::effecthost::testing
