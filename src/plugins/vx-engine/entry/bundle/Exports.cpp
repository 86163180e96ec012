// The C names the hosts look up in "VX Engine": the three entries and the
// text constants of the look parameters, resource paths and render errors.

#include "VXEntry/Effect.h"

#include "Shared/CMParams.h"
#include "VXEngine/VXFileDirectory.h"

// extern "C" keeps the symbol unmangled so that it can be looked up by its plain name, and default
// visibility keeps it exported even when the build hides symbols by default.
#define VX_EXPORT extern "C" __attribute__((visibility("default")))

// Passes everything on unchanged. EffectMain has to catch every exception, including the PF_Err a
// ScopedSuite throws, because none may unwind through this C boundary into the host.
VX_EXPORT PF_Err PluginMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
    return vxai::vxengine::EffectMain(cmd, in_data, out_data, params, output, extra);
}

VX_EXPORT prSuiteError xGPUFilterEntry(uint32_t hostInterfaceVersion, int32_t* ioIndex, uint8_t startup,
                                       PrSuites* suites, PrGPUFilter* outFilter, PrGPUFilterInfo* outFilterInfo) {
    return vxai::vxengine::GPUFilterEntry(hostInterfaceVersion, ioIndex, startup, suites, outFilter, outFilterInfo);
}

// Unlike the two entries above, this one reports through a bool, so a caller learns that it failed
// but not why.
VX_EXPORT bool VXAiAELoadFileFromJSON(const char* uuidText, const char* jsonText) {
    return vxai::vxengine::LoadFileFromJSONEntry(uuidText, jsonText);
}

