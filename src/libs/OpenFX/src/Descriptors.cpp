/*
 * Turns describe-time calls on effect, clip and parameter descriptors into writes on property sets
 * that the host owns. An effect descriptor finds its own set from the host's handle; defining a
 * clip or parameter asks the host for another set and wraps it in a new descriptor object. The
 * setters keep nothing themselves, so what was described lives in the host's sets. The effect
 * descriptor owns the other descriptors, and the pointers it hands out last no longer than it
 * does.
 */
#include "OpenFX/OfxHostExtensions.h"
#include "Private.h"

namespace OFX {

// ---- Parameters -------------------------------------------------------------------------

void ParamDescriptor::setLabel(const std::string& label) { _props.propSetString(kOfxPropLabel, label); }
void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                const std::string& longLabel) {
    _props.propSetString(kOfxPropLabel, label);
    // The trailing false marks a write the host may refuse without ending the describe step, while
    // the plain label above has to succeed.
    _props.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
    _props.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}
void ParamDescriptor::setHint(const std::string& hint) { _props.propSetString(kOfxParamPropHint, hint); }
void ParamDescriptor::setScriptName(const std::string& n) { _props.propSetString(kOfxParamPropScriptName, n); }
void ParamDescriptor::setIsSecret(bool secret) { _props.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void ParamDescriptor::setEnabled(bool enabled) { _props.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
// The link to the group is its name, not a pointer, so the child does not depend on the group
// descriptor staying alive.
void ParamDescriptor::setParent(const GroupParamDescriptor& group) {
    _props.propSetString(kOfxParamPropParent, group.getName());
}

void ValueParamDescriptor::setAnimates(bool a) { _props.propSetInt(kOfxParamPropAnimates, a ? 1 : 0); }
void ValueParamDescriptor::setEvaluateOnChange(bool e) {
    _props.propSetInt(kOfxParamPropEvaluateOnChange, e ? 1 : 0);
}

void DoubleParamDescriptor::setDefault(double v) { _props.propSetDouble(kOfxParamPropDefault, v); }
// The limits are two separate writes and are not compared here, so the caller has to pass min no
// greater than max.
void DoubleParamDescriptor::setRange(double min, double max) {
    _props.propSetDouble(kOfxParamPropMin, min);
    _props.propSetDouble(kOfxParamPropMax, max);
}
void DoubleParamDescriptor::setDisplayRange(double min, double max) {
    _props.propSetDouble(kOfxParamPropDisplayMin, min);
    _props.propSetDouble(kOfxParamPropDisplayMax, max);
}
void DoubleParamDescriptor::setIncrement(double v) { _props.propSetDouble(kOfxParamPropIncrement, v); }
void DoubleParamDescriptor::setDigits(int digits) { _props.propSetInt(kOfxParamPropDigits, digits); }
void DoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
    _props.propSetString(kOfxParamPropDoubleType,
                         type == eDoubleTypeScale ? kOfxParamDoubleTypeScale : kOfxParamDoubleTypePlain);
}

void BooleanParamDescriptor::setDefault(bool v) { _props.propSetInt(kOfxParamPropDefault, v ? 1 : 0); }

// The default is a zero-based position in the order of the appendOption calls, so changing that
// order changes which option it selects.
void ChoiceParamDescriptor::setDefault(int index) { _props.propSetInt(kOfxParamPropDefault, index); }
void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& label,
                                         const std::string& order) {
    // The count is read once, before the first write, because adding the option raises it. With
    // two options present n is 2, so the third option and its order value both go to index 2.
    const int n = getNOptions();
    _props.propSetString(kOfxParamPropChoiceOption, option, n);
    if (!order.empty()) _props.propSetString(kOfxParamPropChoiceOrder, order, n, false);
}
int ChoiceParamDescriptor::getNOptions() { return _props.propGetDimensionOr0(kOfxParamPropChoiceOption); }
void ChoiceParamDescriptor::resetOptions() {
    // Only the host's list needs resetting: appendOption asks the host for the count each time, so
    // there is no local counter to clear.
    Private::Check(Private::PropertySuite().propReset(_props.propSetHandle(), kOfxParamPropChoiceOption));
}

void StringParamDescriptor::setDefault(const std::string& v) { _props.propSetString(kOfxParamPropDefault, v); }

