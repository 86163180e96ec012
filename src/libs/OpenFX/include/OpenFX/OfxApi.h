/*
 * Declares the binary boundary between an image-effect plug-in and its host: opaque handles,
 * tables of function pointers, and the strings that name actions, properties and suites. A host
 * finds the plug-ins through two exported functions, passes each OfxPlugin an OfxHost through
 * setHost, and then drives it by sending action strings to mainEntry. The plug-in calls back
 * through suites that it gets from fetchSuite by name and version. Nothing is implemented here, so
 * the strings and the order of struct members are the contract: a changed one still compiles but
 * no longer fits binaries built elsewhere.
 */
#ifndef VXAI_OPENFX_OFXAPI_H
#define VXAI_OPENFX_OFXAPI_H
/*
 * The OpenFX C interface between an image-effect plug-in and its host, as far
 * as this system's plug-in and test host use it. Written from the published
 * OpenFX programming reference (version 1.4 with the GPU render additions of
 * 1.5); each group below names the reference's section it follows. Only the
 * names, string values and struct layouts are the standard's: hosts built
 * against any conforming declarations exchange these structs with us, so the
 * layouts are pinned by the static assertions at the end.
 */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Core: "OfxCore" (reference: "Structures of the core API", "Status codes") ---- */

typedef int OfxStatus;
/* Counted in frames, and a double, so a time may fall between two frames. */
typedef double OfxTime;
/* The struct is left undefined, so the plug-in can pass the handle around but not look inside. A
   separate tag for each kind of handle lets the compiler reject one passed in place of another. */
typedef struct OfxPropertySetStruct* OfxPropertySetHandle;

/* What the host gives to a plug-in: a property set that describes the host, and the one function
   through which all other host functions are reached. */
typedef struct OfxHost {
    OfxPropertySetHandle host;
    /* The caller casts the result to the struct that belongs to the name and version it asked for;
       the compiler cannot check that cast. A null result means that the host does not offer the
       suite, so it has to be tested before use. */
    const void* (*fetchSuite)(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);
} OfxHost;

/* This is a function type, not a pointer, which is why OfxPlugin declares mainEntry with a star.
   The handle is untyped because its meaning depends on the action: for describe and render it is
   an OfxImageEffectHandle, for load and unload it is null. Actions without arguments come with
   null property sets. */
typedef OfxStatus(OfxPluginEntryPoint)(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                       OfxPropertySetHandle outArgs);

/* The host receives a pointer to this struct and keeps using it, so the plug-in must keep it and
   its strings alive while the binary is loaded. */
typedef struct OfxPlugin {
    const char* pluginApi;
    /* Four bytes that are followed by four of padding on LP64, because the pointer after it must
       start at a multiple of eight. */
    int apiVersion;
    const char* pluginIdentifier;
    /* The two version numbers share one pointer-sized slot, at offsets 24 and 28 on LP64, so there
       is no padding before setHost at 32. */
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    /* Called before the first action reaches mainEntry, so the plug-in stores the pointer here and
       can fetch its suites from it when it is loaded. */
    void (*setHost)(OfxHost* host);
    OfxPluginEntryPoint* mainEntry;
} OfxPlugin;

/* The two functions every binary exports (reference: "The Generic Core API"). */
typedef OfxPlugin* (*OfxGetPluginFn)(int nth);
/* Gives the bound for the function above, whose nth runs from 0 to this count minus 1. The
   explicit void matters in C, where empty parentheses would declare no parameter list before C23. */
typedef int (*OfxGetNumberOfPluginsFn)(void);

typedef struct OfxRangeI { int min, max; } OfxRangeI;
typedef struct OfxRangeD { double min, max; } OfxRangeD;
typedef struct OfxPointI { int x, y; } OfxPointI;
typedef struct OfxPointD { double x, y; } OfxPointD;
/* The lower corner is inside and the upper corner is outside, so the width is x2 - x1: {10, 0, 50,
   20} covers 40 columns, 10 to 49. The corners may be negative. This form is used for pixels, such
   as the render window. */
typedef struct OfxRectI { int x1, y1, x2, y2; } OfxRectI;
/* The same in doubles, for areas that do not depend on the render scale, such as a region of
   definition. */
typedef struct OfxRectD { double x1, y1, x2, y2; } OfxRectD;

