/*
 * Decides whether a property name is one the host recognises, by looking it up in fixed tables
 * held as text. A standard name matches either a whole entry of the main table or one of a few
 * prefixes followed by a clip's name; a vendor name has a table of its own. The two questions are
 * separate: neither lookup consults the other's table, so a caller that accepts both kinds has to
 * ask both. One process-wide flag turns the vendor names on or off and has no effect on the
 * standard ones.
 */
#include "StandardNames.h"

#include "OpenFX/OfxHostExtensions.h"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace vxai::ofxhost {

namespace {

// Spelt as the standard spells them (its "Persistant" and "Prefered", and
// the multiple-clip-depths property without "Supports").
constexpr std::string_view kStandard[] = {
    // Core
    "OfxPropAPIVersion", "OfxPropTime", "OfxPropIsInteractive", "OfxPluginPropFilePath", "OfxPropInstanceData",
    "OfxPropType", "OfxPropName", "OfxPropVersion", "OfxPropVersionLabel", "OfxPropPluginDescription",
    "OfxPropLabel", "OfxPropIcon", "OfxPropShortLabel", "OfxPropLongLabel", "OfxPropChangeReason",
    "OfxPropEffectInstance", "OfxPropHostOSHandle", "OfxPropParamSetNeedsSyncing",
    // Image effect: descriptors, instances and the host
    "OfxImageEffectPropSupportedContexts", "OfxImageEffectPropPluginHandle", "OfxImageEffectHostPropIsBackground",
    "OfxImageEffectPluginPropSingleInstance", "OfxImageEffectPluginRenderThreadSafety",
    "OfxImageEffectPluginPropHostFrameThreading", "OfxImageEffectPropMultipleClipDepths",
    "OfxImageEffectPropSupportsMultipleClipPARs", "OfxImageEffectPropClipPreferencesSlaveParam",
    "OfxImageEffectPropSetableFrameRate", "OfxImageEffectPropSetableFielding",
    "OfxImageEffectInstancePropSequentialRender", "OfxImageEffectPropSequentialRenderStatus",
    "OfxImageEffectHostPropNativeOrigin", "OfxImageEffectPropInteractiveRenderStatus",
    "OfxImageEffectPluginPropGrouping", "OfxImageEffectPropSupportsOverlays",
    "OfxImageEffectPluginPropOverlayInteractV1", "OfxImageEffectPluginPropOverlayInteractV2",
    "OfxImageEffectPropSupportsMultiResolution", "OfxImageEffectPropSupportsTiles",
    "OfxImageEffectPropTemporalClipAccess", "OfxImageEffectPropContext", "OfxImageEffectPropPixelDepth",
    "OfxImageEffectPropComponents", "OfxImageEffectPropPreMultiplication", "OfxImageEffectPropSupportedPixelDepths",
    "OfxImageEffectPropSupportedComponents", "OfxImageEffectPropFrameRate", "OfxImageEffectPropUnmappedFrameRate",
    "OfxImageEffectPropFrameStep", "OfxImageEffectPropFrameRange", "OfxImageEffectPropUnmappedFrameRange",
    "OfxImageEffectFrameVarying", "OfxImageEffectPropRenderScale", "OfxImageEffectPropRenderQualityDraft",
    "OfxImageEffectPropProjectExtent", "OfxImageEffectPropProjectSize", "OfxImageEffectPropProjectOffset",
    "OfxImageEffectPropPixelAspectRatio", "OfxImageEffectInstancePropEffectDuration",
    "OfxImageEffectPluginPropFieldRenderTwiceAlways", "OfxImageEffectPropFieldToRender",
    "OfxImageEffectPropRegionOfDefinition", "OfxImageEffectPropRegionOfInterest", "OfxImageEffectPropRenderWindow",
    "OfxImageEffectPropCPURenderSupported",
    // Clips and images
    "OfxImageClipPropContinuousSamples", "OfxImageClipPropUnmappedPixelDepth", "OfxImageClipPropUnmappedComponents",
    "OfxImageClipPropOptional", "OfxImageClipPropIsMask", "OfxImageClipPropConnected", "OfxImageClipPropFieldOrder",
    "OfxImageClipPropFieldExtraction", "OfxImagePropUniqueIdentifier", "OfxImagePropPixelAspectRatio",
    "OfxImagePropData", "OfxImagePropBounds", "OfxImagePropRegionOfDefinition", "OfxImagePropRowBytes",
    "OfxImagePropField",
    // GPU renders
    "OfxImageEffectPropOpenGLRenderSupported", "OfxOpenGLPropPixelDepth", "OfxImageEffectPropOpenGLEnabled",
    "OfxImageEffectPropOpenGLTextureIndex", "OfxImageEffectPropOpenGLTextureTarget",
    "OfxImageEffectPropCudaRenderSupported", "OfxImageEffectPropCudaEnabled", "OfxImageEffectPropCudaStreamSupported",
    "OfxImageEffectPropCudaStream", "OfxImageEffectPropMetalRenderSupported", "OfxImageEffectPropMetalEnabled",
    "OfxImageEffectPropMetalCommandQueue", "OfxImageEffectPropOpenCLRenderSupported",
    "OfxImageEffectPropOpenCLEnabled", "OfxImageEffectPropOpenCLCommandQueue", "OfxImageEffectPropOpenCLImage",
    "OfxImageEffectPropOpenCLSupported",
    // Parameters and the host's parameter capabilities
    "OfxParamPropType", "OfxParamPropScriptName", "OfxParamPropHint", "OfxParamPropDefault", "OfxParamPropMin",
    "OfxParamPropMax", "OfxParamPropDisplayMin", "OfxParamPropDisplayMax", "OfxParamPropIncrement",
    "OfxParamPropDigits", "OfxParamPropDoubleType", "OfxParamPropDefaultCoordinateSystem", "OfxParamPropParent",
    "OfxParamPropSecret", "OfxParamPropEnabled", "OfxParamPropAnimates", "OfxParamPropIsAnimating",
    "OfxParamPropIsAutoKeying", "OfxParamPropEvaluateOnChange", "OfxParamPropPersistant", "OfxParamPropCanUndo",
    "OfxParamPropChoiceOption", "OfxParamPropChoiceOrder", "OfxParamPropGroupOpen", "OfxParamPropStringMode",
    "OfxParamPropStringFilePathExists", "OfxParamPropCacheInvalidation", "OfxParamPropPluginMayWrite",
    "OfxParamPropInteractV1", "OfxParamPropInteractSize", "OfxParamPropInteractSizeAspect",
    "OfxParamPropInteractMinimumSize", "OfxParamPropInteractPreferedSize", "OfxParamPropHasHostOverlayHandle",
    "OfxParamPropUseHostOverlayHandle", "OfxParamPropDataPtr", "OfxParamPropPageChild", "OfxParamPropDimensionLabel",
    "OfxParamPropShowTimeMarker", "OfxParamHostPropSupportsCustomAnimation",
    "OfxParamHostPropSupportsStringAnimation", "OfxParamHostPropSupportsBooleanAnimation",
    "OfxParamHostPropSupportsChoiceAnimation", "OfxParamHostPropSupportsCustomInteract",
    "OfxParamHostPropMaxParameters", "OfxParamHostPropMaxPages", "OfxParamHostPropPageRowColumnCount",
    "OfxParamHostPropSupportsParametricAnimation",
};

// The out-arguments named after a clip: preferences, regions of interest, frames needed.
constexpr std::string_view kPerClipPrefixes[] = {"OfxImageClipPropComponents_", "OfxImageClipPropDepth_",
                                                 "OfxImageClipPropPAR_", "OfxImageClipPropRoI_",
                                                 "OfxImageClipPropFrameRange_"};

// Unlike the table above, these come from the constants of OfxHostExtensions.h, so a changed
// spelling there is followed here without an edit. A new extension constant still has to be added
// to this list, or IsKnownExtensionName answers false for it.
constexpr std::string_view kExtensions[] = {
    kVxaiOfxPropCanReportVramRequirement, kVxaiOfxPropVramRequirement,          kVxaiOfxPropThumbnailRender,
    kVxaiOfxClipPropCompatibleColourspaces, kVxaiOfxParamPropActionOnMainThread,
};

// Shared by the whole process, not kept per session, and on until SetExtensionsKnown says
// otherwise. Being atomic, it can be read on one thread while another sets it without a data race.
std::atomic<bool> gExtensionsKnown{true};

}  // namespace

