#pragma once
// Our C++ layer over the OpenFX C interface for image-effect plug-ins: a
// factory per effect, descriptors for the description actions, and the
// instance classes (effect, clips, images, parameters) for everything after.
// The bundle's two exported entry points and the action dispatcher live in
// this library; a plug-in supplies OFX::Plugin::getPluginIDs and its factories.
//
// Every action runs inside the dispatcher's catch-all: an exception thrown by
// a plug-in's code becomes a status for the host (Exception::Suite its own
// status, std::bad_alloc kOfxStatErrMemory, anything else kOfxStatFailed).

#include "OpenFX/OfxApi.h"

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OFX {

enum ContextEnum { eContextNone, eContextGenerator, eContextFilter, eContextTransition, eContextPaint,
                   eContextGeneral, eContextRetimer };
enum BitDepthEnum { eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat };
enum PixelComponentEnum { ePixelComponentNone, ePixelComponentRGBA, ePixelComponentRGB, ePixelComponentAlpha };
enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };
enum DoubleTypeEnum { eDoubleTypePlain, eDoubleTypeScale };
enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper };
enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

// The standard's names of the enumerations above ("" for eContextNone etc.).
const char* MapContextToString(ContextEnum context);
ContextEnum MapStringToContext(const std::string& text);  // eContextNone when unknown
const char* MapBitDepthToString(BitDepthEnum depth);
BitDepthEnum MapStringToBitDepth(const std::string& text);
const char* MapPixelComponentToString(PixelComponentEnum components);
PixelComponentEnum MapStringToPixelComponent(const std::string& text);

namespace Exception {
// A suite call that failed, carrying the status the dispatcher returns.
class Suite : public std::exception {
public:
    explicit Suite(OfxStatus status);
    // A property the host must supply and did not: the dispatcher logs it.
    Suite(OfxStatus status, const char* property);
    OfxStatus status() const { return _status; }
    const std::string& property() const { return _property; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    OfxStatus _status;
    std::string _property;
    std::string _what;
};
}  // namespace Exception

// Throws Exception::Suite with `status`.
[[noreturn]] void throwSuiteStatusException(OfxStatus status);
// The status's name ("kOfxStatFailed"), or "unknown status N".
std::string StatusName(OfxStatus status);

namespace Log {
// Writes the formatted line when `condition` holds (printf-style format). The
// line goes to the sink set below, standard error until one is set.
void error(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setSink(std::function<void(const std::string&)> sink);
}  // namespace Log

// What the host said about itself in the load action.
struct ImageEffectHostDescription {
    int APIVersionMajor = 1;
    int APIVersionMinor = 0;
    std::string hostName;
    std::string hostLabel;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionMicro = 0;
    std::string versionLabel;
    bool supportsOpenCLRender = false;
    bool supportsMetalRender = false;
    bool supportsCudaRender = false;
};
// Valid from the load action on; before it, every field keeps its default.
const ImageEffectHostDescription* getImageEffectHostDescription();
// Whether the host hands out `suite` in `version` (asked again each call).
bool hostOffersSuite(const char* suite, int version);

// A property set of the host: typed access by name and index. Failures throw
// Exception::Suite unless `throwOnFailure` is false (then setters do nothing
// and getters return zero/empty). The ...Or getters read a property the
// standard gives a default, which a host may leave unset: they answer
// `fallback` when the host does not hold the property or the index
// (kOfxStatErrUnknown, kOfxStatErrBadIndex) without a word, and also on any
// other failure, which they log.
class PropertySet {
public:
    explicit PropertySet(OfxPropertySetHandle handle = nullptr) : _handle(handle) {}
    OfxPropertySetHandle propSetHandle() const { return _handle; }

