/*
 * Plays the host's side for an FxPlug plug-in, so that its effects can run without the real
 * application. Values set by hand or loaded from JSON and the plug-in's own declarations meet in
 * one parameter table, which the retrieval calls then read at a given time. Protocols,
 * declarations and reads can each be refused, to show how the plug-in copes. The table and the
 * refusal sets are shared under one mutex. A separate loader opens the module, finds its factory
 * functions and creates effects against an API manager.
 */
#include "FxPlugHost.h"

#include <nlohmann/json.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace vxai::fxplughost {

namespace {

// The whole text has to be the number: "1.5" gives 1.5, but "1.5x", " 1.5" and an empty text give
// nothing. from_chars ignores the locale, so the decimal sign is always a point.
std::optional<double> ParseNumber(const std::string& text) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

}  // namespace

// Only withheld names are stored, so a protocol is not held back until someone says so. A pointer
// the plug-in has already fetched is not taken back.
void FxPlugHost::setProvides(const std::string& protocol, bool provided) {
    std::lock_guard lock(_mutex);
    if (provided)
        _withheld.erase(protocol);
    else
        _withheld.insert(protocol);
}

// Has to be called before the plug-in declares its parameters, because add() looks at the set only
// at that moment.
void FxPlugHost::refuseCreation(std::uint32_t id) {
    std::lock_guard lock(_mutex);
    _refusedCreation.insert(id);
}

// Makes the value getters return false for this id even when it is declared and has a value.
void FxPlugHost::refuseRead(std::uint32_t id) {
    std::lock_guard lock(_mutex);
    _refusedReads.insert(id);
}

// Without a time the old keys go and a single key at 0 remains, which valueAt() returns for every
// time. With a time the key joins the others or replaces the one at that time. The entry is
// created if the plug-in has not declared the id yet.
void FxPlugHost::setValue(std::uint32_t id, double value, std::optional<double> time) {
    std::lock_guard lock(_mutex);
    HostParameter& p = _parameters[id];
    if (!time) p.keyframes.clear();
    p.keyframes[time.value_or(0.0)] = value;
}

void FxPlugHost::setText(std::uint32_t id, const std::string& text) {
    std::lock_guard lock(_mutex);
    _parameters[id].text = text;
}

// Returns nothing on success and a message on failure. Values are stored as they are met, so those
// ahead of a faulty one stay set. The clip index counts only for a document with "clips", which is
// looked at before a top-level "params".
std::optional<std::string> FxPlugHost::loadValues(const nlohmann::json& document, std::size_t clip) {
    const nlohmann::json* params = nullptr;
    if (document.is_object() && document.contains("clips")) {
        const auto& clips = document["clips"];
        if (!clips.is_array() || clip >= clips.size()) return "no clip " + std::to_string(clip);
        if (!clips[clip].is_object() || !clips[clip].contains("params")) return "the clip has no params";
        params = &clips[clip]["params"];
    } else if (document.is_object() && document.contains("params")) {
        params = &document["params"];
    }
    if (!params || !params->is_object()) return "no \"params\" object";
    for (const auto& [name, value] : params->items()) {
        const auto id = FcpParamIdForName(name);
        if (!id) return "unknown parameter \"" + name + "\"";
        const auto uid = static_cast<std::uint32_t>(*id);
        // The same number serves as the parameter's id and as its index into the table of kinds,
        // so both have to keep one order.
        const FcpParamKind kind = FCP_PARAM_KINDS[static_cast<std::size_t>(*id)];
        if (kind == FcpParamKind::None) continue;  // named, but the effect declares no such parameter
        if (kind == FcpParamKind::UUID) {
            if (!value.is_string()) return name + ": not a text";
            setText(uid, value.get<std::string>());
            continue;
        }
        // Kinds other than Float lose their fraction toward zero: 2.9 becomes 2 and -2.9 becomes
        // -2. Numbers may also come as text, but a JSON true or false is neither and is refused.
        const bool integral = kind != FcpParamKind::Float;
        auto number = [&](const nlohmann::json& v) -> std::optional<double> {
            std::optional<double> n;
            if (v.is_number()) n = v.get<double>();
            if (v.is_string()) n = ParseNumber(v.get<std::string>());
            if (n && integral) n = std::trunc(*n);
            return n;
        };
        if (value.is_array()) {
            for (const auto& key : value) {
                if (!key.is_array() || key.size() != 2 || !key[0].is_number()) return name + ": a keyframe is not [time, value]";
                const auto v = number(key[1]);
                if (!v) return name + ": a keyframe value is not a number";
                // Keys are added one by one to those the parameter already has. Two keys at the
                // same time leave the later one.
                setValue(uid, *v, key[0].get<double>());
            }
            continue;
        }
        const auto v = number(value);
        if (!v) return name + ": not a number";
        setValue(uid, *v);
    }
    return std::nullopt;
}