/* The one plain success code. Other values are not all errors, as the reply codes below show, so a
   test for non-zero is not a test for failure. */
#define kOfxStatOK 0
#define kOfxStatFailed ((int)1)
#define kOfxStatErrFatal ((int)2)
#define kOfxStatErrUnknown ((int)3)
#define kOfxStatErrMissingHostFeature ((int)4)
#define kOfxStatErrUnsupported ((int)5)
#define kOfxStatErrExists ((int)6)
#define kOfxStatErrFormat ((int)7)
#define kOfxStatErrMemory ((int)8)
#define kOfxStatErrBadHandle ((int)9)
#define kOfxStatErrBadIndex ((int)10)
#define kOfxStatErrValue ((int)11)
/* Replies, not errors: they answer a question, such as a message of type kOfxMessageQuestion. */
#define kOfxStatReplyYes ((int)12)
#define kOfxStatReplyNo ((int)13)
/* What mainEntry returns for an action it does not handle; the host then applies its default
   behaviour for that action. */
#define kOfxStatReplyDefault ((int)14)
/* reference: "Image Effect API status codes" */
#define kOfxStatErrImageFormat ((int)1000)
#define kOfxStatGLOutOfMemory ((int)1001)
#define kOfxStatGLRenderFailed ((int)1002)

/* ---- Generic actions (reference: "Actions Passed to a Plug-in") ---- */
#define kOfxActionLoad "OfxActionLoad"
#define kOfxActionUnload "OfxActionUnload"
/* Sent once per plug-in before any instance exists, to declare what holds everywhere. Clips and
   parameters are defined afterwards in kOfxImageEffectActionDescribeInContext, which is sent for
   each context the host wants to use. */
#define kOfxActionDescribe "OfxActionDescribe"
#define kOfxActionPurgeCaches "OfxActionPurgeCaches"
/* Asks the plug-in to write state it holds privately back into its parameters, so that a save by
   the host does not miss it. */
#define kOfxActionSyncPrivateData "OfxActionSyncPrivateData"
#define kOfxActionCreateInstance "OfxActionCreateInstance"
/* The last action for an instance, and so the place to free what was stored under
   kOfxPropInstanceData. */
#define kOfxActionDestroyInstance "OfxActionDestroyInstance"
#define kOfxActionInstanceChanged "OfxActionInstanceChanged"
/* Begin and end bracket a run of kOfxActionInstanceChanged actions, so costly work can wait for
   the end. */
#define kOfxActionBeginInstanceChanged "OfxActionBeginInstanceChanged"
#define kOfxActionEndInstanceChanged "OfxActionEndInstanceChanged"
#define kOfxActionBeginInstanceEdit "OfxActionBeginInstanceEdit"
#define kOfxActionEndInstanceEdit "OfxActionEndInstanceEdit"

/* ---- Image effect actions (reference: "Image Effect Actions") ---- */
#define kOfxImageEffectActionDescribeInContext "OfxImageEffectActionDescribeInContext"
#define kOfxImageEffectActionGetRegionOfDefinition "OfxImageEffectActionGetRegionOfDefinition"
/* The reverse question to the region of definition: not how large the output is, but how much of
   each input is needed to render a given part of it. */
#define kOfxImageEffectActionGetRegionsOfInterest "OfxImageEffectActionGetRegionsOfInterest"
#define kOfxImageEffectActionGetTimeDomain "OfxImageEffectActionGetTimeDomain"
#define kOfxImageEffectActionGetFramesNeeded "OfxImageEffectActionGetFramesNeeded"
#define kOfxImageEffectActionGetClipPreferences "OfxImageEffectActionGetClipPreferences"
/* Lets the plug-in name an input clip that the host can use in place of a render. Returning
   kOfxStatReplyDefault means that the frame has to be rendered. */
#define kOfxImageEffectActionIsIdentity "OfxImageEffectActionIsIdentity"
#define kOfxImageEffectActionRender "OfxImageEffectActionRender"
#define kOfxImageEffectActionBeginSequenceRender "OfxImageEffectActionBeginSequenceRender"
#define kOfxImageEffectActionEndSequenceRender "OfxImageEffectActionEndSequenceRender"