    void propSetString(const char* property, const std::string& value, int index = 0, bool throwOnFailure = true);
    void propSetDouble(const char* property, double value, int index = 0, bool throwOnFailure = true);
    void propSetInt(const char* property, int value, int index = 0, bool throwOnFailure = true);
    void propSetPointer(const char* property, void* value, int index = 0, bool throwOnFailure = true);
    std::string propGetString(const char* property, int index = 0, bool throwOnFailure = true) const;
    double propGetDouble(const char* property, int index = 0, bool throwOnFailure = true) const;
    int propGetInt(const char* property, int index = 0, bool throwOnFailure = true) const;
    void* propGetPointer(const char* property, int index = 0, bool throwOnFailure = true) const;
    int propGetDimension(const char* property, bool throwOnFailure = true) const;
    std::string propGetStringOr(const char* property, const std::string& fallback, int index = 0) const;
    double propGetDoubleOr(const char* property, double fallback, int index = 0) const;
    int propGetIntOr(const char* property, int fallback, int index = 0) const;
    // The count of values; 0 for a property the host does not hold.
    int propGetDimensionOr0(const char* property) const;

private:
    OfxPropertySetHandle _handle;
};

// ---- Description -------------------------------------------------------------

class GroupParamDescriptor;

class ParamDescriptor {
public:
    ParamDescriptor(std::string name, OfxPropertySetHandle props) : _name(std::move(name)), _props(props) {}
    virtual ~ParamDescriptor() = default;
    const std::string& getName() const { return _name; }
    PropertySet& getPropertySet() { return _props; }