// Hands out a copy, so the caller can go through it without the lock while the plug-in goes on
// using the host.
std::map<std::uint32_t, HostParameter> FxPlugHost::parameters() const {
    std::lock_guard lock(_mutex);
    return _parameters;
}

// Holds accepted declarations only, in the order they came; an id declared twice appears twice.
std::vector<std::uint32_t> FxPlugHost::creationOrder() const {
    std::lock_guard lock(_mutex);
    return _order;
}

void* FxPlugHost::apiForProtocol(const std::string& protocolName) {
    std::lock_guard lock(_mutex);
    if (_withheld.count(protocolName)) return nullptr;
    // The pointer travels as void*, so it is first cast to the exact interface asked for. The
    // interfaces are separate bases whose addresses may differ, and the receiver must cast back to
    // the same one. It points into this host, which has to outlive its use.
    if (protocolName == kFxParameterCreationAPI_v5) return static_cast<FxParameterCreationAPI_v5*>(this);
    if (protocolName == kFxParameterRetrievalAPI_v6) return static_cast<FxParameterRetrievalAPI_v6*>(this);
    return nullptr;
}

bool FxPlugHost::add(std::uint32_t id, HostParameter parameter) {
    std::lock_guard lock(_mutex);
    if (_refusedCreation.count(id)) return false;
    _order.push_back(id);
    // The entry may already exist because a value or text was set earlier. Its keys and text are
    // carried into the new declaration before that replaces the entry, so the set text wins over
    // the declared default.
    HostParameter& p = _parameters[id];
    // Values set before the declaration stay.
    parameter.keyframes = std::move(p.keyframes);
    if (p.text) parameter.text = p.text;
    p = std::move(parameter);
    return true;
}

bool FxPlugHost::addFloatSliderWithName(const std::string& name, std::uint32_t id, double defaultValue,
                                        double parameterMin, double parameterMax, double, double, double delta,
                                        std::uint32_t flags) {
    // The two unnamed arguments are not kept. The minimum and maximum are stored for inspection,
    // but valueAt() does not clamp to them.
    return add(id, {name, FcpParamKind::Float, defaultValue, parameterMin, parameterMax, delta, flags, {}, {}});
}

bool FxPlugHost::addIntSliderWithName(const std::string& name, std::uint32_t id, std::int32_t defaultValue,
                                      std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t,
                                      std::int32_t, std::int32_t delta, std::uint32_t flags) {
    return add(id, {name, FcpParamKind::Int, static_cast<double>(defaultValue), static_cast<double>(parameterMin),
                    static_cast<double>(parameterMax), static_cast<double>(delta), flags, {}, {}});
}

bool FxPlugHost::addToggleButtonWithName(const std::string& name, std::uint32_t id, bool defaultValue,
                                         std::uint32_t flags) {
    // A toggle is kept as 0 or 1, so it shares the keys and the reading of the numeric kinds.
    return add(id, {name, FcpParamKind::Toggle, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, flags, {}, {}});
}

bool FxPlugHost::addStringParameterWithName(const std::string& name, std::uint32_t id,
                                            const std::string& defaultValue, std::uint32_t flags) {
    return add(id, {name, FcpParamKind::UUID, 0.0, 0.0, 0.0, 0.0, flags, defaultValue, {}});
}