/* ---- Object types and generic properties (reference: "Properties by object", "Property list") ---- */
#define kOfxPropType "OfxPropType"
#define kOfxTypeImageEffectHost "OfxTypeImageEffectHost"
#define kOfxTypeImageEffect "OfxTypeImageEffect"
/* The name without "Instance" stands for the descriptor filled in while describing; this one
   stands for a live effect. The parameter types below are split the same way. */
#define kOfxTypeImageEffectInstance "OfxTypeImageEffectInstance"
#define kOfxTypeParameter "OfxTypeParameter"
#define kOfxTypeParameterInstance "OfxTypeParameterInstance"
#define kOfxTypeClip "OfxTypeClip"
#define kOfxTypeImage "OfxTypeImage"

#define kOfxPropName "OfxPropName"
#define kOfxPropLabel "OfxPropLabel"
#define kOfxPropShortLabel "OfxPropShortLabel"
#define kOfxPropLongLabel "OfxPropLongLabel"
#define kOfxPropPluginDescription "OfxPropPluginDescription"
#define kOfxPropAPIVersion "OfxPropAPIVersion"
#define kOfxPropVersion "OfxPropVersion"
#define kOfxPropVersionLabel "OfxPropVersionLabel"
#define kOfxPropTime "OfxPropTime"
#define kOfxPropIsInteractive "OfxPropIsInteractive"
/* A pointer that the host keeps for the plug-in without interpreting it. The plug-in owns what it
   points to. */
#define kOfxPropInstanceData "OfxPropInstanceData"
#define kOfxPropHostOSHandle "OfxPropHostOSHandle"
#define kOfxPluginPropFilePath "OfxPluginPropFilePath"
/* Tells who caused a change, with one of the three values below. A plug-in that sets parameters
   while handling a change can test for kOfxChangePluginEdited, so as not to react to its own edits
   for ever. */
#define kOfxPropChangeReason "OfxPropChangeReason"
#define kOfxChangeUserEdited "OfxChangeUserEdited"
#define kOfxChangePluginEdited "OfxChangePluginEdited"
#define kOfxChangeTime "OfxChangeTime"

/* ---- Image effect properties (reference: "Image Effect Properties") ---- */
#define kOfxImageEffectPluginApi "OfxImageEffectPluginAPI"
/* Goes into OfxPlugin.apiVersion, next to kOfxImageEffectPluginApi in pluginApi; it is the version
   of the interface and not of the plug-in. */
#define kOfxImageEffectPluginApiVersion 1

#define kOfxImageEffectContextGenerator "OfxImageEffectContextGenerator"
#define kOfxImageEffectContextFilter "OfxImageEffectContextFilter"
#define kOfxImageEffectContextTransition "OfxImageEffectContextTransition"
#define kOfxImageEffectContextPaint "OfxImageEffectContextPaint"
#define kOfxImageEffectContextGeneral "OfxImageEffectContextGeneral"
#define kOfxImageEffectContextRetimer "OfxImageEffectContextRetimer"

#define kOfxImageEffectPropContext "OfxImageEffectPropContext"
#define kOfxImageEffectPropSupportedContexts "OfxImageEffectPropSupportedContexts"
#define kOfxImageEffectPropSupportedPixelDepths "OfxImageEffectPropSupportedPixelDepths"
#define kOfxImageEffectPropSupportedComponents "OfxImageEffectPropSupportedComponents"
#define kOfxImageEffectPluginPropGrouping "OfxImageEffectPluginPropGrouping"
#define kOfxImageEffectPluginPropSingleInstance "OfxImageEffectPluginPropSingleInstance"
/* Takes one of the three values below. Unsafe allows one render at a time over all instances,
   instance safe allows one per instance, and fully safe allows several at once on the same
   instance, so render code must then not write shared instance state without a lock. */
