/*
 * Plays the part of an OpenFX host: it maps a plug-in's binary, loads and describes the plug-in,
 * and carries out a script's steps as actions sent to it. Describing leaves one descriptor per
 * context, and makeInstance() copies such a descriptor into an instance that the script then
 * names. run() ties this together: begin() loads and describes, step() handles one script entry at
 * a time, and end() destroys the instances and unloads. Calls into the plug-in's main entry go
 * through action(), which needs the record set by loadPlugin(). The order matters throughout,
 * since the plug-in's code must stay mapped until its instances are gone and it has been unloaded.
 */
#include "Session.h"

#include "OpenFX/OfxHostExtensions.h"
#include "Pictures.h"
#include "StandardNames.h"

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vxai::ofxhost {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A plain file is taken as the binary itself. For a directory the usual bundle layout applies:
// Foo.bundle leads to Foo.bundle/Contents/Linux-x86-64/Foo. A directory without the suffix keeps
// its whole name for the binary.
fs::path BinaryOf(const fs::path& bundle) {
    if (fs::is_regular_file(bundle)) return bundle;
    std::string name = bundle.filename().string();
    const std::string suffix = ".bundle";
    if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
    return bundle / "Contents" / "Linux-x86-64" / name;
}

// Scripts may use the two short names; other text passes unchanged, so the full OpenFX names work
// too. A context the plug-in was not described in is refused later, by makeInstance().
std::string ContextName(const std::string& text) {
    if (text == "Filter") return kOfxImageEffectContextFilter;
    if (text == "General") return kOfxImageEffectContextGeneral;
    return text;
}

// The parameter's default as its stored value.
ParamValue DefaultOf(const Param& p) {
    // Only the first value of the default is used. A missing default, or one with no values, gives
    // 0.
    const auto it = p.props.props.find(kOfxParamPropDefault);
    if (it == p.props.props.end()) return 0;
    const Property& d = it->second;
    if (d.type == Property::eDouble && !d.doubles.empty()) return d.doubles[0];
    if (d.type == Property::eInt && !d.ints.empty()) return d.ints[0];
    if (d.type == Property::eString && !d.strings.empty()) return d.strings[0];
    return 0;
}

// A value from a script or project for the parameter's kind; nullopt when it does not fit.
std::optional<ParamValue> ValueFor(const Param& p, const json& v) {
    // Kinds are matched strictly, except that a whole number fits a double and a boolean is stored
    // as an int. For an integer parameter 2 fits, but 2.5 and 2.0 do not, as JSON reads both as
    // floating-point numbers.
    const std::string& t = p.type;
    if (t == kOfxParamTypeDouble && v.is_number()) return v.get<double>();
    if ((t == kOfxParamTypeInteger || t == kOfxParamTypeChoice) && v.is_number_integer()) return v.get<int>();
    if (t == kOfxParamTypeBoolean && (v.is_boolean() || v.is_number_integer()))
        return v.is_boolean() ? int(v.get<bool>()) : v.get<int>();
    if (t == kOfxParamTypeString && v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

// Stores a value or {"keys": {"time": value}}; false when it does not fit.
bool Store(Param& p, const json& v) {
    if (v.is_object() && v.contains("keys") && v["keys"].is_object()) {
        // The keys are gathered in a map of their own and moved in at the end, so one bad key
        // leaves the parameter as it was.
        std::map<double, ParamValue> keys;
        for (const auto& [t, kv] : v["keys"].items()) {
            auto value = ValueFor(p, kv);
            if (!value) return false;
            try {
                // The key's text is the time: "12.5" becomes 12.5, and text that does not start
                // with a number throws and is refused. Two texts for one time, such as "1" and
                // "1.0", share an entry, and the later one visited stays.
                keys[std::stod(t)] = *value;
            } catch (const std::exception&) {
                return false;
            }
        }
        p.keys = std::move(keys);
        return true;
    }
    auto value = ValueFor(p, v);
    if (!value) return false;
    p.value = *value;
    // A plain value ends any animation; keys left here would stay beside the new value.
    p.keys.clear();
    return true;
}

json StatusOnly(int status) { return {{"status", status}}; }

// Floats as a 16-bit picture holds them: 0..1 in 65535 steps (NaN as 0).
void ToShortSteps(std::vector<float>& pixels) {
    for (float& v : pixels) {
        // NaN fails the first comparison and so becomes 0 without a test of its own. For 0.5 the
        // next line rounds 32767.5 up to 32768, which gives about 0.500008.
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        v = float(std::lround(double(clamped) * 65535.0)) / 65535.0f;
    }
}

}  // namespace

// The host-wide switches are set before open(), because mapping a library can already run its
// start-up code. They are read from the member, as the parameter has been moved from by then.
Session::Session(const fs::path& bundle, HostSettings settings) : _bundle(bundle), _settings(std::move(settings)) {
    SetExtensionsKnown(_settings.extensions);
    SetSparse(_settings.sparse);
    open();
}

Session::~Session() {
    if (_settings.sparse) return;  // see end()
    // Destroying the instances and unloading call into the plug-in, so both must come before
    // close() unmaps it.
    unloadAll();
    close();
}

void Session::open() {
    const fs::path binary = BinaryOf(_bundle);
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // render. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    _library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!_library) {
        // Read once and kept, since dlerror() clears its message when it is called.
        const char* why = dlerror();
        throw std::runtime_error("cannot load " + binary.string() + ": " + (why ? why : "unknown reason"));
    }
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the leak check, every library but the plug-in stays mapped when the
// plug-in is closed: what those libraries keep for the life of the process
// (the OpenCL device's compiler state, fontconfig's configuration) is then
// still named at exit, where the check's suppressions match it, instead of
// showing as frames of an unknown, unmapped module.
void KeepLoadedLibrariesBut(void* plugin) {
    link_map* own = nullptr;
    if (dlinfo(plugin, RTLD_DI_LINKMAP, &own) != 0 || !own) return;
    std::vector<std::string> names;
    // A return of 0 lets the walk go on to the next library. The main program is listed with an
    // empty name and is skipped. Names are gathered first, so that dlopen() is not called from
    // inside the walk.
    const auto collect = [](dl_phdr_info* info, size_t, void* out) {
        auto& found = *static_cast<std::vector<std::string>*>(out);
        if (info->dlpi_name && *info->dlpi_name) found.push_back(info->dlpi_name);
        return 0;
    };
    dl_iterate_phdr(collect, &names);
    // A second reference, never given back, to a library marked never to be unmapped.
    for (const std::string& name : names)
        if (name != own->l_name) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
// Builds without the address sanitizer have no leak check to serve, so the libraries may go with
// the plug-in.
void KeepLoadedLibrariesBut(void*) {}
#endif

}  // namespace

// As a host does when it is done with a binary: after the unload action the
// library is unmapped, so nothing of the plug-in may still run or be
// registered anywhere then.
int Session::close() {
    // The plug-in record lies in the library's memory, so _plugin must be null once the library is
    // gone; destroyInstances() and unloadAll() take null as nothing to do. With no library mapped
    // the result is 0, which lets close() be called twice.
    _contextDescriptors.clear();
    _descriptor.reset();
    _plugin = nullptr;
    if (!_library) return 0;
    KeepLoadedLibrariesBut(_library);
    // Zero on success, as dlclose() reports it. The handle is forgotten in either case, so it is
    // not closed a second time.
    const int status = dlclose(_library);
    _library = nullptr;
    return status;
}

// Sends one action to the plug-in and returns its raw status. An absent argument set reaches the
// plug-in as a null handle, and sets that are given pass CheckHostSet() first. Calling this before
// loadPlugin() has set _plugin would follow a null pointer.
int Session::action(const char* name, const void* handle, PropSet* in, PropSet* out) {
    if (in) CheckHostSet(*in);
    if (out) CheckHostSet(*out);
    return _plugin->mainEntry(name, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
}

// Looks up the two exported entry points, takes the plug-in at the index and checks its record
// before using it. What it learns goes into the report on the way. A broken bundle throws, while a
// plug-in that declines to load shows in the returned status.
int Session::loadPlugin(int index, json& out) {
    auto count = reinterpret_cast<OfxGetNumberOfPluginsFn>(dlsym(_library, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<OfxGetPluginFn>(dlsym(_library, "OfxGetPlugin"));
    if (!count || !get) throw std::runtime_error("the bundle lacks the OpenFX entry points");
    const int n = count();
    out["plugins"] = n;
    if (index < 0 || index >= n) throw std::runtime_error("the bundle has no plug-in " + std::to_string(index));
    _plugin = get(index);
    if (!_plugin || !_plugin->pluginApi || !_plugin->pluginIdentifier || !_plugin->mainEntry || !_plugin->setHost)
        throw std::runtime_error("the bundle's plug-in record is incomplete");
    out["identifier"] = _plugin->pluginIdentifier;
    out["pluginApi"] = _plugin->pluginApi;
    out["apiVersion"] = _plugin->apiVersion;
    out["versionMajor"] = _plugin->pluginVersionMajor;
    out["versionMinor"] = _plugin->pluginVersionMinor;
    if (std::string(_plugin->pluginApi) != kOfxImageEffectPluginApi)
        throw std::runtime_error("not an image effect plug-in: " + std::string(_plugin->pluginApi));
    // The plug-in must have its host before the load action, since that is when it may first ask
    // the host for its suites.
    _plugin->setHost(MakeHost(_settings));
    const int status = action(kOfxActionLoad, nullptr, nullptr, nullptr);
    out["load"] = status;
    // Records that an unload is owed. A default reply counts as loaded here, although begin() goes
    // on only after a plain OK.
    _loaded = status == kOfxStatOK || status == kOfxStatReplyDefault;
    return status;
}

int Session::describePlugin(json& out) {
    // Starts from an empty descriptor, so a describe after a reload carries nothing over from the
    // earlier one.
    _descriptor = std::make_unique<Effect>();
    _descriptor->props.setString(kOfxPropType, {kOfxTypeImageEffect});
    // A sparse host does not say where the bundle is.
    if (!_settings.sparse)
        _descriptor->props.setString(kOfxPluginPropFilePath, {fs::absolute(_bundle).lexically_normal().string()});
    // Hosts describe a plug-in when they scan for plug-ins and again on the
    // same descriptor when they load it for use; both must succeed.
    const int scan = action(kOfxActionDescribe, _descriptor->handle(), nullptr, nullptr);
    out["describeScan"] = scan;
    if (scan != kOfxStatOK && scan != kOfxStatReplyDefault) {
        out["describe"] = scan;
        return scan;
    }
    const int status = action(kOfxActionDescribe, _descriptor->handle(), nullptr, nullptr);
    out["describe"] = status;
    if (status != kOfxStatOK && status != kOfxStatReplyDefault) return status;
    json effect = _descriptor->props.toJson();
    out["effect"] = effect;
    json contexts = json::object();
    const auto it = _descriptor->props.props.find(kOfxImageEffectPropSupportedContexts);
    // A plug-in that names no contexts, or gives them as another type, ends up with an empty list
    // and can have no instances.
    if (it != _descriptor->props.props.end() && it->second.type == Property::eString) {
        for (const std::string& context : it->second.strings) {
            auto desc = std::make_unique<Effect>();
            // The context's descriptor starts as a copy of the general one. What the plug-in sets
            // for one context therefore does not show in the next.
            desc->props.props = _descriptor->props.props;
            desc->props.setString(kOfxImageEffectPropContext, {context});
            PropSet in;
            in.setString(kOfxImageEffectPropContext, {context});
            const int s = action(kOfxImageEffectActionDescribeInContext, desc->handle(), &in, nullptr);
            json c = {{"status", s}, {"clips", json::array()}, {"params", json::array()}};
            for (const auto& clip : desc->clips) c["clips"].push_back({{"name", clip->name}, {"props", clip->props.toJson()}});
            for (const auto& p : desc->params)
                c["params"].push_back({{"name", p->name}, {"type", p->type}, {"props", p->props.toJson()}});
            contexts[context] = c;
            // Kept for makeInstance(), which copies it. The reports above are made first, because
            // the move leaves desc empty.
            _contextDescriptors[context] = std::move(desc);
        }
    }
    out["contexts"] = contexts;
    return status;
}

json Session::describeAll() {
    json out = json::object();
    // Unless the load action answers a plain OK, the report ends with what loadPlugin() put in it.
    if (loadPlugin(0, out) != kOfxStatOK) return out;
    describePlugin(out);
    out["messages"] = Messages();
    return out;
}

// Builds an instance as the host's own object: properties, clips and parameters are copied from
// the context's descriptor, and a project's values then replace the defaults. The plug-in hears
// nothing of it yet; the create step sends that action afterwards, so the plug-in can find the
// saved values in place at creation.
std::unique_ptr<Effect> Session::makeInstance(const std::string& context, const json& project) {
    const auto it = _contextDescriptors.find(context);
    if (it == _contextDescriptors.end()) throw std::runtime_error("the plug-in was not described in context " + context);
    const Effect& desc = *it->second;
    auto e = std::make_unique<Effect>();
    e->isInstance = true;
    e->props.props = desc.props.props;
    e->props.setString(kOfxPropType, {kOfxTypeImageEffectInstance});
    e->props.setString(kOfxImageEffectPropContext, {context});
    e->props.setPointer(kOfxPropInstanceData, nullptr);
    // A sparse host leaves these properties out, so that a plug-in that relies on them shows it.
    if (!_settings.sparse) {
        e->props.setInt(kOfxPropIsInteractive, {0});
        e->props.setDouble(kOfxImageEffectPropFrameRange, {0.0, 100.0});
    }
    for (const auto& c : desc.clips) {
        auto clip = std::make_unique<Clip>(e.get(), c->name);
        clip->props.props = c->props.props;
        clip->props.setInt(kOfxImageClipPropConnected, {1});
        clip->props.setString(kOfxImageEffectPropPixelDepth, {kOfxBitDepthFloat});
        clip->props.setString(kOfxImageEffectPropComponents, {kOfxImageComponentRGBA});
        clip->props.setString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
        // Registered by address, which stays good when the unique_ptr moves into the list, since
        // the clip itself does not move.
        Register(clip.get());
        e->clips.push_back(std::move(clip));
    }
    for (const auto& p : desc.params) {
        auto param = std::make_unique<Param>(e.get(), p->name, p->type);
        param->props.props = p->props.props;
        if (!_settings.sparse) param->props.setString(kOfxPropType, {kOfxTypeParameterInstance});
        // Needs the properties copied two steps above, as the default is read from them.
        param->value = DefaultOf(*param);
        Register(param.get());
        e->params.push_back(std::move(param));
    }
    if (project.is_object() && project.contains("params") && project["params"].is_object()) {
        for (const auto& [name, v] : project["params"].items()) {
            Param* p = e->findParam(name);
            // A name the plug-in does not have is passed over, so a project with additional
            // parameters still opens. A value of the wrong kind stops the creation.
            if (p && !Store(*p, v)) throw std::runtime_error("project value of " + name + " does not fit its kind");
        }
    }
    return e;
}

// Finds the instance a step names, or "main" when it names none. The pointer is borrowed:
// _instances owns the effect, and a destroy step or reload ends it.
Effect* Session::instance(const json& s) {
    const std::string name = s.value("instance", "main");
    const auto it = _instances.find(name);
    if (it == _instances.end()) throw std::runtime_error("no instance named " + name);
    return it->second.get();
}

// Reports one change to the plug-in in the bracket OpenFX asks for: begin, changed, end. The value
// must already be stored, because the plug-in may read it back during the middle action. The three
// statuses are returned apart, and a failing one does not stop those after it.
json Session::sendChange(Effect& e, const std::string& type, const std::string& name, const std::string& reason,
                         double time) {
    PropSet in;
    in.setString(kOfxPropChangeReason, {reason});
    const int begin = action(kOfxActionBeginInstanceChanged, e.handle(), &in, nullptr);
    in.setString(kOfxPropType, {type});
    in.setString(kOfxPropName, {name});
    in.setDouble(kOfxPropTime, {time});
    in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    const int changed = action(kOfxActionInstanceChanged, e.handle(), &in, nullptr);
    // A fresh set, since the first one now also holds the name, time and scale, which the end
    // action is not meant to get.
    PropSet endArgs;
    endArgs.setString(kOfxPropChangeReason, {reason});
    const int end = action(kOfxActionEndInstanceChanged, e.handle(), &endArgs, nullptr);
    return {{"begin", begin}, {"status", changed}, {"end", end}};
}

json Session::feedBackPluginEdits(Effect& e) {
    json edits = json::array();
    // Bounded: a plug-in that answers every edit with another stops here.
    for (int round = 0; round < 16 && !e.pluginEdits.empty(); ++round) {
        std::vector<std::string> names;
        // The swap empties the effect's list before the round starts, so edits the plug-in makes
        // while answering gather for the next round and do not disturb the loop. If the answer to
        // a change of A sets B, round one reports A and round two B.
        names.swap(e.pluginEdits);
        for (const std::string& name : names) {
            json r = sendChange(e, kOfxTypeParameter, name, kOfxChangePluginEdited, 0);
            r["param"] = name;
            edits.push_back(r);
        }
    }
    // Drops what is left after 16 rounds, or it would be reported as part of the next step.
    e.pluginEdits.clear();
    return edits;
}

// Renders one frame as a host would: it prepares the pictures, asks for preferences, region and
// identity, then brackets the render actions in a sequence and reports each answer. Bad script
// values throw before the plug-in is asked anything. The pictures and counters live in the effect,
// so two renders of one instance must not overlap; the renders step guards this with a mutex per
// instance.
json Session::render(Effect& e, const json& s) {
    const double time = s.value("time", 0.0);
    json result = json::object();
    // A step without an input hands over an empty object, whose size of 0x0 ReadPicture() refuses.
    Picture source = ReadPicture(s.value("input", json::object()));
    // A sparse host's pictures are 16-bit ones: the plug-in sees their floats.
    if (_settings.sparse) ToShortSteps(source.pixels);
    e.inputs.clear();
    e.inputs[kOfxImageEffectSimpleSourceClipName] = source;
    e.output.bounds = source.bounds;
    // Cleared to zero, so pixels the plug-in does not write show as transparent black and not as
    // the last frame.
    e.output.pixels.assign(source.pixels.size(), 0.0f);
    // Declared formats: the source's on its picture, the output's on its picture and clip.
    e.inputs[kOfxImageEffectSimpleSourceClipName].depth = s.value("sourceDepth", std::string(kOfxBitDepthFloat));
    e.inputs[kOfxImageEffectSimpleSourceClipName].components =
        s.value("sourceComponents", std::string(kOfxImageComponentRGBA));
    e.output.depth = s.value("outputDepth", std::string(kOfxBitDepthFloat));
    e.output.components = s.value("outputComponents", std::string(kOfxImageComponentRGBA));
    // Set at every render, so a depth or layout declared for one render falls back to float RGBA
    // in the next.
    if (Clip* out = e.findClip(kOfxImageEffectOutputClipName)) {
        out->props.setString(kOfxImageEffectPropPixelDepth, {e.output.depth});
        out->props.setString(kOfxImageEffectPropComponents, {e.output.components});
    }
    // The window to render (the whole picture unless the script names one
    // inside it), the render scale, and the rows' layout.
    OfxRectI b = source.bounds;
    if (s.contains("window")) {
        const json& w = s["window"];
        if (!w.is_array() || w.size() != 4) throw std::runtime_error("window must be [x1, y1, x2, y2]");
        const OfxRectI r{w[0].get<int>(), w[1].get<int>(), w[2].get<int>(), w[3].get<int>()};
        // The window is half-open, as OpenFX rectangles are: in a picture 8 wide, x from 2 to 8 is
        // allowed and covers six columns. A window with no width or height is refused.
        if (r.x1 < b.x1 || r.y1 < b.y1 || r.x2 > b.x2 || r.y2 > b.y2 || r.x1 >= r.x2 || r.y1 >= r.y2)
            throw std::runtime_error("the window must lie inside the picture");
        b = r;
    }
    const double scale = s.value("scale", 1.0);
    // Written as a negation so that a NaN would be refused too. The scale is told to the plug-in;
    // the picture is not resized here.
    if (!(scale > 0.0 && scale <= 1.0)) throw std::runtime_error("scale must lie in (0, 1]");
    e.renderScale = scale;
    const int pad = s.value("rowPadding", 0);
    if (pad < 0 || pad > 64) throw std::runtime_error("rowPadding must lie between 0 and 64 floats");
    for (Picture* picture : {&e.inputs[kOfxImageEffectSimpleSourceClipName], &e.output}) {
        picture->padFloats = pad;
        picture->negativeRows = s.value("negativeRows", false) || _settings.sparse;
    }
    const bool openCL = s.value("opencl", false);
    if (openCL) {
        if (!_settings.openCL) throw std::runtime_error("an OpenCL render needs the host's --opencl mode");
        // MLT's module offers no GPU render: its buffers are the host's memory.
        if (_settings.sparse) throw std::runtime_error("a sparse host renders on the CPU only, as MLT's module does");
        if (_descriptor->props.getString(kOfxImageEffectPropOpenCLRenderSupported) != "true")
            throw std::runtime_error("the plug-in does not render with OpenCL");
        // Made at the first OpenCL render and kept in the session, so later renders share one
        // context and queue.
        if (!_openCL) {
            std::string why;
            _openCL = OpenCLQueue::Create(why);
            if (!_openCL) throw std::runtime_error("OpenCL: " + why);
        }
        result["openCLDevice"] = _openCL->deviceName();
    }
    // The frame as several render windows (tiles) of one render pass: a
    // grid of columns x rows over the window, rendered one after another on
    // the same whole-frame images (the plug-in takes no tiled images).
    std::vector<OfxRectI> tiles;
    {
        int columns = 1, rows = 1;
        if (s.contains("tiles")) {
            const json& t = s["tiles"];
            if (!t.is_array() || t.size() != 2 || !t[0].is_number_integer() || !t[1].is_number_integer())
                throw std::runtime_error("tiles must be [columns, rows]");
            columns = t[0].get<int>();
            rows = t[1].get<int>();
            if (columns < 1 || rows < 1 || columns > 64 || rows > 64 || columns > b.x2 - b.x1 || rows > b.y2 - b.y1)
                throw std::runtime_error("tiles must be 1 to 64 columns and rows, none wider than the window");
        }
        // Spreads the remainder without gaps. A window from 0 to 10 in three columns has its edges
        // at 0, 3, 6 and 10, so the widths are 3, 3 and 4. Neighbours compute their shared edge by
        // the same formula, and the last one lands exactly on the window's end. The check above,
        // no more tiles than pixels, keeps a tile from being empty.
        const auto edge = [](int from, int to, int i, int n) { return from + int((long long)(to - from) * i / n); };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                tiles.push_back({edge(b.x1, b.x2, c, columns), edge(b.y1, b.y2, r, rows),
                                 edge(b.x1, b.x2, c + 1, columns), edge(b.y1, b.y2, r + 1, rows)});
    }
    const int cpus = s.value("cpus", 0);
    if (cpus < 0 || cpus > 64) throw std::runtime_error("cpus must lie between 0 and 64");
    e.abortAfter = s.value("abortAfter", -1);
    // Counters and lists from the instance's previous render are reset, so the report covers this
    // one alone.
    e.abortCalls = 0;
    e.setInRender = json::array();

    // What the host asks before a render: the clips' preferences and the output's extent.
    {
        // The host's defaults, and what the plug-in changed of them.
        PropSet prefs;
        prefs.setInt(kOfxImageEffectFrameVarying, {0});
        prefs.setString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
        // Copied before the action, because the plug-in writes its answer into prefs itself.
        const PropSet defaults(prefs);
        PropSet prefsArgs;
        result["clipPreferences"] = action(kOfxImageEffectActionGetClipPreferences, e.handle(), &prefsArgs, &prefs);
        json changed = json::object();
        for (const auto& [name, value] : prefs.props) {
            const auto d = defaults.props.find(name);
            // A property counts as changed when its value differs or when the defaults do not have
            // it.
            if (d == defaults.props.end() || d->second.toJson() != value.toJson()) changed[name] = value.toJson();
        }
        result["clipPreferencesSet"] = changed;
        // A host that knows the GPU-memory extension asks before rendering a
        // plug-in that says it can answer.
        if (ExtensionsKnown() && _descriptor->props.getInt(kVxaiOfxPropCanReportVramRequirement) == 1) {
            PropSet vramArgs;
            vramArgs.setDouble(kOfxPropTime, {time});
            vramArgs.setDouble(kOfxImageEffectPropRenderScale, {scale, scale});
            PropSet vramOut;
            // Zeros stand ready, so the report has values even when the plug-in writes none.
            vramOut.setDouble(kVxaiOfxPropVramRequirement, {0.0, 0.0});
            const int status = action(kVxaiOfxActionGetVramRequirement, e.handle(), &vramArgs, &vramOut);
            result["vramRequirement"] = {{"status", status},
                                         {"values", vramOut.props[kVxaiOfxPropVramRequirement].toJson()}};
        }
        PropSet rodArgs;
        rodArgs.setDouble(kOfxPropTime, {time});
        rodArgs.setDouble(kOfxImageEffectPropRenderScale, {scale, scale});
        PropSet rodOut;
        const OfxRectI& whole = source.bounds;
        // The default is the whole picture even when a smaller window is rendered. The status
        // alone is reported, and the answer does not change what is rendered.
        rodOut.setDouble(kOfxImageEffectPropRegionOfDefinition,
                         {double(whole.x1), double(whole.y1), double(whole.x2), double(whole.y2)});
        result["regionOfDefinition"] = action(kOfxImageEffectActionGetRegionOfDefinition, e.handle(), &rodArgs, &rodOut);
    }
    PropSet identityArgs;
    identityArgs.setDouble(kOfxPropTime, {time});
    identityArgs.setString(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
    // Identity is asked once for the whole window, not tile by tile.
    identityArgs.setInt(kOfxImageEffectPropRenderWindow, {b.x1, b.y1, b.x2, b.y2});
    identityArgs.setDouble(kOfxImageEffectPropRenderScale, {scale, scale});
    PropSet identityOut;
    identityOut.setString(kOfxPropName, {""});
    identityOut.setDouble(kOfxPropTime, {time});
    const int identity = action(kOfxImageEffectActionIsIdentity, e.handle(), &identityArgs, &identityOut);
    result["isIdentity"] = identity;
    // Only a plain OK means the frame equals an input; a default reply means render. With
    // forceRender the render goes ahead, yet the report still names the clip the plug-in gave.
    const bool passThrough = identity == kOfxStatOK && !s.value("forceRender", false);
    if (identity == kOfxStatOK) result["identityClip"] = identityOut.getString(kOfxPropName);
    if (passThrough) {
        const auto in = e.inputs.find(identityOut.getString(kOfxPropName));
        // The host copies the named clip's picture itself and sends no render action. If that clip
        // has no picture here, the output stays zero.
        if (in != e.inputs.end()) e.output.pixels = in->second.pixels;
        result["rendered"] = false;
    } else {
        PropSet seq;
        // A sequence of a single frame, from time to time. The same set serves for the end action
        // below.
        seq.setDouble(kOfxImageEffectPropFrameRange, {time, time});
        seq.setDouble(kOfxImageEffectPropFrameStep, {1.0});
        seq.setInt(kOfxPropIsInteractive, {0});
        seq.setDouble(kOfxImageEffectPropRenderScale, {scale, scale});
        result["beginSequence"] = action(kOfxImageEffectActionBeginSequenceRender, e.handle(), &seq, nullptr);
        PropSet args;
        args.setDouble(kOfxPropTime, {time});
        // The sparse host differs in what it says here: both fields, sequential rendering, and
        // none of the GPU switches that follow.
        args.setString(kOfxImageEffectPropFieldToRender, {_settings.sparse ? kOfxImageFieldBoth : kOfxImageFieldNone});
        args.setDouble(kOfxImageEffectPropRenderScale, {scale, scale});
        args.setInt(kOfxImageEffectPropSequentialRenderStatus, {_settings.sparse ? 1 : 0});
        args.setInt(kOfxImageEffectPropInteractiveRenderStatus, {0});
        if (!_settings.sparse) args.setInt(kOfxImageEffectPropOpenCLEnabled, {openCL ? 1 : 0});
        Picture& input = e.inputs[kOfxImageEffectSimpleSourceClipName];
        // The rows in the render's layout; in an OpenCL render the buffers hold them so.
        input.stage();
        e.output.stage();
        if (openCL) {
            args.setPointer(kOfxImageEffectPropOpenCLCommandQueue, _openCL->queue());
            if (!_openCL->upload(input) || !_openCL->upload(e.output))
                throw std::runtime_error("OpenCL: cannot make the render's buffers");
        }
        if (!_settings.sparse) {
            args.setInt(kOfxImageEffectPropMetalEnabled, {0});
            args.setInt(kOfxImageEffectPropCudaEnabled, {0});
        }
        if (ExtensionsKnown() && !_settings.sparse) args.setInt(kVxaiOfxPropThumbnailRender, {s.value("thumbnail", false) ? 1 : 0});
        // Marks the effect as rendering just around the render actions; the begin and end of the
        // sequence lie outside.
        e.inRender = true;
        ResetThreadsAsked();
        SetCpus(static_cast<unsigned int>(cpus));
        int status = kOfxStatOK;
        json tileStatuses = json::array();
        for (const OfxRectI& tile : tiles) {
            args.setInt(kOfxImageEffectPropRenderWindow, {tile.x1, tile.y1, tile.x2, tile.y2});
            const int one = action(kOfxImageEffectActionRender, e.handle(), &args, nullptr);
            tileStatuses.push_back(one);
            // Keeps the first answer that is not OK while the remaining tiles are still rendered.
            // Answers of OK, failed, OK give failed as the status, and tileStatuses shows which
            // tile it was.
            if (status == kOfxStatOK) status = one;
        }
        result["status"] = status;
        if (tiles.size() > 1) result["tileStatuses"] = tileStatuses;
        // Back to the default, so the limit does not reach past this render.
        SetCpus(0);
        result["threadsAsked"] = ThreadsAsked();
        e.inRender = false;
        if (openCL) {
            // The source comes back too: the plug-in must leave its padding alone as well.
            if (!_openCL->download(input) || !_openCL->download(e.output))
                result["openCLError"] = "cannot read the render's buffers";
        }
        // By now an OpenCL render's rows are back in the staged vectors. The padding is checked
        // first, since clearing the vectors would remove what is to be checked. Without staged
        // rows the pixels already hold the result.
        if (!e.output.staged.empty()) {
            result["paddingIntact"] = e.output.paddingIntact() && input.paddingIntact();
            e.output.unstage();
            e.output.staged.clear();
            input.staged.clear();
        }
        result["endSequence"] = action(kOfxImageEffectActionEndSequenceRender, e.handle(), &seq, nullptr);
        result["rendered"] = true;
        // The result is brought to 16-bit steps like the source, so the reported pixels are such
        // as a 16-bit host would keep.
        if (_settings.sparse) ToShortSteps(e.output.pixels);
    }
    result["abortCalls"] = e.abortCalls.load();
    result["setInRender"] = e.setInRender;
    // Counts the images the effect still holds once the render is over; more than 0 means the
    // plug-in fetched some without giving them back.
    result["unreleasedImages"] = e.images.size();
    // Pixels are listed unless the step says false, which spares the report a very long list for
    // large pictures.
    if (s.value("pixels", true)) result["pixels"] = PixelsJson(e.output);
    if (s.contains("output")) result["written"] = WritePicture(e.output, s["output"].get<std::string>());
    return result;
}

// Carries out one script entry, chosen by its "op", and returns its report. Mistakes show up in
// two ways: some are returned as an "error" entry, others are thrown and become such an entry in
// run(). Either way the script goes on.
json Session::step(const json& s) {
    const std::string op = s.value("op", "");
    const std::string name = s.value("instance", "main");
    if (op == "create") {
        const std::string context = ContextName(s.value("context", std::string(kOfxImageEffectContextFilter)));
        json project = json::object();
        if (s.contains("project")) project = ReadJsonFile(s["project"].get<std::string>());
        auto e = makeInstance(context, project);
        // How long the host's thread waits in the create action (a host's panel
        // freezes for that long): reported, for the benchmark's figures.
        const auto start = std::chrono::steady_clock::now();
        const int status = action(kOfxActionCreateInstance, e->handle(), nullptr, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        json r = {{"status", status}, {"seconds", took.count()}};
        // The instance is kept only after a plain OK. Otherwise it goes away when this step
        // returns, and the plug-in gets no destroy action for something it did not create.
        if (status == kOfxStatOK) {
            r["pluginEdits"] = feedBackPluginEdits(*e);
            _instances[name] = std::move(e);
        }
        return r;
    }
    if (op == "destroy") {
        Effect* e = instance(s);
        // The plug-in is told while the effect still exists; the effect is erased whatever the
        // answer.
        const int status = action(kOfxActionDestroyInstance, e->handle(), nullptr, nullptr);
        _instances.erase(name);
        return StatusOnly(status);
    }
    if (op == "set" || op == "press") {
        Effect* e = instance(s);
        const std::string param = s.at("param").get<std::string>();
        Param* p = e->findParam(param);
        if (!p) return {{"error", "no parameter named " + param}};
        // A press stores nothing and differs from a set in that alone. A set stores first, so the
        // plug-in finds the new value when it is told of the change.
        if (op == "set" && !Store(*p, s.at("value"))) return {{"error", "value does not fit parameter " + param}};
        json r = sendChange(*e, kOfxTypeParameter, param, s.value("reason", std::string(kOfxChangeUserEdited)),
                            s.value("time", 0.0));
        r["pluginEdits"] = feedBackPluginEdits(*e);
        return r;
    }
    if (op == "get") {
        Effect* e = instance(s);
        json r = json::object();
        for (const auto& p : e->params) {
            // Without a "param" the step returns the whole list of parameters.
            if (!s.contains("param") || s["param"] == p->name) {
                r[p->name] = p->toJson();
            }
        }
        if (s.contains("props")) {
            Param* p = e->findParam(s["props"].get<std::string>());
            if (p) r["props"] = p->props.toJson();
        }
        return {{"values", r}};
    }
    if (op == "render") {
        Effect* e = instance(s);
        json r = render(*e, s);
        r["pluginEdits"] = feedBackPluginEdits(*e);
        return r;
    }
    if (op == "save") {
        Effect* e = instance(s);
        // Comes before the parameters are read, since a plug-in may answer by writing its private
        // data into them.
        const int sync = action(kOfxActionSyncPrivateData, e->handle(), nullptr, nullptr);
        json project = {{"plugin", _plugin->pluginIdentifier}, {"params", json::object()}};
        // Groups, pages and push buttons hold no value, so they are left out. A create step takes
        // the file back as its "project".
        for (const auto& p : e->params)
            if (p->type != kOfxParamTypeGroup && p->type != kOfxParamTypePushButton && p->type != kOfxParamTypePage)
                project["params"][p->name] = p->toJson();
        WriteJsonFile(s.at("file").get<std::string>(), project);
        return {{"sync", sync}, {"status", 0}};
    }
    if (op == "renders") {
        // Several renders at once, each on a thread of its own, as hosts with
        // render threads run them: as the plug-in's declared thread safety
        // allows (unsafe: one at a time across all instances; otherwise the
        // instances' renders together).
        const json& list = s.at("renders");
        if (!list.is_array() || list.empty() || list.size() > 16) throw std::runtime_error("renders takes 1 to 16 renders");
        // A plug-in that declares nothing is treated as safe per instance.
        const std::string safety = _descriptor->props.getString(kOfxImageEffectPluginRenderThreadSafety,
                                                                0, kOfxImageEffectRenderInstanceSafe);
        std::mutex all;
        std::map<Effect*, std::mutex> perInstance;
        std::vector<Effect*> effects;
        // Looked up before a thread is started, so an unknown name throws while there is nothing
        // to join.
        for (const json& r : list) effects.push_back(instance(r));
        // Makes the mutexes ahead of the threads. Inserting into the map from several threads
        // would be a race; with the entries present, the lookups below change nothing.
        for (Effect* e : effects) perInstance[e];
        // Sized up front, so a thread writes its own slot and the vector does not move under the
        // others.
        std::vector<json> results(list.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The index is captured by value, because the loop changes it while the threads run.
            threads.emplace_back([&, i] {
                // An exception that left the thread would end the process, so it becomes this
                // render's result.
                try {
                    // The host's own pictures are per instance: an instance renders one frame at a time here.
                    std::unique_lock<std::mutex> whole(all, std::defer_lock);
                    // Taken first and only for an unsafe plug-in. The threads share this order,
                    // the common lock and then the instance's, so they cannot block one another
                    // for good.
                    if (safety == kOfxImageEffectRenderUnsafe) whole.lock();
                    std::lock_guard<std::mutex> mine(perInstance[effects[i]]);
                    results[i] = render(*effects[i], list[i]);
                } catch (const std::exception& error) {
                    results[i] = {{"error", error.what()}};
                }
            });
        }
        for (auto& t : threads) t.join();
        json r = {{"safety", safety}, {"results", results}};
        for (Effect* e : effects) r["pluginEdits"] = feedBackPluginEdits(*e);
        return r;
    }
    if (op == "wait") {
        // Time passing between the user's actions (a background connection, a server's answer).
        const double seconds = s.value("seconds", 0.0);
        if (!(seconds >= 0.0 && seconds <= 30.0)) throw std::runtime_error("wait takes 0 to 30 seconds");
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return StatusOnly(0);
    }
    if (op == "touch") {
        // Tells a test watching the run that this step was reached.
        std::ofstream(s.at("file").get<std::string>()) << "reached\n";
        return StatusOnly(0);
    }
    if (op == "waitFile") {
        // Waits (at most the seconds given) for a test to make the file: a
        // change outside the host (a server ended or started) before the next step.
        const double seconds = s.value("seconds", 30.0);
        if (!(seconds >= 0.0 && seconds <= 120.0)) throw std::runtime_error("waitFile takes 0 to 120 seconds");
        const fs::path file = s.at("file").get<std::string>();
        // The steady clock keeps the limit right when the system's time is changed during the
        // wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Looks once more, so a file made in the last moment counts. Running out of time still
        // gives status 0; "found" tells the difference.
        return {{"status", 0}, {"found", fs::exists(file)}};
    }
    if (op == "regionsOfInterest" || op == "framesNeeded") {
        // What the host asks before fetching the inputs: each input clip's
        // out-argument starts at the default (the region asked for, the frame
        // itself), and the plug-in's answer (or the default) is reported.
        Effect* e = instance(s);
        const double time = s.value("time", 0.0);
        PropSet in, out;
        in.setDouble(kOfxPropTime, {time});
        in.setDouble(kOfxImageEffectPropRenderScale, {1.0, 1.0});
        std::vector<double> region = s.value("region", std::vector<double>{0.0, 0.0, 1.0, 1.0});
        if (region.size() != 4) throw std::runtime_error("region must be [x1, y1, x2, y2]");
        // Only the region question carries the region, although its size is checked for both.
        if (op == "regionsOfInterest") in.setDouble(kOfxImageEffectPropRegionOfInterest, region);
        const std::string prefix = op == "regionsOfInterest" ? "OfxImageClipPropRoI_" : "OfxImageClipPropFrameRange_";
        // The clip's name is part of the property's name: a clip called Source is asked about as
        // OfxImageClipPropRoI_Source. At time 5 the default frame range is 5 to 5.
        for (const auto& clip : e->clips)
            if (clip->name != kOfxImageEffectOutputClipName)
                out.setDouble(prefix + clip->name, op == "regionsOfInterest" ? region : std::vector<double>{time, time});
        const char* actionName =
            op == "regionsOfInterest" ? kOfxImageEffectActionGetRegionsOfInterest : kOfxImageEffectActionGetFramesNeeded;
        json r = {{"status", action(actionName, e->handle(), &in, &out)}};
        r["values"] = out.toJson();
        return r;
    }
    if (op == "reload") {
        // Unload, unmap, map again, load and describe: a host that drops a
        // binary and takes it up again in the same process.
        json r = json::object();
        // The order is the point: instances end, then the plug-in is unloaded, then the library is
        // unmapped. close() also drops the descriptors, so later create steps need the describe
        // below to succeed in making new ones.
        r["destroyed"] = destroyInstances();
        if (_loaded) r["unload"] = action(kOfxActionUnload, nullptr, nullptr, nullptr);
        _loaded = false;
        r["dlclose"] = close();
        open();
        json loaded = json::object();
        r["load"] = loadPlugin(s.value("plugin", 0), loaded);
        // The value -1 says that describe was not tried because the load did not answer OK.
        r["describe"] = r["load"] == kOfxStatOK ? describePlugin(loaded) : -1;
        return r;
    }
    if (op == "action") {
        // A raw action, for the plug-in's answers to a misbehaving host.
        const std::string which = s.value("handle", std::string("instance"));
        // Stays null for other words in "handle", which lets a script send an action without one.
        // "stale" gives an address that belongs to no effect.
        const void* handle = nullptr;
        if (which == "instance") handle = instance(s)->handle();
        else if (which == "descriptor") handle = _descriptor ? _descriptor->handle() : nullptr;
        else if (which == "stale") handle = reinterpret_cast<const void*>(0x1000);
        // Optional, so a step without "args" passes a null set, which is not the same to the
        // plug-in as an empty one.
        std::optional<PropSet> in;
        if (s.contains("args")) {
            in.emplace();
            for (const auto& [k, v] : s["args"].items()) {
                if (v.is_string()) in->setString(k, {v.get<std::string>()});
                else if (v.is_number_integer()) in->setInt(k, {v.get<int>()});
                else if (v.is_number()) in->setDouble(k, {v.get<double>()});
            }
        }
        PropSet out;
        const std::string actionName = s.at("action").get<std::string>();
        return StatusOnly(action(actionName.c_str(), handle, in ? &*in : nullptr, &out));
    }
    return {{"error", "unknown step " + op}};
}

// Prepares the plug-in for the steps; both actions must answer a plain OK. The long descriptions
// are dropped again, as describeAll() is there to report them.
bool Session::begin(int plugin, json& out) {
    if (loadPlugin(plugin, out) != kOfxStatOK || describePlugin(out) != kOfxStatOK) return false;
    out.erase("effect");
    out.erase("contexts");
    return true;
}

json Session::run(const json& script) {
    json out = json::object();
    json steps = json::array();
    if (begin(script.value("plugin", 0), out)) {
        for (const json& s : script.value("steps", json::array())) {
            json r;
            // A step that throws costs only its own result, and the steps after it still run.
            try {
                r = step(s);
            } catch (const std::exception& e) {
                r = {{"error", e.what()}};
            }
            r["op"] = s.value("op", "");
            steps.push_back(r);
        }
    }
    out["steps"] = steps;
    // Runs even when begin() returned false, so a plug-in that loaded but could not be described
    // is still unloaded.
    end(out);
    return out;
}

void Session::end(json& out) {
    // Every instance ends before the plug-in is unloaded. A sparse host ends
    // as MLT's melt does: the process exits with the plug-in still loaded and
    // mapped, and with whatever it still has running.
    out["destroyAtEnd"] = destroyInstances();
    if (_loaded && !_settings.sparse) {
        out["unload"] = action(kOfxActionUnload, nullptr, nullptr, nullptr);
        // Cleared so that the destructor does not send a second unload.
        _loaded = false;
    }
    // Gathered last, to include what the plug-in says while it is destroyed and unloaded.
    out["messages"] = Messages();
}

json Session::destroyInstances() {
    json statuses = json::array();
    if (!_plugin) return statuses;
    // The action goes out while the effect is still there, as the plug-in may use its handle to
    // the end. The list is emptied afterwards whatever the answers, so no instance is destroyed
    // twice.
    for (auto& [name, e] : _instances) statuses.push_back(action(kOfxActionDestroyInstance, e->handle(), nullptr, nullptr));
    _instances.clear();
    return statuses;
}

void Session::unloadAll() {
    // Without a plug-in there is nothing to tell. After a finished run() the instances are gone
    // and _loaded is false, so this sends nothing more.
    if (!_plugin) return;
    destroyInstances();
    if (_loaded) action(kOfxActionUnload, nullptr, nullptr, nullptr);
    _loaded = false;
}

}  // namespace vxai::ofxhost
