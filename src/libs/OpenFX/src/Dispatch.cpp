// The bundle's exported entry points and the dispatcher that turns host
// actions into calls on the factories and effect instances.

#include "OpenFX/OfxHostExtensions.h"
#include "Private.h"
#include "Util/CatchAll.h"

#include <new>
#include <set>

namespace OFX::Private {
namespace {

// Entry i of plugins is built from entry i of factories and borrows the identifier's characters
// from it, so the factories and their identifier strings have to outlive this table.
struct Registry {
    std::vector<PluginFactory*> factories;
    std::vector<OfxPlugin> plugins;
};

Registry& Plugins() {
    // Built once, on first use, whichever entry point comes first; a thread arriving meanwhile
    // waits for it. The table is not changed afterwards, which keeps the addresses handed out by
    // OfxGetPlugin valid.
    static Registry registry = [] {
        Registry r;
        Plugin::getPluginIDs(r.factories);
        r.plugins.reserve(r.factories.size());
        for (PluginFactory* f : r.factories) {
            // The lambda captures nothing, so it converts to the plain function pointer the host
            // calls to introduce itself. It stores the host in the shared gSuites, so the last
            // host set serves all plug-ins of the bundle. It has to run before the load action,
            // since Load refuses a null host.
            r.plugins.push_back(OfxPlugin{kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion,
                                          f->getPluginID().c_str(), f->getMajorVersion(), f->getMinorVersion(),
                                          [](OfxHost* host) { gSuites.host = host; }, f->getMainEntry()});
        }
        return r;
    }();
    return registry;
}

PluginFactory* FactoryOf(const char* uid) {
    for (PluginFactory* f : Plugins().factories)
        if (f->getUID() == uid) return f;
    return nullptr;
}

// Whether the load action succeeded (and unload has not run since), per factory.
std::set<PluginFactory*> gLoaded;
// The live instances: a handle whose instance pointer is not among them is refused.
std::set<ImageEffect*> gInstances;
std::mutex gInstancesMutex;

template <class T>
const T* Fetch(const char* name, int version) {
    return static_cast<const T*>(gSuites.host->fetchSuite(gSuites.host->host, name, version));
}

OfxStatus Load(PluginFactory& factory) {
    if (!gSuites.host || !gSuites.host->fetchSuite) return kOfxStatErrMissingHostFeature;
    gSuites.property = Fetch<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
    gSuites.imageEffect = Fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
    gSuites.parameter = Fetch<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
    gSuites.memory = Fetch<OfxMemorySuiteV1>(kOfxMemorySuite, 1);
    gSuites.multiThread = Fetch<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite, 1);
    gSuites.message = Fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
    // Left out of the test below, so a host that has only version 1 of the message suite still
    // loads, with this pointer null.
    gSuites.persistentMessage = Fetch<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
    if (!gSuites.property || !gSuites.imageEffect || !gSuites.parameter || !gSuites.memory ||
        !gSuites.multiThread || !gSuites.message) {
        Log::error(true, "OpenFX host lacks a required suite");
        // Clears the suite pointers but keeps the host, so InstanceOf sees null suites and returns
        // null, and a later load can try again.
        gSuites = Suites{gSuites.host};
        return kOfxStatErrMissingHostFeature;
    }
    PropertySet host(gSuites.host->host);
    ImageEffectHostDescription& d = gHostDescription;
    // Starts from the defaults so that a repeated load carries over nothing from an earlier one.
    d = ImageEffectHostDescription{};
    d.hostName = host.propGetStringOr(kOfxPropName, "");
    d.hostLabel = host.propGetStringOr(kOfxPropLabel, d.hostName);
    // A host that gives no API version is a 1.0 host.
    if (host.propGetDimensionOr0(kOfxPropAPIVersion) >= 2) {
        d.APIVersionMajor = host.propGetIntOr(kOfxPropAPIVersion, 1, 0);
        d.APIVersionMinor = host.propGetIntOr(kOfxPropAPIVersion, 0, 1);
    }
    // A host may give fewer than three numbers, so each is read only if the count covers it: a
    // version of {4, 1} sets major to 4 and minor to 1 and leaves micro at its default.
    const int versions = host.propGetDimensionOr0(kOfxPropVersion);
    if (versions > 0) d.versionMajor = host.propGetIntOr(kOfxPropVersion, 0, 0);
    if (versions > 1) d.versionMinor = host.propGetIntOr(kOfxPropVersion, 0, 1);
    if (versions > 2) d.versionMicro = host.propGetIntOr(kOfxPropVersion, 0, 2);
    d.versionLabel = host.propGetStringOr(kOfxPropVersionLabel, "");
    d.supportsOpenCLRender = host.propGetStringOr(kOfxImageEffectPropOpenCLRenderSupported, "false") == "true";
    d.supportsMetalRender = host.propGetStringOr(kOfxImageEffectPropMetalRenderSupported, "false") == "true";
    d.supportsCudaRender = host.propGetStringOr(kOfxImageEffectPropCudaRenderSupported, "false") == "true";
    // The factory is marked as loaded only after load() returns. If a first load throws, it stays
    // out of gLoaded and Dispatch refuses its later actions.
    factory.load();
    gLoaded.insert(&factory);
    return kOfxStatOK;
}

ImageEffect* InstanceOf(const void* handle) {
    // The suites are called directly here, not through PropertySet, so that a bad handle gives
    // null and not an exception.
    if (!handle || !gSuites.imageEffect || !gSuites.property) return nullptr;
    OfxPropertySetHandle props = nullptr;
    if (gSuites.imageEffect->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &props) !=
            kOfxStatOK ||
        !props)
        return nullptr;
    void* data = nullptr;
    if (gSuites.property->propGetPointer(props, kOfxPropInstanceData, 0, &data) != kOfxStatOK) return nullptr;
    // The pointer comes back through the host, so it is only compared with gInstances, not
    // followed, until it is known to be live. The cast relies on the create action having stored
    // an ImageEffect*, not a pointer to a derived class. A null pointer is not in the set and is
    // refused too.
    auto* effect = static_cast<ImageEffect*>(data);
    std::lock_guard lock(gInstancesMutex);
    return gInstances.count(effect) ? effect : nullptr;
}