#define kOfxImageEffectPluginRenderThreadSafety "OfxImageEffectPluginRenderThreadSafety"
#define kOfxImageEffectRenderUnsafe "OfxImageEffectRenderUnsafe"
#define kOfxImageEffectRenderInstanceSafe "OfxImageEffectRenderInstanceSafe"
#define kOfxImageEffectRenderFullySafe "OfxImageEffectRenderFullySafe"
#define kOfxImageEffectPluginPropHostFrameThreading "OfxImageEffectPluginPropHostFrameThreading"
#define kOfxImageEffectPropSupportsMultiResolution "OfxImageEffectPropSupportsMultiResolution"
/* When this is off, the host has to ask for whole frames instead of parts of them. */
#define kOfxImageEffectPropSupportsTiles "OfxImageEffectPropSupportsTiles"
#define kOfxImageEffectPropTemporalClipAccess "OfxImageEffectPropTemporalClipAccess"
#define kOfxImageEffectPluginPropFieldRenderTwiceAlways "OfxImageEffectPluginPropFieldRenderTwiceAlways"
#define kOfxImageEffectPropSupportsMultipleClipPARs "OfxImageEffectPropSupportsMultipleClipPARs"
/* The standard spells the value without "Supports". */
#define kOfxImageEffectPropSupportsMultipleClipDepths "OfxImageEffectPropMultipleClipDepths"
/* Two doubles, one for each axis. Lengths in scale-independent units must be multiplied by it: at
   0.5, a radius of 100 covers 50 pixels. */
#define kOfxImageEffectPropRenderScale "OfxImageEffectPropRenderScale"
/* Four ints in the order of OfxRectI. The render action must fill this area and not write outside
   it. */
#define kOfxImageEffectPropRenderWindow "OfxImageEffectPropRenderWindow"
#define kOfxImageEffectPropFieldToRender "OfxImageEffectPropFieldToRender"
#define kOfxImageEffectPropSequentialRenderStatus "OfxImageEffectPropSequentialRenderStatus"
#define kOfxImageEffectPropInteractiveRenderStatus "OfxImageEffectPropInteractiveRenderStatus"
#define kOfxImageEffectPropFrameRange "OfxImageEffectPropFrameRange"
#define kOfxImageEffectPropFrameStep "OfxImageEffectPropFrameStep"
#define kOfxImageEffectPropRegionOfDefinition "OfxImageEffectPropRegionOfDefinition"
#define kOfxImageEffectPropRegionOfInterest "OfxImageEffectPropRegionOfInterest"
#define kOfxImageEffectPropPreMultiplication "OfxImageEffectPropPreMultiplication"
#define kOfxImageEffectPropComponents "OfxImageEffectPropComponents"
#define kOfxImageEffectPropPixelDepth "OfxImageEffectPropPixelDepth"
/* Out-argument of the clip preferences action: the output differs from frame to frame. */
#define kOfxImageEffectFrameVarying "OfxImageEffectFrameVarying"
/* Fixed clip names that both sides look up by exact text, so they are not labels that may be
   reworded. */
#define kOfxImageEffectOutputClipName "Output"
#define kOfxImageEffectSimpleSourceClipName "Source"

#define kOfxBitDepthNone "OfxBitDepthNone"
#define kOfxBitDepthByte "OfxBitDepthByte"
#define kOfxBitDepthShort "OfxBitDepthShort"
#define kOfxBitDepthHalf "OfxBitDepthHalf"
#define kOfxBitDepthFloat "OfxBitDepthFloat"
#define kOfxImageComponentNone "OfxImageComponentNone"
#define kOfxImageComponentRGBA "OfxImageComponentRGBA"
#define kOfxImageComponentRGB "OfxImageComponentRGB"
#define kOfxImageComponentAlpha "OfxImageComponentAlpha"
#define kOfxImageOpaque "OfxImageOpaque"
/* The value does not follow the name: it has "Alpha" in it and a small m. The field names below
   differ too, as their values lack "Image". Building such a string from the constant's name would
   give one that the other side does not know. */
#define kOfxImagePreMultiplied "OfxImageAlphaPremultiplied"
#define kOfxImageUnPreMultiplied "OfxImageAlphaUnPremultiplied"
#define kOfxImageFieldNone "OfxFieldNone"
#define kOfxImageFieldBoth "OfxFieldBoth"
#define kOfxImageFieldLower "OfxFieldLower"
#define kOfxImageFieldUpper "OfxFieldUpper"

/* Clips and images (reference: "Clip Properties", "Image Properties") */
#define kOfxImageClipPropOptional "OfxImageClipPropOptional"
#define kOfxImageClipPropIsMask "OfxImageClipPropIsMask"
/* To be checked before fetching from an optional clip, since an unconnected one has no image to
   give. */
