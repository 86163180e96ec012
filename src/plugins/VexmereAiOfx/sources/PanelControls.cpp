/*
 * Keeps the effect's control panel consistent with its current choices, by hiding groups, greying
 * out controls and restoring defaults. The functions keep no state of their own: each fetches
 * parameters by name from the effect it is given, so the strings here must match the names the
 * parameters were defined with. Visibility follows the mode and the negative choice, while
 * enabling follows the palette choices and test toggles. Most writes go through small helpers that
 * first compare with the present value.
 */
#include "PanelControls.h"

#include "LookMatching.h"
#include "VexmereAiFactory.h"

#include <string>

namespace VexmereBeta2 {

namespace {

// Hidden in mode 2 only.
constexpr const char* kShownButInToolsMode[] = {"vxaiGroup", "liftGroup", "gammaGroup", "gainGroup",
                                                "matchSaturationGroup", "PrinterLightGroup"};
// Hidden in mode 1 only; mode 0 therefore shows this list and the one above.
constexpr const char* kShownButInShowlookMode[] = {"showlookGroup", "CMYGroup", "PushPullLightGroup",
                                                   "temperatureGroup", "negativeGroup", "printGroup",
                                                   "postProcessGroup", "testGroup"};
constexpr const char* kAlwaysHidden[] = {"gamutGroup", "saturationGroup"};

// A null parameter is ignored, and the host is called only when the state really changes.
void Enable(OFX::Param* p, bool on) {
    if (p && p->getIsEnabled() != on) p->setEnabled(on);
}

// Skipping equal values matters because OpenFX reports a plug-in's own parameter edits back to it
// as changes. The exact comparison works for the defaults used here (0, 0.5 and 1), which floating
// point represents exactly.
void SetDouble(OFX::ImageEffect& e, const char* name, double v) {
    OFX::DoubleParam* p = e.fetchDoubleParam(name);
    if (p->getValue() != v) p->setValue(v);
}
void SetBool(OFX::ImageEffect& e, const char* name, bool v) {
    OFX::BooleanParam* p = e.fetchBooleanParam(name);
    if (p->getValue() != v) p->setValue(v);
}
void SetChoice(OFX::ImageEffect& e, const char* name, int v) {
    OFX::ChoiceParam* p = e.fetchChoiceParam(name);
    if (p->getValue() != v) p->setValue(v);
}

}  // namespace

void SetPluginMode(OFX::ImageEffect& effect, int mode) {
    // An unknown mode leaves the panel as it was.
    if (mode < 0 || mode > 2) return;
    effect.fetchGroupParam("profileGroup")->setIsSecret(false);
    for (const char* name : kShownButInToolsMode) effect.fetchGroupParam(name)->setIsSecret(mode == 2);
    for (const char* name : kShownButInShowlookMode) effect.fetchGroupParam(name)->setIsSecret(mode == 1);
    for (const char* name : kAlwaysHidden) effect.fetchGroupParam(name)->setIsSecret(true);
}

void ValidatePalette(OFX::ImageEffect& effect, int negativeChoice, int printChoice, int contrastChoice) {
    // All three intensities are disabled first, and only those with a choice above 0 are enabled
    // again at the end.
    OFX::DoubleParam* negativeIntensity = effect.fetchDoubleParam("colorPaletteAIntensity");
    Enable(negativeIntensity, false);
    Enable(effect.fetchDoubleParam("colorPaletteBIntensity"), false);
    Enable(effect.fetchDoubleParam("contrastIntensity"), false);
    std::string category;
    // Entry 0 of the menu means no choice, so the table index is one lower: menu entry 3 looks up
    // index 2. The call fills in category.
    if (negativeChoice > 0) getLUTByIndex("g_negativeOptions", negativeChoice - 1, category);
    for (const auto& [name, scriptName] : g_negativeParams) {
        OFX::ChoiceParam* stock = effect.fetchChoiceParam(scriptName);
        // Only a selector whose name equals the chosen look's category is shown and enabled. With
        // choice 0 the first test hides every selector, whatever category holds.
        const bool chosen = negativeChoice > 0 && name == category;
        Enable(stock, chosen);
        stock->setIsSecret(!chosen);
    }
    if (negativeChoice > 0) Enable(negativeIntensity, true);
    if (printChoice > 0) Enable(effect.fetchDoubleParam("colorPaletteBIntensity"), true);
    if (contrastChoice > 0) Enable(effect.fetchDoubleParam("contrastIntensity"), true);
}

// Reads the three menus at the given time, so an animated choice is judged by its value there and
// not at the current frame.
void ValidatePaletteAt(OFX::ImageEffect& effect, double time) {
    ValidatePalette(effect, effect.fetchChoiceParam("colorPaletteAOptions")->getValueAtTime(time),
                    effect.fetchChoiceParam("colorPaletteBOptions")->getValueAtTime(time),
                    effect.fetchChoiceParam("contrastOptions")->getValueAtTime(time));
}

void SetParamEnables(OFX::ImageEffect& effect, double time) {
    auto on = [&](const char* name) { return effect.fetchBooleanParam(name)->getValueAtTime(time); };
    auto enable = [&](const char* name, bool v) { Enable(effect.fetchBooleanParam(name), v); };
    // The toggles rank ramp first, then saturation or tone, then zones; the first that is on
    // decides which others are greyed out.
    const bool ramp = on("testRampToggle"), sat = on("testSatToggle"), tone = on("testToneToggle");
    const bool zones = on("testOVLUTToggle");
    if (ramp) {
        for (const char* name : {"testSatToggle", "testToneToggle", "testOVLUTToggle", "testOVOverlayToggle"})
            enable(name, false);
    } else if (sat || tone) {
        enable("testRampToggle", false);
        // If saturation and tone are both on, saturation wins: its toggle stays usable and the
        // tone toggle is disabled.
        enable(sat ? "testToneToggle" : "testSatToggle", false);
        enable(sat ? "testSatToggle" : "testToneToggle", true);
        enable("testOVLUTToggle", false);
        enable("testOVOverlayToggle", false);
    } else if (zones) {
        for (const char* name : {"testRampToggle", "testSatToggle", "testToneToggle"}) enable(name, false);
        enable("testOVLUTToggle", true);
        enable("testOVOverlayToggle", true);
    } else {
        for (const char* name : {"testRampToggle", "testSatToggle", "testToneToggle", "testOVLUTToggle"})
            enable(name, true);
        enable("testOVOverlayToggle", false);
        // The overlay depends on the zones toggle, so with no test on it is switched off as well
        // as disabled.
        SetBool(effect, "testOVOverlayToggle", false);
    }
    // This follows the zones toggle alone, whichever branch ran above.
    for (const char* name : {"export33LUTButton", "export65LUTButton", "importX02"})
        Enable(effect.fetchPushButtonParam(name), !zones);
}

void ResetToDefaults(OFX::ImageEffect& e) {
    // Sets four related values to one neutral number and clears their toggle. Neutral is 0 for
    // printer lights and lift, but 1 for gamma, gain and CMY.
    auto four = [&](const char* a, const char* r, const char* g, const char* b, double v, const char* toggle) {
        for (const char* name : {a, r, g, b}) SetDouble(e, name, v);
        SetBool(e, toggle, false);
    };
    four("PrinterLight", "PrinterLightR", "PrinterLightG", "PrinterLightB", 0.0, "PrinterLightToggle");
    four("lift", "liftR", "liftG", "liftB", 0.0, "liftToggle");
    four("gamma", "gammaR", "gammaG", "gammaB", 1.0, "gammaToggle");
    four("gain", "gainR", "gainG", "gainB", 1.0, "gainToggle");
    four("CMYAmount", "C", "M", "Y", 1.0, "CMYToggle");
    SetDouble(e, "PushPullLight", 1.0);
    SetBool(e, "PushPullLightToggle", false);
    SetDouble(e, "temperature", 0.0);
    SetBool(e, "temperatureToggle", false);
    SetDouble(e, "saturation", 0.0);
    SetBool(e, "saturationToggle", false);
    // Choice 0 goes with a disabled intensity, the same state ValidatePalette gives it. The
    // intensity still returns to 0.5, ready for the next choice.
    auto stage = [&](const char* options, const char* intensity, const char* toggle) {
        SetChoice(e, options, 0);
        Enable(e.fetchDoubleParam(intensity), false);
        SetDouble(e, intensity, 0.5);
        SetBool(e, toggle, false);
    };
    stage("colorPaletteAOptions", "colorPaletteAIntensity", "negativeToggle");
    // These names are written out rather than taken from g_negativeParams, so a new selector must
    // be added here too to be reset. Showing and hiding them is left to ValidatePalette.
    for (const char* name : {"colorPaletteCinetoneSelections", "colorPaletteMajorSelections",
                             "colorPaletteMinorSelections", "colorPaletteNegativeSelections",
                             "colorPaletteNegativeGEN2Selections", "colorPalettePhotoStockSelections"})
        SetChoice(e, name, 0);
    stage("contrastOptions", "contrastIntensity", "printContrastToggle");
    SetDouble(e, "crunchAmount", 0.0);
    SetBool(e, "crunchBypass", false);
    stage("colorPaletteBOptions", "colorPaletteBIntensity", "printToggle");
    SetChoice(e, "postProcessOptions", 0);
    SetDouble(e, "postProcessValue", 0.0);
    SetBool(e, "postProcessAdjust", false);
    // A blend and a pre-process mix of 1 are the defaults, whereas the post-process value above
    // goes back to 0.
    SetDouble(e, "globalBlend", 1.0);
    SetBool(e, "globalBlendEnabled", false);
    e.fetchStringParam("showlookPreProcessFile")->setValue("");
    SetBool(e, "showlookPreProcess", false);
    SetDouble(e, "showlookPreProcessMix", 1.0);
}

}  // namespace VexmereBeta2