OfxPointD RenderScale(const PropertySet& args) {
    OfxPointD s{args.propGetDoubleOr(kOfxImageEffectPropRenderScale, 1.0, 0),
                args.propGetDoubleOr(kOfxImageEffectPropRenderScale, 1.0, 1)};
    // One bad axis resets both: a scale of (0.5, 0) becomes (1, 1), not (0.5, 1).
    if (s.x <= 0 || s.y <= 0) s = {1, 1};
    return s;
}

OfxRectI RenderWindow(const PropertySet& args) {
    // Read without fallbacks, in the order x1, y1, x2, y2: no default window would make sense, so
    // a missing value ends the action with an error.
    return OfxRectI{args.propGetInt(kOfxImageEffectPropRenderWindow, 0), args.propGetInt(kOfxImageEffectPropRenderWindow, 1),
                    args.propGetInt(kOfxImageEffectPropRenderWindow, 2), args.propGetInt(kOfxImageEffectPropRenderWindow, 3)};
}

FieldEnum Field(const PropertySet& args) {
    // A missing field and an unknown field name both end up as eFieldNone.
    const std::string f = args.propGetStringOr(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
    if (f == kOfxImageFieldBoth) return eFieldBoth;
    if (f == kOfxImageFieldLower) return eFieldLower;
    if (f == kOfxImageFieldUpper) return eFieldUpper;
    return eFieldNone;
}

InstanceChangeReason Reason(const std::string& text) {
    if (text == kOfxChangePluginEdited) return eChangePluginEdit;
    if (text == kOfxChangeTime) return eChangeTime;
    // Any other text, kOfxChangeUserEdited included, counts as an edit by the user.
    return eChangeUserEdit;
}

// Reads the arguments an action needs, calls the matching method of the effect and writes its
// answer to out. kOfxStatReplyDefault tells the host to apply its own default behaviour, so it is
// returned when the effect declines to answer. Effects report failure by throwing, which
// mainEntryStr turns into a status.
OfxStatus InstanceAction(const std::string& action, ImageEffect& effect, PropertySet in, PropertySet out) {
    if (action == kOfxImageEffectActionRender) {
        RenderArguments a;
        a.time = in.propGetDouble(kOfxPropTime);
        a.renderScale = RenderScale(in);
        a.renderWindow = RenderWindow(in);
        a.fieldToRender = Field(in);
        a.sequentialRenderStatus = in.propGetIntOr(kOfxImageEffectPropSequentialRenderStatus, 0) != 0;
        a.interactiveRenderStatus = in.propGetIntOr(kOfxImageEffectPropInteractiveRenderStatus, 0) != 0;
        a.isEnabledOpenCLRender = in.propGetIntOr(kOfxImageEffectPropOpenCLEnabled, 0) != 0;
        // The queue is asked for only when the host enabled OpenCL for this render, and the false
        // lets the action go on if the host gives none. Metal follows the same pattern; CUDA has a
        // flag but no queue here.
        if (a.isEnabledOpenCLRender) a.pOpenCLCmdQ = in.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false);
        a.isEnabledMetalRender = in.propGetIntOr(kOfxImageEffectPropMetalEnabled, 0) != 0;
        if (a.isEnabledMetalRender) a.pMetalCmdQ = in.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false);
        a.isEnabledCudaRender = in.propGetIntOr(kOfxImageEffectPropCudaEnabled, 0) != 0;
        a.thumbnail = in.propGetInt(kVxaiOfxPropThumbnailRender, 0, false) != 0;
        effect.render(a);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionIsIdentity) {
        IsIdentityArguments a;
        a.time = in.propGetDouble(kOfxPropTime);
        a.renderScale = RenderScale(in);
        a.renderWindow = RenderWindow(in);
        a.fieldToRender = Field(in);
        Clip* clip = nullptr;
        // Starts at the requested time, so an effect that picks a clip without touching time means
        // the same frame: asked for frame 10, the reply is 10, or 9 if the effect sets 9. A true
        // result without a clip counts as no identity.
        double time = a.time;
        if (!effect.isIdentity(a, clip, time) || !clip) return kOfxStatReplyDefault;
        out.propSetString(kOfxPropName, clip->name());
        out.propSetDouble(kOfxPropTime, time);
        return kOfxStatOK;
    }
    if (action == kOfxActionInstanceChanged) {
        InstanceChangedArgs a;
        // The reason is mandatory here, while the begin and end actions below fall back to a user
        // edit when it is missing.
        a.reason = Reason(in.propGetString(kOfxPropChangeReason));
        a.time = in.propGetDouble(kOfxPropTime);
        a.renderScale = RenderScale(in);
        const std::string type = in.propGetString(kOfxPropType);
        const std::string name = in.propGetString(kOfxPropName);
        if (type == kOfxTypeParameter) effect.changedParam(a, name);
        else if (type == kOfxTypeClip) effect.changedClip(a, name);
        else return kOfxStatErrValue;
        return kOfxStatOK;
    }
    if (action == kOfxActionBeginInstanceChanged || action == kOfxActionEndInstanceChanged) {
        const InstanceChangeReason reason = Reason(in.propGetStringOr(kOfxPropChangeReason, kOfxChangeUserEdited));
        if (action == kOfxActionBeginInstanceChanged) effect.beginChanged(reason);
        else effect.endChanged(reason);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionBeginSequenceRender) {
        BeginSequenceRenderArguments a;
        a.frameRange = {in.propGetDoubleOr(kOfxImageEffectPropFrameRange, 0.0, 0),
                        in.propGetDoubleOr(kOfxImageEffectPropFrameRange, 0.0, 1)};
        a.frameStep = in.propGetDoubleOr(kOfxImageEffectPropFrameStep, 1.0);
        a.isInteractive = in.propGetIntOr(kOfxPropIsInteractive, 0) != 0;
        a.renderScale = RenderScale(in);
        effect.beginSequenceRender(a);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionEndSequenceRender) {
        EndSequenceRenderArguments a;
        a.isInteractive = in.propGetIntOr(kOfxPropIsInteractive, 0) != 0;
        a.renderScale = RenderScale(in);
        effect.endSequenceRender(a);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionGetRegionOfDefinition) {
        RegionOfDefinitionArguments a;
        a.time = in.propGetDouble(kOfxPropTime);
        a.renderScale = RenderScale(in);
        OfxRectD rod{};
        if (!effect.getRegionOfDefinition(a, rod)) return kOfxStatReplyDefault;
        // The host reads the rectangle by index, so this order matters: {0, 0, 1920, 1080} puts
        // 1920 at index 2 and 1080 at index 3.
        const double v[4] = {rod.x1, rod.y1, rod.x2, rod.y2};
        for (int i = 0; i < 4; ++i) out.propSetDouble(kOfxImageEffectPropRegionOfDefinition, v[i], i);
        return kOfxStatOK;
    }
    if (action == kOfxImageEffectActionGetClipPreferences) {
        // The setter is built on out, and changed() decides the reply: an effect that sets no
        // preference leaves the host with its defaults.
        ClipPreferencesSetter setter(out);
        effect.getClipPreferences(setter);
        return setter.changed() ? kOfxStatOK : kOfxStatReplyDefault;
    }
    if (action == kVxaiOfxActionGetVramRequirement) {
        VRAMRequirementArguments a;
        a.time = in.propGetDoubleOr(kOfxPropTime, 0.0);
        a.renderScale = RenderScale(in);
        VRAMRequirements answer;
        if (!effect.setVRAMRequirements(a, answer)) return kOfxStatReplyDefault;
        out.propSetDouble(kVxaiOfxPropVramRequirement, answer.bytes, 0);
        out.propSetDouble(kVxaiOfxPropVramRequirement, answer.extra, 1);
        return kOfxStatOK;
    }
    if (action == kOfxActionSyncPrivateData) return effect.syncPrivateData(), kOfxStatOK;
    if (action == kOfxActionPurgeCaches) return effect.purgeCaches(), kOfxStatOK;
    if (action == kOfxActionBeginInstanceEdit) return effect.beginEdit(), kOfxStatOK;
    if (action == kOfxActionEndInstanceEdit) return effect.endEdit(), kOfxStatOK;
    // Also reached by instance actions that have no method here, such as
    // kOfxImageEffectActionGetFramesNeeded: on a live instance they get the default, on a stale
    // handle Dispatch refuses them.
    return kOfxStatReplyDefault;
}