#define kOfxImageClipPropConnected "OfxImageClipPropConnected"
/* Points at the pixel (x1, y1) of the bounds, which is the bottom left one, not at (0, 0). When
   one of the GPU modes below is enabled for the render, it is a buffer of that GPU interface and
   must not be read as ordinary memory. */
#define kOfxImagePropData "OfxImagePropData"
#define kOfxImagePropBounds "OfxImagePropBounds"
#define kOfxImagePropRegionOfDefinition "OfxImagePropRegionOfDefinition"
/* The distance from one row to the next, which may include padding and may be negative. Pixel (x,
   y) lies at data + (y - y1) * rowBytes + (x - x1) * bytesPerPixel. A packed float RGBA row of
   1920 pixels takes 1920 * 16 = 30720 bytes, but code must not assume that rows are packed. */
#define kOfxImagePropRowBytes "OfxImagePropRowBytes"
#define kOfxImagePropPixelAspectRatio "OfxImagePropPixelAspectRatio"
#define kOfxImagePropField "OfxImagePropField"
#define kOfxImagePropUniqueIdentifier "OfxImagePropUniqueIdentifier"

/* GPU render on buffers (reference 1.5: "OpenCL Rendering", "Metal Rendering", "CUDA Rendering") */
#define kOfxImageEffectPropOpenCLRenderSupported "OfxImageEffectPropOpenCLRenderSupported"
/* "Supported" is declared ahead of time by each side, while "Enabled" is set for a single render
   and decides what the image data pointers mean in it. */
#define kOfxImageEffectPropOpenCLEnabled "OfxImageEffectPropOpenCLEnabled"
/* The queue belongs to the host; the plug-in puts its work on it so that the work runs in order
   with the host's own. */
#define kOfxImageEffectPropOpenCLCommandQueue "OfxImageEffectPropOpenCLCommandQueue"
#define kOfxImageEffectPropMetalRenderSupported "OfxImageEffectPropMetalRenderSupported"
#define kOfxImageEffectPropMetalEnabled "OfxImageEffectPropMetalEnabled"
#define kOfxImageEffectPropMetalCommandQueue "OfxImageEffectPropMetalCommandQueue"
#define kOfxImageEffectPropCudaRenderSupported "OfxImageEffectPropCudaRenderSupported"
/* Unlike OpenCL and Metal, CUDA has no queue property in this header. */
#define kOfxImageEffectPropCudaEnabled "OfxImageEffectPropCudaEnabled"

/* ---- Parameters (reference: "Parameter Types", "Parameter Properties") ---- */
#define kOfxParamTypeInteger "OfxParamTypeInteger"
#define kOfxParamTypeDouble "OfxParamTypeDouble"
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
/* The value is an int, the zero-based index of the option, so putting a new option in the middle
   changes what saved values mean. */
#define kOfxParamTypeChoice "OfxParamTypeChoice"
#define kOfxParamTypeString "OfxParamTypeString"
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamTypePage "OfxParamTypePage"
/* Holds no value; a press arrives as kOfxActionInstanceChanged with the button's name. */
#define kOfxParamTypePushButton "OfxParamTypePushButton"

#define kOfxParamPropType "OfxParamPropType"
#define kOfxParamPropScriptName "OfxParamPropScriptName"
#define kOfxParamPropHint "OfxParamPropHint"
#define kOfxParamPropDefault "OfxParamPropDefault"
#define kOfxParamPropMin "OfxParamPropMin"
#define kOfxParamPropMax "OfxParamPropMax"
/* The display limits set the range of the slider, while kOfxParamPropMin and kOfxParamPropMax
   limit the value itself. */
#define kOfxParamPropDisplayMin "OfxParamPropDisplayMin"
#define kOfxParamPropDisplayMax "OfxParamPropDisplayMax"
#define kOfxParamPropIncrement "OfxParamPropIncrement"
#define kOfxParamPropDigits "OfxParamPropDigits"
#define kOfxParamPropDoubleType "OfxParamPropDoubleType"
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
#define kOfxParamDoubleTypeScale "OfxParamDoubleTypeScale"
#define kOfxParamPropParent "OfxParamPropParent"
#define kOfxParamPropSecret "OfxParamPropSecret"
#define kOfxParamPropEnabled "OfxParamPropEnabled"
#define kOfxParamPropAnimates "OfxParamPropAnimates"
/* Set to 0 for parameters that do not affect the picture, so that changing them causes no new
   render. */
