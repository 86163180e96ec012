/*
 * Answers the file buttons of the effect: it takes a parameter snapshot or the loaded reference,
 * runs the matching action from FileActions, and writes the result back to the host's parameters.
 * The loaded reference is state shared by the effect's instances: LoadedReference holds its
 * document, VexmereAi::loadedX02Params its settings and referenceName the displayed text. An
 * action works on a copy of the document, which is committed only on success. MarkReferenceLoaded
 * comes after the settings are stored, and applyLoadedX02 does nothing before that.
 */
#include "files/FileButtons.h"

#include "Image.h"
#include "LookMatching.h"
#include "LUTNames.h"
#include "PluginLog.h"
#include "VexmereAi.h"
#include "VexmereAiFactory.h"
#include "files/FileActions.h"
#include "library/LibraryWindow.h"
#include "match/MatchImagePrep.h"
#include "match/MatchPanel.h"


namespace VexmereBeta2 {

namespace {

// Parameters are looked up by name on each call, so the name must belong to a parameter of the
// fetched type.
void SetDouble(OFX::ImageEffect& e, const char* name, double v) { e.fetchDoubleParam(name)->setValue(v); }
void SetBool(OFX::ImageEffect& e, const char* name, bool v) { e.fetchBooleanParam(name)->setValue(v); }

void WriteNegativeStock(OFX::ImageEffect& e, const PluginParams& p) {
    // Each category has a stock list of its own. All are hidden and disabled first, so that only
    // the list of the look's category is visible afterwards, whichever was shown before.
    for (const auto& [category, scriptName] : g_negativeParams) {
        OFX::ChoiceParam* stock = e.fetchChoiceParam(scriptName);
        stock->setEnabled(false);
        stock->setIsSecret(true);
    }
    e.fetchChoiceParam("colorPaletteAOptions")->setValue(0);
    OFX::DoubleParam* intensity = e.fetchDoubleParam("colorPaletteAIntensity");
    intensity->setEnabled(false);
    if (!p.negativeUid.empty()) {
        const std::string category = getNegativeCategoryByUID(p.negativeUid);
        if (!category.empty()) {
            // Option 0 is the state without a negative, set above, so categories start at 1: a
            // category at index 2 selects option 3.
            e.fetchChoiceParam("colorPaletteAOptions")->setValue(getLUTIndexByName("g_negativeOptions", category) + 1);
            const auto stock = g_negativeParams.find(category);
            const auto palette = g_paletteAOptionsArray.find(category);
            if (stock != g_negativeParams.end()) {
                OFX::ChoiceParam* choice = e.fetchChoiceParam(stock->second);
                choice->setEnabled(true);
                choice->setIsSecret(false);
                if (palette != g_paletteAOptionsArray.end()) {
                    // The UID is searched in the category's own table, and indexOffset maps the
                    // table position to the list's option. If it is not found, the list stays
                    // visible with its old choice and the intensity stays disabled.
                    const int index = getLUTIndexByUID(palette->second.tableKey, p.negativeUid);
                    if (index >= 0) {
                        choice->setValue(index + palette->second.indexOffset);
                        intensity->setEnabled(true);
                    }
                }
            }
        }
    }
    // Written even when no stock was found, so the disabled control still shows the look's value.
    intensity->setValue(p.negativeIntensity);
    // The toggle is a bypass, so it holds the opposite of the enabled flag.
    SetBool(e, "negativeToggle", !p.negativeEnabled);
}

// The print and print contrast stages have a single list each, so one routine serves both. It
// resets to option 0 with the intensity disabled, then selects the stock if its UID is in the
// table.
void WriteStock(OFX::ImageEffect& e, const char* options, const char* intensityName, const char* table,
                const std::string& uid, float value, const char* toggle, bool enabled) {
    e.fetchChoiceParam(options)->setValue(0);
    OFX::DoubleParam* intensity = e.fetchDoubleParam(intensityName);
    intensity->setEnabled(false);
    if (!uid.empty()) {
        const int index = getLUTIndexByUID(table, uid);
        if (index >= 0) {
            // Option 0 stands for no stock, so table index 0 becomes option 1. A UID the table
            // lacks leaves the reset state.
            e.fetchChoiceParam(options)->setValue(index + 1);
            intensity->setEnabled(true);
        }
    }
    intensity->setValue(value);
    SetBool(e, toggle, !enabled);
}

void MarkReferenceLoaded(OFX::ImageEffect& e, const std::string& name) {
    // Has to follow any assignment to loadedX02Params, which would overwrite the flag with that of
    // the assigned snapshot.
    VexmereAi::loadedX02Params.referenceLoaded = true;
    for (const char* button : {"applyBtn", "matchBtn", "showReference"}) e.fetchPushButtonParam(button)->setEnabled(true);
    VexmereAi::referenceName = name;
    e.fetchStringParam("matchReference")->setValue(name);
}

// A working copy of the loaded reference's document; committed by the caller on success.
vxai::X01Doc LoadedDocumentCopy() { return LoadedReference() ? *LoadedReference() : vxai::X01Doc{}; }

// A copy of the last full-size capture resampled to `w` x `h`; empty when none.
std::vector<std::uint16_t> ResampledCapture(FrameCapture& capture, std::uint32_t w, std::uint32_t h) {
    // Held during the resampling, so that size and samples belong to the same frame. The samples
    // are not copied first.
    std::lock_guard lock(capture.mutex);
    return imgResize16RGBA(capture.samples, capture.width.load(), capture.height.load(), w, h);
}

void CreateReference(VexmereAi& effect, double time) {
    auto log = glLog::GetLogger();
    const std::uint32_t inW = VexmereAi::unprocessedRef.width.load(), inH = VexmereAi::unprocessedRef.height.load();
    std::uint32_t outW = 0, outH = 0;
    // The reference size is derived from the unprocessed capture alone and used for both pictures,
    // because exportX02 reads them with one width and height. A zero size means that no frame has
    // been captured.
    calcRefSize(inW, inH, outW, outH, 1920, 1080);
    if (outW == 0 || outH == 0) {
        log->warn("Create Reference: no frame rendered yet");
        return;
    }
    std::vector<std::uint16_t> unprocessed = ResampledCapture(VexmereAi::unprocessedRef, outW, outH);
    std::vector<std::uint16_t> processed = ResampledCapture(VexmereAi::processedRef, outW, outH);
    // The processed capture can still be absent when the unprocessed one exists, so both results
    // are tested.
    if (unprocessed.empty() || processed.empty()) {
        log->warn("Create Reference: no frame rendered yet");
        return;
    }
    log->info("Creating Reference based on frame: {}, inWidth: {}, inHeight: {}, outWidth: {}, outHeight: {}", time, inW,
              inH, outW, outH);
    RenderParams block;
    {
        std::lock_guard lock(VexmereAi::internalParamsMutex);
        // Copied under the lock and then used without it, so the export does not hold up other
        // users of the internal parameters.
        block = VexmereAi::internalParams;
    }
    // The block only points at the two local vectors, which therefore have to live until exportX02
    // returns.
    block.unprocessedCapture = unprocessed.data();
    block.processedCapture = processed.data();
    block.captureWidth = std::int32_t(outW);
    block.captureHeight = std::int32_t(outH);
    PluginParams snapshot;
    effect.fetchParamsAtTime(time, snapshot);
    // The export starts from the document loaded now, or from an empty one. On failure the copy is
    // dropped and the loaded reference stays.
    vxai::X01Doc doc = LoadedDocumentCopy();
    if (!exportX02(snapshot, block, &doc)) {
        log->error("Export X02 Failed");
        return;
    }
    LoadedReference() = std::move(doc);
    // Stored after the export, because exportX02 takes the snapshot by reference and refUid is
    // read from it just below.
    VexmereAi::loadedX02Params = snapshot;
    MarkReferenceLoaded(effect, snapshot.refUid);
}

}  // namespace

// Copies a look into the host's parameters. Without withGrade, the lift, gamma, gain and
// saturation controls keep what the user set. Names ending in Toggle or Bypass receive the negated
// flag; globalBlendEnabled, postProcessAdjust and showlookPreProcess receive it as it is.
void WriteLookToParams(OFX::ImageEffect& e, const PluginParams& p, bool withGrade) {
    SetDouble(e, "crunchAmount", p.crunchAmount);
    SetBool(e, "crunchBypass", !p.crunchEnabled);
    if (withGrade) {
        // Each row lists a master and three channel controls in the order of their values. The
        // values are pointers into p, which outlives the table.
        const struct {
            const char* names[4];
            const float* values[4];
            const char* toggle;
            bool enabled;
        } wheels[] = {
            {{"lift", "liftR", "liftG", "liftB"}, {&p.lift, &p.liftR, &p.liftG, &p.liftB}, "liftToggle", p.liftEnabled},
            {{"gamma", "gammaR", "gammaG", "gammaB"}, {&p.gamma, &p.gammaR, &p.gammaG, &p.gammaB}, "gammaToggle",
             p.gammaEnabled},
            {{"gain", "gainR", "gainG", "gainB"}, {&p.gain, &p.gainR, &p.gainG, &p.gainB}, "gainToggle", p.gainEnabled},
        };
        for (const auto& w : wheels) {
            for (int i = 0; i < 4; ++i) SetDouble(e, w.names[i], *w.values[i]);
            SetBool(e, w.toggle, !w.enabled);
        }
    }
    SetDouble(e, "PrinterLight", p.printerLight);
    SetDouble(e, "PrinterLightR", p.printerLightR);
    SetDouble(e, "PrinterLightG", p.printerLightG);
    SetDouble(e, "PrinterLightB", p.printerLightB);
    SetBool(e, "PrinterLightToggle", !p.printerLightEnabled);
    if (withGrade) {
        SetDouble(e, "saturation", p.saturation);
        SetBool(e, "saturationToggle", !p.saturationEnabled);
    }
    SetDouble(e, "PushPullLight", p.pushPullLight);
    SetBool(e, "PushPullLightToggle", !p.pushPullLightEnabled);
    // The amount is written as 1 whatever the look holds, so the C, M and Y values below apply at
    // full amount.
    SetDouble(e, "CMYAmount", 1.0);
    SetDouble(e, "C", p.cmyC);
    SetDouble(e, "M", p.cmyM);
    SetDouble(e, "Y", p.cmyY);
    SetBool(e, "CMYToggle", !p.cmyEnabled);
    SetDouble(e, "temperature", p.temperature);
    SetBool(e, "temperatureToggle", !p.temperatureEnabled);
    SetDouble(e, "globalBlend", p.globalBlend);
    SetBool(e, "globalBlendEnabled", p.globalBlendEnabled);
    WriteNegativeStock(e, p);
    WriteStock(e, "colorPaletteBOptions", "colorPaletteBIntensity", "g_printLutNames", p.printUid, p.printIntensity,
               "printToggle", p.printEnabled);
    WriteStock(e, "contrastOptions", "contrastIntensity", "g_contrastLUTs", p.printContrastUid,
               p.printContrastIntensity, "printContrastToggle", p.printContrastEnabled);
    // Reset first, so that a look without a post-process, or with one the table lacks, ends on
    // option 0.
    e.fetchChoiceParam("postProcessOptions")->setValue(0);
    if (!p.postProcessUid.empty()) {
        const int index = getLUTIndexByUID("g_postProcessLUT", p.postProcessUid);
        // The table index is itself the option number here, with nothing added as in WriteStock.
        if (index >= 0) e.fetchChoiceParam("postProcessOptions")->setValue(index);
    }
    SetDouble(e, "postProcessValue", p.postProcessValue);
    SetBool(e, "postProcessAdjust", p.postProcessEnabled);
    e.fetchStringParam("showlookPreProcessFile")->setValue(p.preProcessFile);
    SetBool(e, "showlookPreProcess", p.preProcessEnabled);
    SetDouble(e, "showlookPreProcessMix", p.preProcessMix);
}

void applyLoadedX02(OFX::ImageEffect& effect) {
    // Without a loaded reference the settings hold no look of one, and writing them would
    // overwrite the user's look.
    if (!VexmereAi::loadedX02Params.referenceLoaded) {
        glLog::GetLogger()->warn("No X02 to apply");
        return;
    }
    const PluginParams& p = VexmereAi::loadedX02Params;
    WriteLookToParams(effect, p, true);
    // The reference's match grade goes into the match group, every match stage on.
    const std::pair<const char*, float> grade[] = {
        {"liftWhite", p.matchLiftMaster},          {"liftRed", p.matchLiftR},
        {"liftGreen", p.matchLiftG},               {"liftBlue", p.matchLiftB},
        {"gammaWhite", p.matchGammaMaster},        {"gammaRed", p.matchGammaR},
        {"gammaGreen", p.matchGammaG},             {"gammaBlue", p.matchGammaB},
        {"gainWhite", p.matchGainMaster},          {"gainRed", p.matchGainR},
        {"gainGreen", p.matchGainG},               {"gainBlue", p.matchGainB},
        {"printerLightsWhite", p.matchPrinterLightsMaster}, {"printerLightsRed", p.matchPrinterLightsR},
        {"printerLightsGreen", p.matchPrinterLightsG},      {"printerLightsBlue", p.matchPrinterLightsB},
        {"matchSaturation", p.matchSaturation}};
    for (const auto& [name, value] : grade) SetDouble(effect, name, value);
    // False means not bypassed, so the values just written take effect even if the user had
    // switched a match stage off.
    for (const char* bypass : {"liftBypass", "gammaBypass", "gainBypass", "printerLightsBypass", "matchSaturationBypass"})
        SetBool(effect, bypass, false);
}

// Brings an instance's controls in line with the shared reference, which another instance may have
// loaded. It writes only where something differs, so calling it again changes nothing.
void SyncReferenceControls(OFX::ImageEffect& effect) {
    OFX::StringParam* shown = effect.fetchStringParam("matchReference");
    if (!VexmereAi::referenceName.empty() && shown->getValue() != VexmereAi::referenceName)
        shown->setValue(VexmereAi::referenceName);
    // With no reference loaded the buttons are left as they are; this function never disables
    // them.
    if (!VexmereAi::loadedX02Params.referenceLoaded) return;
    for (const char* button : {"applyBtn", "matchBtn", "showReference"}) {
        OFX::PushButtonParam* p = effect.fetchPushButtonParam(button);
        if (!p->getIsEnabled()) p->setEnabled(true);
    }
}

LibraryWindow& ReferenceLibrary() {
    // Built on the first call and shared by later ones, so the window's state outlasts a single
    // button press.
    static LibraryWindow library;
    return library;
}

// Returns true once the name is one of the buttons here, even if the user cancelled or the action
// failed, and false for a name it does not know.
bool HandleFileButton(VexmereAi& effect, const OFX::InstanceChangedArgs& args, const std::string& name) {
    auto log = glLog::GetLogger();
    const double time = args.time;
    if (name == "selectShowlook" || name == "importX01") {
        // Loaded into a separate set of parameters, so a cancelled or failed import changes no
        // control.
        PluginParams look;
        if (importX01(look)) WriteLookToParams(effect, look, true);
        return true;
    }
    if (name == "saveShowlook") {
        PluginParams snapshot;
        effect.fetchParamsAtTime(time, snapshot);
        exportX01(snapshot);
        return true;
    }
    if (name == "export33LUTButton" || name == "export65LUTButton") {
        PluginParams snapshot;
        // The grade is taken at the time of the button press, so animated parameters are baked
        // with their values at that frame.
        effect.fetchParamsAtTime(time, snapshot);
        const std::string failure =
            exportLUT(snapshot, name == "export33LUTButton" ? 33 : 65, ResolveLUTExportFolder());
        // The text is empty after a cancel as well as after a successful export, so only a real
        // failure raises a message.
        if (!failure.empty()) effect.sendMessage(kOfxMessageError, "exportLUT", failure);
        return true;
    }
    if (name == "importX02" || name == "selectReference") {
        // The actions fill this copy, which replaces the loaded document further down once they
        // report success.
        vxai::X01Doc doc = LoadedDocumentCopy();
        const bool ok = name == "importX02" ? importX02(VexmereAi::loadedX02Params, &doc)
                                            : importReference(VexmereAi::loadedX02Params, &doc, ReferenceLibrary());
        // False covers a cancelled panel too, so no message box is raised here.
        if (!ok) {
            if (name == "importX02") log->error("Import X02 Failed");
            return true;
        }
        LoadedReference() = doc;
        // A stage the reference names and the look library lacks: its picture is shown without it.
        if (const auto missing = MissingStageDocuments(VexmereAi::loadedX02Params, false); !missing.empty()) {
            std::string text = "The reference names stage documents the look library does not hold:";
            for (const std::string& m : missing) text += "\n  " + m;
            text += "\nIts picture is shown without them.";
            effect.sendMessage(kOfxMessageWarning, "missingStageDocument", text);
        }
        // A reference without a name is shown by the UID of its document.
        const std::string shown = VexmereAi::loadedX02Params.refName.empty() ? doc.uid : VexmereAi::loadedX02Params.refName;
        MarkReferenceLoaded(effect, shown);
        // Importing an X02 applies its look at once. Selecting a reference only loads it and
        // leaves the user's look alone. The call has to follow MarkReferenceLoaded, whose flag it
        // tests.
        if (name == "importX02") applyLoadedX02(effect);
        return true;
    }
    if (name == "saveReference") {
        CreateReference(effect, time);
        return true;
    }
    if (name == "helpButton") {
        // An unset address is passed on as an empty text, which OpenHelpPage logs without starting
        // anything.
        OpenHelpPage(HelpAddress());
        return true;
    }
    return false;
}

}  // namespace VexmereBeta2