OfxStatus Dispatch(const char* actionText, const void* handle, OfxPropertySetHandle inArgs,
                   OfxPropertySetHandle outArgs, const char* uid) {
    if (!actionText || !uid) return kOfxStatErrValue;
    PluginFactory* factory = FactoryOf(uid);
    if (!factory) return kOfxStatErrUnknown;
    const std::string action = actionText;
    if (action == kOfxActionLoad) return Load(*factory);
    // Nothing but load before load; an instance is still destroyed after an
    // early unload, so that nothing of it is left behind.
    if (!gLoaded.count(factory) && action != kOfxActionDestroyInstance) return kOfxStatFailed;
    if (action == kOfxActionUnload) {
        // The factory is erased only after unload() returns, so if that throws it still counts as
        // loaded. Live instances are not destroyed here, which is why the test above lets the
        // destroy action through.
        factory->unload();
        gLoaded.erase(factory);
        return kOfxStatOK;
    }
    if (action == kOfxActionDescribe || action == kOfxImageEffectActionDescribeInContext) {
        if (!handle) return kOfxStatErrBadHandle;
        // Lives for this call only, so the factory must not keep the clip and parameter
        // descriptors it got from it.
        ImageEffectDescriptor desc(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)));
        if (action == kOfxActionDescribe) {
            factory->describe(desc);
            return kOfxStatOK;
        }
        const ContextEnum context = MapStringToContext(PropertySet(inArgs).propGetString(kOfxImageEffectPropContext));
        if (context == eContextNone) return kOfxStatErrValue;
        factory->describeInContext(desc, context);
        return kOfxStatOK;
    }
    if (action == kOfxActionCreateInstance) {
        if (!handle) return kOfxStatErrBadHandle;
        // A second create on the same handle would overwrite the stored pointer, and the first
        // effect could no longer be found or destroyed.
        if (InstanceOf(handle)) return kOfxStatErrExists;
        auto effectHandle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
        PropertySet props;
        {
            OfxPropertySetHandle p = nullptr;
            Check(gSuites.imageEffect->getPropertySet(effectHandle, &p));
            props = PropertySet(p);
        }
        const ContextEnum context = MapStringToContext(props.propGetString(kOfxImageEffectPropContext, 0, false));
        std::unique_ptr<ImageEffect> effect(factory->createInstance(effectHandle, context));
        if (!effect) return kOfxStatFailed;
        // The unique_ptr still owns the effect here, so if the host refuses the pointer and this
        // throws, the effect is deleted. Only the release below hands it over to gInstances, from
        // where the destroy action frees it.
        props.propSetPointer(kOfxPropInstanceData, effect.get());
        std::lock_guard lock(gInstancesMutex);
        gInstances.insert(effect.release());
        return kOfxStatOK;
    }
    ImageEffect* effect = InstanceOf(handle);
    if (action == kOfxActionDestroyInstance) {
        if (!effect) return kOfxStatErrBadHandle;
        {
            std::lock_guard lock(gInstancesMutex);
            // Removed before the delete, so that no later lookup returns an object being
            // destroyed. The inner block drops the lock first, so the destructor runs without it
            // and does not hold up lookups of other instances.
            gInstances.erase(effect);
        }
        delete effect;
        return kOfxStatOK;
    }
    if (effect) return InstanceAction(action, *effect, PropertySet(inArgs), PropertySet(outArgs));
    // An instance action without a live instance (null or stale handle) is
    // refused; any other action this layer does not know gets the default.
    static const char* const kInstanceActions[] = {
        kOfxImageEffectActionRender, kOfxImageEffectActionIsIdentity, kOfxActionInstanceChanged,
        kOfxActionBeginInstanceChanged, kOfxActionEndInstanceChanged, kOfxImageEffectActionBeginSequenceRender,
        kOfxImageEffectActionEndSequenceRender, kOfxImageEffectActionGetRegionOfDefinition,
        kOfxActionSyncPrivateData, kOfxActionPurgeCaches, kOfxActionBeginInstanceEdit, kOfxActionEndInstanceEdit,
        kOfxImageEffectActionGetClipPreferences, kOfxImageEffectActionGetRegionsOfInterest,
        kOfxImageEffectActionGetFramesNeeded, kOfxImageEffectActionGetTimeDomain, kVxaiOfxActionGetVramRequirement};
    for (const char* a : kInstanceActions)
        if (action == a) return kOfxStatErrBadHandle;
    return kOfxStatReplyDefault;
}

}  // namespace

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid) noexcept {
    return vxai::CallCatchingAll("OpenFX action", kOfxStatFailed, [&]() -> OfxStatus {
        // No exception may cross into the host's C call. The handlers here choose a status for
        // each kind of failure, and the wrapper around them is for whatever they do not catch,
        // including a throw from the logging itself.
        try {
            return Dispatch(action, handle, inArgs, outArgs, uid);
        } catch (const Exception::Suite& e) {
            // A property the action cannot do without: the host left it out.
            Log::error(!e.property().empty(), "%s: %s", action ? action : "(no action)", e.what());
            return e.status();
        } catch (const std::bad_alloc&) {
            // This handler has to come before the one for std::exception, the base of
            // std::bad_alloc, or running out of memory would be reported as kOfxStatFailed.
            return kOfxStatErrMemory;
        } catch (const std::exception& e) {
            // Into the plug-in's own log (Log::setSink), never the host's output.
            Log::error(true, "%s: %s", action ? action : "(no action)", e.what());
            return kOfxStatFailed;
        }
    });
}

}  // namespace OFX::Private

extern "C" {

// Default visibility and C linkage let the host find this function by its plain name. It may be
// the first call into the bundle and so build the plug-in table.
__attribute__((visibility("default"))) int OfxGetNumberOfPlugins(void) {
    return vxai::CallCatchingAll("OfxGetNumberOfPlugins", 0,
                                 [] { return static_cast<int>(OFX::Private::Plugins().plugins.size()); });
}

__attribute__((visibility("default"))) OfxPlugin* OfxGetPlugin(int nth) {
    return vxai::CallCatchingAll("OfxGetPlugin", static_cast<OfxPlugin*>(nullptr), [nth]() -> OfxPlugin* {
        auto& plugins = OFX::Private::Plugins().plugins;
        // The range is tested before the cast to an unsigned type: with two plug-ins, 0 and 1 are
        // valid, while 2 and -1 give null.
        if (nth < 0 || nth >= static_cast<int>(plugins.size())) return nullptr;
        return &plugins[static_cast<std::size_t>(nth)];
    });
}

}  // extern "C"