#define kOfxParamPropEvaluateOnChange "OfxParamPropEvaluateOnChange"
/* The spelling is the standard's, in the name and in the value; correcting the string would make
   the host miss the property. */
#define kOfxParamPropPersistant "OfxParamPropPersistant"
#define kOfxParamPropCanUndo "OfxParamPropCanUndo"
/* Holds one string per option, each set at its own index; the number of options is the dimension
   of the property. */
#define kOfxParamPropChoiceOption "OfxParamPropChoiceOption"
#define kOfxParamPropChoiceOrder "OfxParamPropChoiceOrder"
#define kOfxParamPropGroupOpen "OfxParamPropGroupOpen"
#define kOfxParamPropStringMode "OfxParamPropStringMode"
#define kOfxParamStringIsSingleLine "OfxParamStringIsSingleLine"
#define kOfxParamStringIsMultiLine "OfxParamStringIsMultiLine"

/* ---- Message types (reference: "Message Suite") ---- */
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
/* The answer comes back as the status of the message call, kOfxStatReplyYes or kOfxStatReplyNo. */
#define kOfxMessageQuestion "OfxMessageQuestion"
#define kOfxMessageFatal "OfxMessageFatal"

/* ---- Suites (reference: "Suites") ---- */
#define kOfxPropertySuite "OfxPropertySuite"
#define kOfxImageEffectSuite "OfxImageEffectSuite"
#define kOfxParameterSuite "OfxParameterSuite"
#define kOfxMemorySuite "OfxMemorySuite"
#define kOfxMultiThreadSuite "OfxMultiThreadSuite"
/* The name carries no version: OfxMessageSuiteV1 and OfxMessageSuiteV2 are both asked for under
   this name, and the number passed to fetchSuite selects the struct. */
#define kOfxMessageSuite "OfxMessageSuite"

typedef struct OfxImageEffectStruct* OfxImageEffectHandle;
typedef struct OfxImageClipStruct* OfxImageClipHandle;
typedef struct OfxImageMemoryStruct* OfxImageMemoryHandle;
typedef struct OfxParamStruct* OfxParamHandle;
typedef struct OfxParamSetStruct* OfxParamSetHandle;
typedef struct OfxMutex* OfxMutexHandle;

/* reference: "The Property Suite" (OfxPropertySuiteV1) */
typedef struct OfxPropertySuiteV1 {
    /* In this table, index counts from 0 within a property that can hold several values, such as
       the four of a render window. Functions are found by their position in the struct, so entries
       must not be reordered. */
    OfxStatus (*propSetPointer)(OfxPropertySetHandle properties, const char* property, int index, void* value);
    OfxStatus (*propSetString)(OfxPropertySetHandle properties, const char* property, int index, const char* value);
    OfxStatus (*propSetDouble)(OfxPropertySetHandle properties, const char* property, int index, double value);
    OfxStatus (*propSetInt)(OfxPropertySetHandle properties, const char* property, int index, int value);
    /* The forms ending in N transfer the first count values in one call, so the array must hold at
       least count entries. */
    OfxStatus (*propSetPointerN)(OfxPropertySetHandle properties, const char* property, int count, void* const* value);
    OfxStatus (*propSetStringN)(OfxPropertySetHandle properties, const char* property, int count,
                                const char* const* value);
    OfxStatus (*propSetDoubleN)(OfxPropertySetHandle properties, const char* property, int count, const double* value);
    OfxStatus (*propSetIntN)(OfxPropertySetHandle properties, const char* property, int count, const int* value);
    OfxStatus (*propGetPointer)(OfxPropertySetHandle properties, const char* property, int index, void** value);
    /* Hands out a pointer to a string that the host owns; the caller must not free or change it,
       and should copy it if it is needed later. */
    OfxStatus (*propGetString)(OfxPropertySetHandle properties, const char* property, int index, char** value);
    OfxStatus (*propGetDouble)(OfxPropertySetHandle properties, const char* property, int index, double* value);
    OfxStatus (*propGetInt)(OfxPropertySetHandle properties, const char* property, int index, int* value);
    OfxStatus (*propGetPointerN)(OfxPropertySetHandle properties, const char* property, int count, void** value);
    OfxStatus (*propGetStringN)(OfxPropertySetHandle properties, const char* property, int count, char** value);
    OfxStatus (*propGetDoubleN)(OfxPropertySetHandle properties, const char* property, int count, double* value);
    OfxStatus (*propGetIntN)(OfxPropertySetHandle properties, const char* property, int count, int* value);
    OfxStatus (*propReset)(OfxPropertySetHandle properties, const char* property);
    /* Gives the number of values held, which is the bound for loops over index. */
    OfxStatus (*propGetDimension)(OfxPropertySetHandle properties, const char* property, int* count);
} OfxPropertySuiteV1;