// Takes no lock itself: the caller must already hold the mutex. Between two keys a Float is
// interpolated: with 1 at time 0 and 3 at time 10, time 2.5 gives 1 + 2 * 0.25 = 1.5, while an Int
// stays at 1.
std::optional<double> FxPlugHost::valueAt(std::uint32_t id, double time) const {
    const auto it = _parameters.find(id);
    if (it == _parameters.end() || _refusedReads.count(id)) return std::nullopt;
    const HostParameter& p = it->second;
    if (p.keyframes.empty()) return p.defaultValue;
    const auto after = p.keyframes.lower_bound(time);
    // Before the first key its value holds, and a time exactly on a key gives that key's value.
    // The empty case has already left, so begin() can be read here.
    if (after == p.keyframes.begin() || (after != p.keyframes.end() && after->first == time)) return after->second;
    if (after == p.keyframes.end()) return std::prev(after)->second;
    const auto before = std::prev(after);
    if (p.kind != FcpParamKind::Float) return before->second;  // integers hold until the next key
    // The divisor cannot be zero: map keys are distinct, and the time lies strictly between these
    // two.
    const double f = (time - before->first) / (after->first - before->first);
    return before->second + (after->second - before->second) * f;
}

bool FxPlugHost::getFloatValue(double* value, std::uint32_t id, FxTime time) {
    std::lock_guard lock(_mutex);
    const auto v = valueAt(id, time.seconds);
    if (!v || !value) return false;
    *value = *v;
    return true;
}

bool FxPlugHost::getIntValue(std::int32_t* value, std::uint32_t id, FxTime time) {
    std::lock_guard lock(_mutex);
    const auto v = valueAt(id, time.seconds);
    // The test is written as a negated "within range" so that NaN, which compares false, is
    // refused too. Casting such a value to a 32-bit integer would be undefined.
    if (!v || !value || !(std::fabs(*v) <= 2147483647.0)) return false;
    *value = static_cast<std::int32_t>(*v);
    return true;
}

bool FxPlugHost::getStringParameterValue(std::string* value, std::uint32_t id) {
    std::lock_guard lock(_mutex);
    const auto it = _parameters.find(id);
    // A known parameter that has no text is not a failure: it reads as an empty text with true.
    if (it == _parameters.end() || _refusedReads.count(id) || !value) return false;
    *value = it->second.text.value_or("");
    return true;
}

std::unique_ptr<LoadedFxPlug> LoadedFxPlug::load(const std::filesystem::path& path, std::string* error) {
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a message
    // and not in a later call. RTLD_LOCAL keeps its symbols from serving modules loaded
    // afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = dlerror();
        return nullptr;
    }
    auto create = reinterpret_cast<VexmereAiFxPlugCreateEffectFn>(dlsym(handle, kVexmereAiFxPlugCreateEffect));
    auto destroy = reinterpret_cast<VexmereAiFxPlugDestroyEffectFn>(dlsym(handle, kVexmereAiFxPlugDestroyEffect));
    auto devices =
        reinterpret_cast<VexmereAiFxPlugDeviceRegistryIDsFn>(dlsym(handle, kVexmereAiFxPlugDeviceRegistryIDs));
    // All three functions are needed, so a module lacking one is closed again; none of its factory
    // functions has been called at this point.
    if (!create || !destroy || !devices) {
        if (error) *error = "the plug-in does not export its factory";
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<LoadedFxPlug> plugin(new LoadedFxPlug);
    plugin->_handle = handle;
    plugin->_create = create;
    plugin->_destroy = destroy;
    plugin->_devices = devices;
    return plugin;
}

LoadedFxPlug::~LoadedFxPlug() {
    // The plug-in keeps process-wide services (context, device cache) with
    // threads and static destructors of its own: it stays loaded.
}

// The effect carries the plug-in's own destroy function, so it is released by the module that
// created it.
LoadedFxPlug::Effect LoadedFxPlug::createEffect(FxAPIManager* apiManager) const {
    return Effect(_create(apiManager), _destroy);
}

std::vector<std::uint64_t> LoadedFxPlug::deviceRegistryIDs() const {
    std::vector<std::uint64_t> ids(16);
    // There is room for 16 ids, and the returned count is cut to that: 2 leaves two ids, 20 leaves
    // the 16 that fit.
    const std::size_t n = _devices(ids.data(), ids.size());
    ids.resize(std::min(n, ids.size()));
    return ids;
}

// The path is fixed when this program is compiled.
std::filesystem::path DefaultPluginPath() { return VXAI_FXPLUG_MODULE_PATH; }

}  // namespace vxai::fxplughost