void PushButtonParamDescriptor::setActionOnMainThread(bool onMainThread) {
    _props.propSetInt(kVxaiOfxParamPropActionOnMainThread, onMainThread ? 1 : 0, 0, false);
}

void GroupParamDescriptor::setOpen(bool open) { _props.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

// ---- Clips ------------------------------------------------------------------------------

namespace {

// Appends value to a multi-valued string property unless it holds it already:
// hosts describe a plug-in more than once on the same descriptor (when they
// scan and again when they load), and each describe must leave the same set.
void AppendOnce(PropertySet& props, const char* name, const std::string& value) {
    // Valid indices run from 0 to n - 1, so writing at n extends the list. With "A" and "B"
    // stored, adding "B" returns at i = 1 and adding "C" writes index 2.
    const int n = props.propGetDimensionOr0(name);
    for (int i = 0; i < n; ++i)
        if (props.propGetString(name, i) == value) return;
    props.propSetString(name, value, n);
}

}  // namespace

void ClipDescriptor::addSupportedComponent(PixelComponentEnum c) {
    AppendOnce(_props, kOfxImageEffectPropSupportedComponents, MapPixelComponentToString(c));
}
void ClipDescriptor::setTemporalClipAccess(bool a) {
    _props.propSetInt(kOfxImageEffectPropTemporalClipAccess, a ? 1 : 0);
}
void ClipDescriptor::setSupportsTiles(bool t) { _props.propSetInt(kOfxImageEffectPropSupportsTiles, t ? 1 : 0); }
void ClipDescriptor::setIsMask(bool m) { _props.propSetInt(kOfxImageClipPropIsMask, m ? 1 : 0); }
void ClipDescriptor::setOptional(bool o) { _props.propSetInt(kOfxImageClipPropOptional, o ? 1 : 0); }
// Writes index 0 on each call, so a second call replaces the first colourspace and does not add to
// it.
void ClipDescriptor::setCompatibleColourspace(const std::string& colourspace) {
    _props.propSetString(kVxaiOfxClipPropCompatibleColourspaces, colourspace, 0, false);
}

// ---- The effect -------------------------------------------------------------------------

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : _handle(handle) {
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ImageEffectSuite().getPropertySet(handle, &props));
    _props = PropertySet(props);
}

// Frees the descriptors held in _clips and _params, after which pointers from the define calls
// dangle. What the host has recorded stays, since nothing here tells it to undo a definition.
ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label) { _props.propSetString(kOfxPropLabel, label); }
void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
    _props.propSetString(kOfxPropLabel, label);
    _props.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
    _props.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}