// The comparison is exact and case-sensitive, so "OfxParamPropPersistant" is accepted and
// "OfxParamPropPersistent" is not. An empty name matches neither table and gives false.
bool IsStandardPropertyName(std::string_view name) {
    if (std::find(std::begin(kStandard), std::end(kStandard), name) != std::end(kStandard)) return true;
    // The name must be longer than the prefix, so that at least one character of a clip name
    // follows. "OfxImageClipPropRoI_Source" has 26 characters against the prefix's 20 and passes;
    // the bare "OfxImageClipPropRoI_" is refused. What follows the prefix is not compared with the
    // clips a plug-in has defined, so a misspelt clip name still counts as standard here.
    for (std::string_view prefix : kPerClipPrefixes)
        if (name.size() > prefix.size() && name.starts_with(prefix)) return true;
    return false;
}

// The flag is tested first: while it is off, every name gets false, the listed ones included, and
// the table is not searched.
bool IsKnownExtensionName(std::string_view name) {
    return gExtensionsKnown && std::find(std::begin(kExtensions), std::end(kExtensions), name) != std::end(kExtensions);
}

// Takes effect from the next lookup on; answers already given are not revisited, so set it before
// the names it should govern are asked about.
void SetExtensionsKnown(bool known) { gExtensionsKnown = known; }
// Reports the switch itself, not whether some particular name is listed.
bool ExtensionsKnown() { return gExtensionsKnown; }

}  // namespace vxai::ofxhost