// ---- Text constants ----
#define VX_EXPORT_TEXT(name, value) VX_EXPORT const char* const name = value
// Each export is a pointer variable, so a looked-up symbol is the address of a pointer and must be
// read once to reach the text. extern "C" also matters for linkage: a const object at namespace
// scope would otherwise be internal and never exported. The vxai:: qualifier is needed because the
// new name is already in scope in its own initialiser, and unqualified it would initialise itself.
VX_EXPORT_TEXT(CMPKeyPreProcessFlag, vxai::CMPKeyPreProcessFlag);
VX_EXPORT_TEXT(CMPKeyCrunchFlag, vxai::CMPKeyCrunchFlag);
VX_EXPORT_TEXT(CMPKeyExposureFlag, vxai::CMPKeyExposureFlag);
VX_EXPORT_TEXT(CMPKeyModifiersFlag, vxai::CMPKeyModifiersFlag);
VX_EXPORT_TEXT(CMPKeyContrastFlag, vxai::CMPKeyContrastFlag);
VX_EXPORT_TEXT(CMPKeyPivotFlag, vxai::CMPKeyPivotFlag);
VX_EXPORT_TEXT(CMPKeyTempFlag, vxai::CMPKeyTempFlag);
VX_EXPORT_TEXT(CMPKeyPushPullFlag, vxai::CMPKeyPushPullFlag);
VX_EXPORT_TEXT(CMPKeySubtractiveFlag, vxai::CMPKeySubtractiveFlag);
VX_EXPORT_TEXT(CMPKeySatFlag, vxai::CMPKeySatFlag);
VX_EXPORT_TEXT(CMPKeyNegativeFlag, vxai::CMPKeyNegativeFlag);
VX_EXPORT_TEXT(CMPKeyPrintContrastFlag, vxai::CMPKeyPrintContrastFlag);
VX_EXPORT_TEXT(CMPKeyPrintGamutFlag, vxai::CMPKeyPrintGamutFlag);
VX_EXPORT_TEXT(CMPKeyPostProcessFlag, vxai::CMPKeyPostProcessFlag);
VX_EXPORT_TEXT(CMPKeyGlobalFlag, vxai::CMPKeyGlobalFlag);
// From here on the keys carry no Flag suffix. The two sets do not match one to one:
// CMPKeyContrastFlag and CMPKeyPivotFlag have no counterpart below, while CMPKeySubtractiveFlag
// faces three separate keys for C, M and Y.
VX_EXPORT_TEXT(CMPKeyCDL, vxai::CMPKeyCDL);
VX_EXPORT_TEXT(CMPKeyPreProcessUID, vxai::CMPKeyPreProcessUID);
VX_EXPORT_TEXT(CMPKeyPreProcessMix, vxai::CMPKeyPreProcessMix);
VX_EXPORT_TEXT(CMPKeyCrunchAmount, vxai::CMPKeyCrunchAmount);
// Lift, gamma and gain each have an Offsets and a Master key, and no flag of their own in the list
// above.
VX_EXPORT_TEXT(CMPKeyLiftOffsets, vxai::CMPKeyLiftOffsets);
VX_EXPORT_TEXT(CMPKeyLiftMaster, vxai::CMPKeyLiftMaster);
VX_EXPORT_TEXT(CMPKeyGammaOffsets, vxai::CMPKeyGammaOffsets);
VX_EXPORT_TEXT(CMPKeyGammaMaster, vxai::CMPKeyGammaMaster);
VX_EXPORT_TEXT(CMPKeyGainOffsets, vxai::CMPKeyGainOffsets);
VX_EXPORT_TEXT(CMPKeyGainMaster, vxai::CMPKeyGainMaster);
VX_EXPORT_TEXT(CMPKeyTemp, vxai::CMPKeyTemp);
VX_EXPORT_TEXT(CMPKeyPushPull, vxai::CMPKeyPushPull);
VX_EXPORT_TEXT(CMPKeySubtractiveC, vxai::CMPKeySubtractiveC);
VX_EXPORT_TEXT(CMPKeySubtractiveM, vxai::CMPKeySubtractiveM);
VX_EXPORT_TEXT(CMPKeySubtractiveY, vxai::CMPKeySubtractiveY);
VX_EXPORT_TEXT(CMPKeySat, vxai::CMPKeySat);
// The stem differs from CMPKeyNegativeFlag, which lacks "Gamut", so one key's name cannot be built
// from the other's.
VX_EXPORT_TEXT(CMPKeyNegativeGamutUID, vxai::CMPKeyNegativeGamutUID);
VX_EXPORT_TEXT(CMPKeyNegativeGamutMix, vxai::CMPKeyNegativeGamutMix);
VX_EXPORT_TEXT(CMPKeyPrintContrastUID, vxai::CMPKeyPrintContrastUID);
VX_EXPORT_TEXT(CMPKeyPrintContrastMix, vxai::CMPKeyPrintContrastMix);
VX_EXPORT_TEXT(CMPKeyPrintGamutUID, vxai::CMPKeyPrintGamutUID);
VX_EXPORT_TEXT(CMPKeyPrintGamutMix, vxai::CMPKeyPrintGamutMix);
VX_EXPORT_TEXT(CMPKeyPostProcessUID, vxai::CMPKeyPostProcessUID);
VX_EXPORT_TEXT(CMPKeyPostProcessMix, vxai::CMPKeyPostProcessMix);
VX_EXPORT_TEXT(CMPKeyGlobal, vxai::CMPKeyGlobal);
VX_EXPORT_TEXT(CMPKeyOptics, vxai::CMPKeyOptics);
// The values now come from vxai::vxengine instead of vxai, though the exported names stay global
// like the rest.
VX_EXPORT_TEXT(VXResourceGamutLimit, vxai::vxengine::VXResourceGamutLimit);
VX_EXPORT_TEXT(VXResourceIDT, vxai::vxengine::VXResourceIDT);
VX_EXPORT_TEXT(VXResourceCMShowLooks, vxai::vxengine::VXResourceCMShowLooks);
VX_EXPORT_TEXT(VXResourceCMNegativeGamut, vxai::vxengine::VXResourceCMNegativeGamut);
VX_EXPORT_TEXT(VXResourceCMContrast, vxai::vxengine::VXResourceCMContrast);
VX_EXPORT_TEXT(VXResourceCMPrint, vxai::vxengine::VXResourceCMPrint);
VX_EXPORT_TEXT(VXResourceCMPostProcess, vxai::vxengine::VXResourceCMPostProcess);
VX_EXPORT_TEXT(VXResourceODT, vxai::vxengine::VXResourceODT);
// Only the pointer is stored, here as above, so the text behind it must live as long as the loaded
// library.
VX_EXPORT_TEXT(VXAiFxErrorDomain, vxai::vxengine::VXAiFxErrorDomain);
VX_EXPORT_TEXT(VXAiFxFailedRenderStageKey, vxai::vxengine::VXAiFxFailedRenderStageKey);