/* reference: "The OFX Image Effect Suite" (OfxImageEffectSuiteV1) */
typedef struct OfxImageEffectSuiteV1 {
    OfxStatus (*getPropertySet)(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle);
    OfxStatus (*getParamSet)(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet);
    /* Used while describing in a context, and it yields the properties of a descriptor. On an
       instance, clipGetHandle looks the clip up by the same name. */
    OfxStatus (*clipDefine)(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet);
    OfxStatus (*clipGetHandle)(OfxImageEffectHandle imageEffect, const char* name, OfxImageClipHandle* clip,
                               OfxPropertySetHandle* propertySet);
    OfxStatus (*clipGetPropertySet)(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle);
    /* The image comes back as a property set, from which data, bounds and row bytes are read. A
       null region leaves the choice of area to the host. Each image fetched must be handed to
       clipReleaseImage, also when the render stops early, and its data must not be used after
       that. */
    OfxStatus (*clipGetImage)(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                              OfxPropertySetHandle* imageHandle);
    OfxStatus (*clipReleaseImage)(OfxPropertySetHandle imageHandle);
    OfxStatus (*clipGetRegionOfDefinition)(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds);
    /* Returns a plain flag and not a status: non-zero means that the render should stop. Long
       renders ask this from time to time. */
    int (*abort)(OfxImageEffectHandle imageEffect);
    /* Gives a handle and not an address. The order is alloc, lock to get a pointer, unlock, free;
       the pointer is good only between lock and unlock. */
    OfxStatus (*imageMemoryAlloc)(OfxImageEffectHandle instanceHandle, size_t nBytes,
                                  OfxImageMemoryHandle* memoryHandle);
    OfxStatus (*imageMemoryFree)(OfxImageMemoryHandle memoryHandle);
    OfxStatus (*imageMemoryLock)(OfxImageMemoryHandle memoryHandle, void** returnedPtr);
    OfxStatus (*imageMemoryUnlock)(OfxImageMemoryHandle memoryHandle);
} OfxImageEffectSuiteV1;

/* reference: "The OFX Parameters Suite" (OfxParameterSuiteV1) */
typedef struct OfxParameterSuiteV1 {
    OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                             OfxPropertySetHandle* propertySet);
    /* Finds a parameter by the name given to paramDefine. The property set is an optional extra
       result, and null may be passed for it. */
    OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                                OfxPropertySetHandle* propertySet);
    OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle);
    OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle* propHandle);
    /* The trailing arguments are pointers whose types must match the parameter: int* for integer,
       boolean and choice, double* for double, char** for string. The compiler cannot check them,
       so a wrong type corrupts memory instead of failing to build. */
    OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
    /* The time is a declared argument and is converted to double as usual; the pointers after it
       are not checked, as in paramGetValue. */
    OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
    /* Takes the values themselves, not pointers. A double parameter needs 1.0 and not 1, because
       an int passed through the ellipsis is not converted. */
    OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
    OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
    OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int* numberOfKeys);
    OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time);
    /* A negative direction looks for the nearest key before the time, 0 for a key exactly at it,
       and a positive one for the nearest key after it. */
    OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int* index);
    OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
    OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
    /* The destination comes first. Both handles have the same type, so swapping them compiles and
       overwrites the wrong parameter. */
    OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                           const OfxRangeD* frameRange);
    /* Groups the changes up to paramEditEnd into one undo step shown under this name; each begin
       needs its end. */
    OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char* name);
    OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