    void setLabel(const std::string& label);  // the label only
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setHint(const std::string& hint);
    void setScriptName(const std::string& scriptName);
    void setIsSecret(bool secret);
    void setEnabled(bool enabled);
    void setParent(const GroupParamDescriptor& group);

protected:
    std::string _name;
    PropertySet _props;
};

class ValueParamDescriptor : public ParamDescriptor {
public:
    using ParamDescriptor::ParamDescriptor;
    void setAnimates(bool animates);
    void setEvaluateOnChange(bool evaluate);
};

class DoubleParamDescriptor : public ValueParamDescriptor {
public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(double value);
    void setRange(double min, double max);
    void setDisplayRange(double min, double max);
    void setIncrement(double increment);
    void setDigits(int digits);
    void setDoubleType(DoubleTypeEnum type);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(int index);
    // Appends an option; a non-empty `label` is kept by hosts that know option
    // labels, an empty `order` leaves the host's order.
    void appendOption(const std::string& option, const std::string& label = "", const std::string& order = "");
    int getNOptions();
    void resetOptions();
};

class StringParamDescriptor : public ValueParamDescriptor {
public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(const std::string& value);
};

class PushButtonParamDescriptor : public ParamDescriptor {
public:
    using ParamDescriptor::ParamDescriptor;
    // Host extension (OfxHostExtensions.h); ignored by hosts that lack it.
    void setActionOnMainThread(bool onMainThread);
};

class GroupParamDescriptor : public ParamDescriptor {
public:
    using ParamDescriptor::ParamDescriptor;
    void setOpen(bool open);
};

class ClipDescriptor {
public:
    ClipDescriptor(std::string name, OfxPropertySetHandle props) : _name(std::move(name)), _props(props) {}
    const std::string& getName() const { return _name; }
    PropertySet& getPropertySet() { return _props; }
    void addSupportedComponent(PixelComponentEnum components);
    void setTemporalClipAccess(bool access);
    void setSupportsTiles(bool tiles);
    void setIsMask(bool mask);
    void setOptional(bool optional);
    // Host extension (OfxHostExtensions.h); ignored by hosts that lack it.
    void setCompatibleColourspace(const std::string& colourspace);

private:
    std::string _name;
    PropertySet _props;
};

// The effect's descriptor in the describe actions; owns the clip and
// parameter descriptors it hands out.
class ImageEffectDescriptor {
public:
    explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
    ~ImageEffectDescriptor();
    OfxImageEffectHandle getImageEffectHandle() const { return _handle; }
    PropertySet& getPropertySet() { return _props; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setPluginGrouping(const std::string& grouping);
    void setPluginDescription(const std::string& description);
    void addSupportedContext(ContextEnum context);
    void addSupportedBitDepth(BitDepthEnum depth);
    void setSingleInstance(bool single);
    void setRenderThreadSafety(RenderSafetyEnum safety);
    void setHostFrameThreading(bool threading);
    void setSupportsMultiResolution(bool multiResolution);
    void setSupportsTiles(bool tiles);
    void setTemporalClipAccess(bool access);
    void setRenderTwiceAlways(bool twice);
    void setSupportsMultipleClipPARs(bool multiple);
    void setSupportsMultipleClipDepths(bool multiple);
    void setSupportsOpenCLRender(bool supported);
    void setSupportsMetalRender(bool supported);
    void setSupportsCudaRender(bool supported);
    // Host extension (OfxHostExtensions.h); ignored by hosts that lack it.
    void setCanReportVramRequirement(bool canReport);

    ClipDescriptor* defineClip(const std::string& name);
    DoubleParamDescriptor* defineDoubleParam(const std::string& name);
    BooleanParamDescriptor* defineBooleanParam(const std::string& name);
    ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
    StringParamDescriptor* defineStringParam(const std::string& name);
    PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
    GroupParamDescriptor* defineGroupParam(const std::string& name);

private:
    OfxPropertySetHandle defineParamProps(const char* type, const std::string& name);

    OfxImageEffectHandle _handle;
    PropertySet _props;
    OfxParamSetHandle _paramSet = nullptr;
    std::vector<std::unique_ptr<ClipDescriptor>> _clips;
    std::vector<std::unique_ptr<ParamDescriptor>> _params;
};

// ---- Instances -------------------------------------------------------------------

class ImageEffect;

class Image {
public:
    explicit Image(OfxPropertySetHandle props);  // takes over the host's image
    ~Image();                                    // releases it
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    PropertySet& getPropertySet() { return _props; }
    void* getPixelData() const { return _data; }
    OfxRectI getBounds() const { return _bounds; }
    int getRowBytes() const { return _rowBytes; }
    BitDepthEnum getPixelDepth() const { return _depth; }
    PixelComponentEnum getPixelComponents() const { return _components; }
    int getPixelComponentCount() const;
    OfxPointD getRenderScale() const { return _renderScale; }
    // The pixel at (x, y) in canonical coordinates, or null outside the bounds.
    void* getPixelAddress(int x, int y) const;

private:
    PropertySet _props;
    void* _data = nullptr;
    OfxRectI _bounds{};
    int _rowBytes = 0;
    BitDepthEnum _depth = eBitDepthNone;
    PixelComponentEnum _components = ePixelComponentNone;
    OfxPointD _renderScale{1, 1};
};

class Clip {
public:
    Clip(std::string name, OfxImageClipHandle handle, OfxPropertySetHandle props)
        : _name(std::move(name)), _handle(handle), _props(props) {}
    const std::string& name() const { return _name; }
    OfxImageClipHandle getHandle() const { return _handle; }
    PropertySet& getPropertySet() { return _props; }
    bool isConnected() const;
    BitDepthEnum getPixelDepth() const;
    PixelComponentEnum getPixelComponents() const;
    OfxRectD getRegionOfDefinition(double time) const;
    // The clip's image at `time`, or null when the host has none (unconnected,
    // out of range, aborted); the caller owns it.
    Image* fetchImage(double time);

private:
    std::string _name;
    OfxImageClipHandle _handle;
    PropertySet _props;
};

class Param {
public:
    Param(std::string name, OfxParamHandle handle, OfxPropertySetHandle props)
        : _name(std::move(name)), _handle(handle), _props(props) {}
    virtual ~Param() = default;
    const std::string& getName() const { return _name; }
    OfxParamHandle getHandle() const { return _handle; }
    PropertySet& getPropertySet() { return _props; }
    void setEnabled(bool enabled);
    bool getIsEnabled() const;
    void setIsSecret(bool secret);
    void setLabel(const std::string& label);
    void setHint(const std::string& hint);

protected:
    std::string _name;
    OfxParamHandle _handle;
    PropertySet _props;
};

class DoubleParam : public Param {
public:
    using Param::Param;
    double getValue() const;
    double getValueAtTime(double time) const;
    void setValue(double value);
    void setValueAtTime(double time, double value);
    void setDefault(double value);
};

class BooleanParam : public Param {
public:
    using Param::Param;
    bool getValue() const;
    bool getValueAtTime(double time) const;
    void setValue(bool value);
};

class ChoiceParam : public Param {
public:
    using Param::Param;
    int getValue() const;
    int getValueAtTime(double time) const;
    void setValue(int index);
    int getNOptions() const;
    std::string getOption(int index) const;
    void appendOption(const std::string& option, const std::string& label = "");
    void resetOptions();
};

class StringParam : public Param {
public:
    using Param::Param;
    std::string getValue() const;
    std::string getValueAtTime(double time) const;
    void setValue(const std::string& value);
};

class PushButtonParam : public Param {
public:
    using Param::Param;
};

class GroupParam : public Param {
public:
    using Param::Param;
};

// ---- Argument records of the instance actions ---------------------------------------

struct RenderArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
    OfxRectI renderWindow{};
    FieldEnum fieldToRender = eFieldNone;
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    bool isEnabledOpenCLRender = false;
    void* pOpenCLCmdQ = nullptr;
    bool isEnabledMetalRender = false;
    void* pMetalCmdQ = nullptr;
    bool isEnabledCudaRender = false;
    bool thumbnail = false;  // host extension
};

struct IsIdentityArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
    OfxRectI renderWindow{};
    FieldEnum fieldToRender = eFieldNone;
};

struct InstanceChangedArgs {
    InstanceChangeReason reason = eChangeUserEdit;
    double time = 0;
    OfxPointD renderScale{1, 1};
};

struct BeginSequenceRenderArguments {
    OfxRangeD frameRange{0, 0};
    double frameStep = 1;
    bool isInteractive = false;
    OfxPointD renderScale{1, 1};
};

struct EndSequenceRenderArguments {
    bool isInteractive = false;
    OfxPointD renderScale{1, 1};
};

struct RegionOfDefinitionArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
};