void ImageEffectDescriptor::setPluginGrouping(const std::string& g) {
    _props.propSetString(kOfxImageEffectPluginPropGrouping, g);
}
void ImageEffectDescriptor::setPluginDescription(const std::string& d) {
    _props.propSetString(kOfxPropPluginDescription, d, 0, false);
}
void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
    AppendOnce(_props, kOfxImageEffectPropSupportedContexts, MapContextToString(context));
}
void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
    AppendOnce(_props, kOfxImageEffectPropSupportedPixelDepths, MapBitDepthToString(depth));
}
void ImageEffectDescriptor::setSingleInstance(bool v) {
    _props.propSetInt(kOfxImageEffectPluginPropSingleInstance, v ? 1 : 0);
}
void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
    // The array is indexed by the enum's numeric value, so its order has to match
    // RenderSafetyEnum: 0 is unsafe, 1 instance safe, 2 fully safe. A new enum value needs an
    // entry here, or the index runs past the end.
    const char* names[] = {kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe,
                           kOfxImageEffectRenderFullySafe};
    _props.propSetString(kOfxImageEffectPluginRenderThreadSafety, names[safety]);
}
void ImageEffectDescriptor::setHostFrameThreading(bool v) {
    _props.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, v ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultiResolution(bool v) {
    _props.propSetInt(kOfxImageEffectPropSupportsMultiResolution, v ? 1 : 0);
}
// Same property name as ClipDescriptor::setSupportsTiles, but written to the effect's own set, so
// the two settings are independent. setTemporalClipAccess is split between effect and clip in the
// same way.
void ImageEffectDescriptor::setSupportsTiles(bool v) {
    _props.propSetInt(kOfxImageEffectPropSupportsTiles, v ? 1 : 0);
}
void ImageEffectDescriptor::setTemporalClipAccess(bool v) {
    _props.propSetInt(kOfxImageEffectPropTemporalClipAccess, v ? 1 : 0);
}
void ImageEffectDescriptor::setRenderTwiceAlways(bool v) {
    _props.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, v ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool v) {
    _props.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, v ? 1 : 0);
}
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool v) {
    _props.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, v ? 1 : 0);
}
// The GPU render properties are strings "true"/"false" and unknown to hosts
// older than the GPU additions, which ignore them.
void ImageEffectDescriptor::setSupportsOpenCLRender(bool v) {
    _props.propSetString(kOfxImageEffectPropOpenCLRenderSupported, v ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setSupportsMetalRender(bool v) {
    _props.propSetString(kOfxImageEffectPropMetalRenderSupported, v ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setSupportsCudaRender(bool v) {
    _props.propSetString(kOfxImageEffectPropCudaRenderSupported, v ? "true" : "false", 0, false);
}
void ImageEffectDescriptor::setCanReportVramRequirement(bool v) {
    _props.propSetInt(kVxaiOfxPropCanReportVramRequirement, v ? 1 : 0, 0, false);
}

ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ImageEffectSuite().clipDefine(_handle, name.c_str(), &props));
    // Held by unique_ptr, so when the vector grows only the owners move and pointers returned
    // earlier stay valid.
    _clips.push_back(std::make_unique<ClipDescriptor>(name, props));
    return _clips.back().get();
}

OfxPropertySetHandle ImageEffectDescriptor::defineParamProps(const char* type, const std::string& name) {
    // Fetched for the first parameter and reused for later ones, so an effect that defines no
    // parameters never asks for the set.
    if (!_paramSet) Private::Check(Private::ImageEffectSuite().getParamSet(_handle, &_paramSet));
    OfxPropertySetHandle props = nullptr;
    Private::Check(Private::ParameterSuite().paramDefine(_paramSet, type, name.c_str(), &props));
    return props;
}

namespace {
template <class T>
T* Keep(std::vector<std::unique_ptr<ParamDescriptor>>& params, std::unique_ptr<T> p) {
    // Taken before the move, which leaves p null. The caller gets the concrete type back while the
    // list stores the base, so ParamDescriptor needs a virtual destructor for the derived part to
    // be destroyed properly.
    T* raw = p.get();
    params.push_back(std::move(p));
    return raw;
}
}  // namespace

// defineParamProps runs first, as an argument, so if the host refuses, the exception leaves
// _params as it was. The type constant and the descriptor class have to be changed together, here
// and in each define method below.
DoubleParamDescriptor* ImageEffectDescriptor::defineDoubleParam(const std::string& name) {
    return Keep(_params, std::make_unique<DoubleParamDescriptor>(name, defineParamProps(kOfxParamTypeDouble, name)));
}
BooleanParamDescriptor* ImageEffectDescriptor::defineBooleanParam(const std::string& name) {
    return Keep(_params,
                std::make_unique<BooleanParamDescriptor>(name, defineParamProps(kOfxParamTypeBoolean, name)));
}
ChoiceParamDescriptor* ImageEffectDescriptor::defineChoiceParam(const std::string& name) {
    return Keep(_params, std::make_unique<ChoiceParamDescriptor>(name, defineParamProps(kOfxParamTypeChoice, name)));
}
StringParamDescriptor* ImageEffectDescriptor::defineStringParam(const std::string& name) {
    return Keep(_params, std::make_unique<StringParamDescriptor>(name, defineParamProps(kOfxParamTypeString, name)));
}
PushButtonParamDescriptor* ImageEffectDescriptor::definePushButtonParam(const std::string& name) {
    return Keep(_params, std::make_unique<PushButtonParamDescriptor>(
                             name, defineParamProps(kOfxParamTypePushButton, name)));
}
// A group is kept in the same list as the other parameters. Children join it through setParent,
// which needs this descriptor, so the group is defined first.
GroupParamDescriptor* ImageEffectDescriptor::defineGroupParam(const std::string& name) {
    return Keep(_params, std::make_unique<GroupParamDescriptor>(name, defineParamProps(kOfxParamTypeGroup, name)));
}

}  // namespace OFX