/* reference: "The OFX Memory Suite" (OfxMemorySuiteV1) */
typedef struct OfxMemorySuiteV1 {
    /* The memory comes from the host's allocator, so it must go back through memoryFree and not
       through free or delete. */
    OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
    OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

/* reference: "The OFX Multi-Threading Suite" (OfxMultiThreadSuiteV1) */
typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadMax, void* customArg);
typedef struct OfxMultiThreadSuiteV1 {
    /* Runs func on up to nThreads threads and returns when all have finished, so customArg may
       point to the caller's stack. Each call splits the work by its own index and threadMax: with
       8 threads, 1080 rows give 135 each, and index 2 takes rows 270 to 404. */
    OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg);
    OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
    OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
    int (*multiThreadIsSpawnedThread)(void);
    OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
    /* The const applies to the handle and not to the mutex behind it, so locking and destroying
       through it are allowed. */
    OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
    OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
    OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
    OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;

/* reference: "The OFX Message Suite" (OfxMessageSuiteV1) */
typedef struct OfxMessageSuiteV1 {
    /* The format works as in printf, so text that may contain a percent sign has to be passed as
       an argument to "%s" and not as the format itself. */
    OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
} OfxMessageSuiteV1;

/* reference: "The OFX Message Suite" (OfxMessageSuiteV2: V1 plus persistent messages) */
typedef struct OfxMessageSuiteV2 {
    /* The same first entry as in V1; the two functions for persistent messages follow it. */
    OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
    /* The message stays on the effect until clearPersistentMessage is called, so a later success
       has to clear it. */
    OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId,
                                      const char* format, ...);
    OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

#ifdef __cplusplus
}  /* extern "C" */

/* The layouts a host and a plug-in exchange, on the LP64 systems we build for. */
static_assert(sizeof(OfxHost) == 2 * sizeof(void*), "OfxHost layout");
/* With 8-byte pointers the offsets checked here are 8, 16, 24, 28 and 32, and the total is 48. The
   version check at 24 also confirms the padding after apiVersion. */
static_assert(offsetof(OfxPlugin, apiVersion) == sizeof(void*), "OfxPlugin layout");
static_assert(offsetof(OfxPlugin, pluginIdentifier) == 2 * sizeof(void*), "OfxPlugin layout");
static_assert(offsetof(OfxPlugin, pluginVersionMajor) == 3 * sizeof(void*), "OfxPlugin layout");
static_assert(offsetof(OfxPlugin, pluginVersionMinor) == 3 * sizeof(void*) + sizeof(unsigned int),
              "OfxPlugin layout");
static_assert(offsetof(OfxPlugin, setHost) == 4 * sizeof(void*), "OfxPlugin layout");
static_assert(sizeof(OfxPlugin) == 6 * sizeof(void*), "OfxPlugin layout");
/* Shows that the rectangles have no padding, so they match plain arrays of four numbers. */
static_assert(sizeof(OfxRectI) == 4 * sizeof(int) && sizeof(OfxRectD) == 4 * sizeof(double), "rect layout");
static_assert(sizeof(OfxPointD) == 2 * sizeof(double) && sizeof(OfxRangeD) == 2 * sizeof(double), "pair layout");
/* The size counts the entries, here 18 * 8 = 144 bytes, so one that is added or lost stops the
   build. Two swapped entries keep the size and are not noticed, so order needs care by hand in all
   the suites. */
static_assert(sizeof(OfxPropertySuiteV1) == 18 * sizeof(void*), "property suite: 18 functions");
static_assert(sizeof(OfxImageEffectSuiteV1) == 13 * sizeof(void*), "image effect suite: 13 functions");
static_assert(sizeof(OfxParameterSuiteV1) == 18 * sizeof(void*), "parameter suite: 18 functions");
static_assert(sizeof(OfxMemorySuiteV1) == 2 * sizeof(void*), "memory suite: 2 functions");
static_assert(sizeof(OfxMultiThreadSuiteV1) == 9 * sizeof(void*), "multithread suite: 9 functions");
static_assert(sizeof(OfxMessageSuiteV1) == sizeof(void*), "message suite: 1 function");
static_assert(sizeof(OfxMessageSuiteV2) == 3 * sizeof(void*), "message suite V2: 3 functions");
#endif

#endif /* VXAI_OPENFX_OFXAPI_H */