// Host extension (OfxHostExtensions.h): the host's question how much GPU
// memory a render needs, and the answer.
struct VRAMRequirementArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
};
struct VRAMRequirements {
    double bytes = 0;
    double extra = 0;
};

// What an effect says in the clip preferences action; the host keeps its
// defaults for everything not set.
class ClipPreferencesSetter {
public:
    explicit ClipPreferencesSetter(PropertySet out) : _out(out) {}
    void setOutputFrameVarying(bool varying);
    // True once anything was set.
    bool changed() const { return _changed; }

private:
    PropertySet _out;
    bool _changed = false;
};

// One instance of an effect. The dispatcher creates it through the factory,
// calls its virtual actions and deletes it on the destroy action.
class ImageEffect {
public:
    explicit ImageEffect(OfxImageEffectHandle handle);
    virtual ~ImageEffect();
    ImageEffect(const ImageEffect&) = delete;
    ImageEffect& operator=(const ImageEffect&) = delete;

    OfxImageEffectHandle getHandle() const { return _handle; }
    PropertySet& getPropertySet() { return _props; }
    ContextEnum getContext() const { return _context; }
    // True when the host asks the running render to stop.
    bool abort() const;
    void sendMessage(const char* type, const std::string& id, const std::string& text);
    // A message that stays on the effect until cleared (a render that cannot
    // be done): the host's persistent message where it has one, else one
    // ordinary message per new text. Clearing takes it away again.
    void setPersistentMessage(const char* type, const std::string& id, const std::string& text);
    void clearPersistentMessage();

    // The named clip or parameter; throws Exception::Suite when the host has
    // none of that name (or of another kind). The objects live as long as the effect.
    Clip* fetchClip(const std::string& name);
    DoubleParam* fetchDoubleParam(const std::string& name);
    BooleanParam* fetchBooleanParam(const std::string& name);
    ChoiceParam* fetchChoiceParam(const std::string& name);
    StringParam* fetchStringParam(const std::string& name);
    PushButtonParam* fetchPushButtonParam(const std::string& name);
    GroupParam* fetchGroupParam(const std::string& name);

    virtual void render(const RenderArguments& args) = 0;
    // True with the clip and time to pass through when the render would copy them.
    virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
    virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName) {}
    virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName) {}
    virtual void beginChanged(InstanceChangeReason reason) {}
    virtual void endChanged(InstanceChangeReason reason) {}
    virtual void syncPrivateData() {}
    virtual void purgeCaches() {}
    virtual void beginEdit() {}
    virtual void endEdit() {}
    virtual void beginSequenceRender(const BeginSequenceRenderArguments& args) {}
    virtual void endSequenceRender(const EndSequenceRenderArguments& args) {}
    // True when `rod` was set; false leaves the host's default.
    virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments& args, OfxRectD& rod) { return false; }
    virtual void getClipPreferences(ClipPreferencesSetter& setter) {}
    // True when `out` holds the answer; false leaves the host's default.
    virtual bool setVRAMRequirements(const VRAMRequirementArguments& args, VRAMRequirements& out) { return false; }

private:
    template <class T>
    T* fetchParam(const std::string& name, const char* type);

    OfxImageEffectHandle _handle;
    PropertySet _props;
    ContextEnum _context = eContextNone;
    OfxParamSetHandle _paramSet = nullptr;
    std::mutex _fetchMutex;  // render threads and the host's thread fetch at once
    std::mutex _messageMutex;
    std::string _persistentText;  // the persistent message shown, empty when none
    std::map<std::string, std::unique_ptr<Clip>> _clips;
    std::map<std::string, std::unique_ptr<Param>> _params;
};

// Runs a per-pixel operation over a render window: in row bands on the host's
// threads (multithread suite), checking the host's abort flag before every
// row, or once through the OpenCL hook when the render asks for OpenCL.
class ImageProcessor {
public:
    // One band (thread) per this many pixels of window, at most one per CPU.
    static constexpr int kPixelsPerBand = 4096;
    // The bands of `window` with `cpus` CPUs: the window's pixels (each row
    // counted as at most kPixelsPerBand wide) / kPixelsPerBand, between 1
    // and the CPU count, never more than the rows.
    static unsigned int BandCount(OfxRectI window, unsigned int cpus);

    explicit ImageProcessor(ImageEffect& effect) : _effect(effect) {}
    virtual ~ImageProcessor() = default;
    void setDstImg(Image* image) { _dstImg = image; }
    void setRenderWindow(OfxRectI window) { _renderWindow = window; }
    void setGPURenderArgs(const RenderArguments& args);
    // Throws what a band threw (the first of them), after every band ended.
    void process();

    // Processes the rows of `window` (one row per call from process()).
    virtual void multiThreadProcessImages(OfxRectI window) = 0;
    // Called instead of the row bands when OpenCL is enabled for this render.
    virtual void processImagesOpenCL() {}

protected:
    ImageEffect& _effect;
    Image* _dstImg = nullptr;
    OfxRectI _renderWindow{};
    bool _isEnabledOpenCLRender = false;
    void* _pOpenCLCmdQ = nullptr;

private:
    static void RunBand(unsigned int threadIndex, unsigned int threadMax, void* self);
    void runBand(unsigned int threadIndex, unsigned int threadMax);

    std::mutex _errorMutex;
    std::exception_ptr _error;
    std::atomic<bool> _aborted{false};
};

// ---- Factories -----------------------------------------------------------------

class PluginFactory {
public:
    virtual ~PluginFactory() = default;
    virtual void load() {}
    virtual void unload() {}
    virtual void describe(ImageEffectDescriptor& desc) = 0;
    virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
    virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
    virtual const std::string& getPluginID() const = 0;
    virtual const std::string& getUID() const = 0;
    virtual unsigned int getMajorVersion() const = 0;
    virtual unsigned int getMinorVersion() const = 0;
    virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

namespace Private {
// Runs one host action for the factory of `uid`.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid) noexcept;
}  // namespace Private

// One entry point per factory class, forwarding to the dispatcher with the
// factory's UID.
template <class Factory>
class FactoryMainEntryHelper {
protected:
    static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                               OfxPropertySetHandle outArgs) {
        return Private::mainEntryStr(action, handle, inArgs, outArgs, uid().c_str());
    }
    static std::string& uid() {
        static std::string value;
        return value;
    }
};

template <class Factory>
class PluginFactoryHelper : public PluginFactory, public FactoryMainEntryHelper<Factory> {
public:
    // The UID is the identifier followed by the major and the minor version.
    PluginFactoryHelper(std::string id, unsigned int major, unsigned int minor)
        : _id(std::move(id)), _major(major), _minor(minor) {
        _uid = _id + std::to_string(major) + std::to_string(minor);
        FactoryMainEntryHelper<Factory>::uid() = _uid;
    }
    const std::string& getPluginID() const override { return _id; }
    const std::string& getUID() const override { return _uid; }
    unsigned int getMajorVersion() const override { return _major; }
    unsigned int getMinorVersion() const override { return _minor; }
    OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<Factory>::mainEntry; }

private:
    std::string _id;
    std::string _uid;
    unsigned int _major;
    unsigned int _minor;
};

namespace Plugin {
// Supplied by the plug-in: appends its factories (called once, on the host's
// first question about the plug-ins).
void getPluginIDs(std::vector<PluginFactory*>& ids);
}  // namespace Plugin

}  // namespace OFX
