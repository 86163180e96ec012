/*
 * Implements the host side of the OpenFX C API for in-process use: a plug-in gets an OfxHost
 * record from MakeHost and, through its FetchSuite, tables of plain functions for properties,
 * effects and clips, parameters, memory, threads and messages. Handles for effects, property sets,
 * parameters, clips and images are the addresses of C++ objects, and sets of live addresses,
 * guarded by one recursive mutex, decide whether such a handle may be followed. Effects own their
 * parameters, clips and images, so destroying an effect makes these handles invalid together. What
 * a plug-in says or does out of turn (messages, values set during a render, its own edits, the
 * thread count it asks for) is recorded for the program to read later. MakeHost has to run before
 * a suite can be fetched.
 */
#include "HostObjects.h"

#include "OpenFX/OfxHostExtensions.h"
#include "StandardNames.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vxai::ofxhost {

namespace {
// Addresses of the objects that exist now. A handle from the plug-in is looked up here before it
// is dereferenced, so a stale or made-up one gives an error status instead of a read of freed
// memory. An object must enter its set before its handle is given out and leave it before its
// memory goes.
std::set<const void*> gPropSets, gEffects, gParams, gClips, gImages;
// Sparse mode changes three things: Set accepts property names nobody defines, PropGetDimension
// answers 0 for any missing name, and ParamDefine fills in nothing but the parameter's type.
std::atomic<bool> gSparse{false};
}  // namespace

void SetSparse(bool sparse) { gSparse = sparse; }
bool Sparse() { return gSparse; }

// Recursive, because suite functions hold it while they call helpers that take it again:
// ClipDefine, for one, calls findClip, the PropSet constructor and Register under its own lock. A
// plain mutex would deadlock there. As a function-local static it is built on first use, so it is
// ready whenever the first object is made.
std::recursive_mutex& ObjectsMutex() {
    static std::recursive_mutex m;
    return m;
}
// Holds the mutex to the end of the enclosing scope. The variable's name is fixed, so it can be
// used once per scope.
#define VXAI_LOCK std::lock_guard<std::recursive_mutex> lock_(ObjectsMutex())

// The pointer may come straight from a plug-in's handle: it is only compared with the live
// addresses, not dereferenced. Null counts as not live. The lock ends with the call, so callers
// take it again for the work that follows.
bool IsLive(const Param* p) { VXAI_LOCK; return p && gParams.count(p); }
bool IsLive(const Clip* c) { VXAI_LOCK; return c && gClips.count(c); }
bool IsLive(const Image* i) { VXAI_LOCK; return i && gImages.count(i); }
void Register(Param* p) { VXAI_LOCK; gParams.insert(p); }
void Register(Clip* c) { VXAI_LOCK; gClips.insert(c); }
void Register(Image* i) { VXAI_LOCK; gImages.insert(i); }
void Unregister(Param* p) { VXAI_LOCK; gParams.erase(p); }
void Unregister(Clip* c) { VXAI_LOCK; gClips.erase(c); }
void Unregister(Image* i) { VXAI_LOCK; gImages.erase(i); }

// The log of the plug-in's messages, in the order they came. It is returned by reference without a
// lock; the message functions below append to it while holding ObjectsMutex.
nlohmann::json& Messages() {
    static nlohmann::json messages = nlohmann::json::array();
    return messages;
}

// ---- Properties ------------------------------------------------------------------------

int Property::dimension() const {
    switch (type) {
        case eInt: return static_cast<int>(ints.size());
        case eDouble: return static_cast<int>(doubles.size());
        case eString: return static_cast<int>(strings.size());
        case ePointer: return static_cast<int>(pointers.size());
    }
    // Reached only if type holds none of the four enumerators.
    return 0;
}

nlohmann::json Property::toJson() const {
    switch (type) {
        case eInt: return ints;
        case eDouble: return doubles;
        case eString: return strings;
        // Pointers are written as a word and not as an address, which would differ from one run to
        // the next and make two dumps of the same state unequal.
        case ePointer: {
            nlohmann::json j = nlohmann::json::array();
            for (void* p : pointers) j.push_back(p ? "pointer" : "null");
            return j;
        }
    }
    return nullptr;
}

PropSet::PropSet() { VXAI_LOCK; gPropSets.insert(this); }
// A copy has its own address and so its own handle. It must be registered like any new set, or
// FromHandle would turn that handle away.
PropSet::PropSet(const PropSet& other) : props(other.props) { VXAI_LOCK; gPropSets.insert(this); }
PropSet::~PropSet() { VXAI_LOCK; gPropSets.erase(this); }
// The handle is the set's own address, so the lookup is also the proof that the cast is right.
// Null is not registered and gives null back.
PropSet* PropSet::FromHandle(OfxPropertySetHandle h) {
    VXAI_LOCK;
    return gPropSets.count(h) ? reinterpret_cast<PropSet*>(h) : nullptr;
}

// Replaces the whole property, type included, whatever was there before. The host's own code uses
// these setters, so neither the type check nor the read-only rule of the plug-in's Set applies
// here.
void PropSet::setInt(const std::string& n, std::vector<int> v) {
    Property p{Property::eInt};
    p.ints = std::move(v);
    props[n] = std::move(p);
}
void PropSet::setDouble(const std::string& n, std::vector<double> v) {
    Property p{Property::eDouble};
    p.doubles = std::move(v);
    props[n] = std::move(p);
}
void PropSet::setString(const std::string& n, std::vector<std::string> v) {
    Property p{Property::eString};
    p.strings = std::move(v);
    props[n] = std::move(p);
}
void PropSet::setPointer(const std::string& n, void* v) {
    Property p{Property::ePointer};
    p.pointers = {v};
    props[n] = std::move(p);
}
// Answers the fallback for a missing name, a property of another type and an index past the last
// value alike. There is no conversion: getInt on a double property gives the fallback.
int PropSet::getInt(const std::string& n, int i, int fallback) const {
    auto it = props.find(n);
    if (it == props.end() || it->second.type != Property::eInt || i >= it->second.dimension()) return fallback;
    return it->second.ints[static_cast<std::size_t>(i)];
}
double PropSet::getDouble(const std::string& n, int i, double fallback) const {
    auto it = props.find(n);
    if (it == props.end() || it->second.type != Property::eDouble || i >= it->second.dimension()) return fallback;
    return it->second.doubles[static_cast<std::size_t>(i)];
}
std::string PropSet::getString(const std::string& n, int i, const std::string& fallback) const {
    auto it = props.find(n);
    if (it == props.end() || it->second.type != Property::eString || i >= it->second.dimension()) return fallback;
    return it->second.strings[static_cast<std::size_t>(i)];
}
nlohmann::json PropSet::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [name, p] : props) j[name] = p.toJson();
    return j;
}

bool IsKnownName(std::string_view name) { return IsStandardPropertyName(name) || IsKnownExtensionName(name); }

// Guards the host against itself: a misspelt or invented name among its own properties throws
// here, where a plug-in would merely find an unexpected entry. MakeHost calls it once its set is
// filled.
void CheckHostSet(const PropSet& set) {
    for (const auto& [name, value] : set.props)
        if (!IsKnownName(name)) throw std::logic_error("the host set a property the standard does not define: " + name);
}

namespace {

// Values the plug-in may not change on an object's property set (argument
// sets, which have no type, take any value).
bool ReadOnlyForPlugin(const std::string& name) {
    // Set applies this only when the object's set carries kOfxPropType, and only to properties
    // that exist already. In sparse mode parameters have no kOfxPropType, so there the rule does
    // not hold for them.
    return name == kOfxPropType || name == kOfxImageEffectPropContext || name == kOfxPropName;
}

// Maps a C++ type to the vector that stores it. Property keeps a vector for each type, but only
// the one named by its type field is meaningful, so callers compare the type before they ask for
// the values.
template <class T>
std::vector<T>& Values(Property& p);
template <> std::vector<int>& Values(Property& p) { return p.ints; }
template <> std::vector<double>& Values(Property& p) { return p.doubles; }
template <> std::vector<std::string>& Values(Property& p) { return p.strings; }
template <> std::vector<void*>& Values(Property& p) { return p.pointers; }

// The one path for every value a plug-in writes. It writes index by index: an index below the
// count overwrites, one equal to the count appends, and one beyond it is refused so that no gaps
// arise. With values {1, 2}, index 1 replaces the 2, index 2 adds a third value, and index 3 gives
// kOfxStatErrBadIndex.
template <class T>
OfxStatus Set(OfxPropertySetHandle h, const char* name, int index, T value, Property::Type type) {
    if (!name) return kOfxStatErrValue;
    VXAI_LOCK;
    PropSet* set = PropSet::FromHandle(h);
    if (!set) return kOfxStatErrBadHandle;
    if (index < 0 || index > 4096) return kOfxStatErrBadIndex;
    auto it = set->props.find(name);
    if (it == set->props.end()) {
        // A plug-in may add a property of the standard (or an extension this
        // host knows) to its own objects and arguments, never to the host's
        // set; a name neither defines is unknown, as in any conforming host.
        if (set->getString(kOfxPropType) == kOfxTypeImageEffectHost || (!IsKnownName(name) && !Sparse()))
            return kOfxStatErrUnknown;
        // The new property takes the type of the function that wrote it, and from then on writes
        // of another type are refused.
        it = set->props.emplace(name, Property{type}).first;
    } else if (it->second.type != type) {
        // The type of an existing property is fixed; PropSetInt on a double property fails and
        // leaves the values as they were.
        return kOfxStatErrValue;
    } else if (ReadOnlyForPlugin(name) && set->props.count(kOfxPropType)) {
        return kOfxStatErrValue;
    }
    // A const char* is stored as a std::string, so the host keeps its own copy and the plug-in may
    // free or reuse its buffer after the call. The other types are stored as they come.
    auto& values = Values<std::conditional_t<std::is_same_v<T, const char*>, std::string, T>>(it->second);
    if (static_cast<std::size_t>(index) > values.size()) return kOfxStatErrBadIndex;
    if (static_cast<std::size_t>(index) == values.size()) values.emplace_back(value);
    else values[static_cast<std::size_t>(index)] = value;
    return kOfxStatOK;
}

// The counterpart of Set for reading, with stricter bounds: the index must name an existing value.
// An absent property gives kOfxStatErrUnknown, while one that exists but is empty gives
// kOfxStatErrBadIndex.
template <class T, class Out>
OfxStatus Get(OfxPropertySetHandle h, const char* name, int index, Out* out, Property::Type type) {
    if (!name || !out) return kOfxStatErrValue;
    VXAI_LOCK;
    PropSet* set = PropSet::FromHandle(h);
    if (!set) return kOfxStatErrBadHandle;
    auto it = set->props.find(name);
    if (it == set->props.end()) return kOfxStatErrUnknown;
    if (it->second.type != type) return kOfxStatErrValue;
    auto& values = Values<T>(it->second);
    if (index < 0 || static_cast<std::size_t>(index) >= values.size()) return kOfxStatErrBadIndex;
    // The plug-in receives a pointer into the stored string, not a copy. It must not free it, and
    // it holds only until that value is changed, reset or destroyed. The const_cast is there
    // because the OpenFX signature asks for char**.
    if constexpr (std::is_same_v<T, std::string>) *out = const_cast<char*>(values[static_cast<std::size_t>(index)].c_str());
    else *out = values[static_cast<std::size_t>(index)];
    return kOfxStatOK;
}

OfxStatus PropSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) { return Set<void*>(h, n, i, v, Property::ePointer); }
OfxStatus PropSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    if (!v) return kOfxStatErrValue;
    return Set<const char*>(h, n, i, v, Property::eString);
}
OfxStatus PropSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return Set<double>(h, n, i, v, Property::eDouble); }
OfxStatus PropSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return Set<int>(h, n, i, v, Property::eInt); }
// Writes the values one after another from index 0 through the single-value function, so that
// function's checks apply to each. It stops at the first failure, and the values written before it
// stay. Null is accepted as the array only with a count of 0, where nothing is written.
template <class T, class F>
OfxStatus SetN(OfxPropertySetHandle h, const char* n, int count, const T* v, F one) {
    if (count < 0 || (count > 0 && !v)) return kOfxStatErrValue;
    for (int i = 0; i < count; ++i)
        if (OfxStatus s = one(h, n, i, v[i]); s != kOfxStatOK) return s;
    return kOfxStatOK;
}
OfxStatus PropSetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) { return SetN(h, n, c, v, PropSetPointer); }
OfxStatus PropSetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) { return SetN(h, n, c, v, PropSetString); }
OfxStatus PropSetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) { return SetN(h, n, c, v, PropSetDouble); }
OfxStatus PropSetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) { return SetN(h, n, c, v, PropSetInt); }
OfxStatus PropGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return Get<void*>(h, n, i, v, Property::ePointer); }
OfxStatus PropGetString(OfxPropertySetHandle h, const char* n, int i, char** v) { return Get<std::string>(h, n, i, v, Property::eString); }
OfxStatus PropGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return Get<double>(h, n, i, v, Property::eDouble); }
OfxStatus PropGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return Get<int>(h, n, i, v, Property::eInt); }
// The reading twin of SetN: on a failure the elements before it have been filled and the rest of
// the plug-in's array is untouched. Asking for 3 values of a property with 2 fills two and returns
// kOfxStatErrBadIndex.
template <class T, class F>
OfxStatus GetN(OfxPropertySetHandle h, const char* n, int count, T* v, F one) {
    if (count < 0 || (count > 0 && !v)) return kOfxStatErrValue;
    for (int i = 0; i < count; ++i)
        if (OfxStatus s = one(h, n, i, &v[i]); s != kOfxStatOK) return s;
    return kOfxStatOK;
}
OfxStatus PropGetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) { return GetN(h, n, c, v, PropGetPointer); }
OfxStatus PropGetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) { return GetN(h, n, c, v, PropGetString); }
OfxStatus PropGetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) { return GetN(h, n, c, v, PropGetDouble); }
OfxStatus PropGetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) { return GetN(h, n, c, v, PropGetInt); }
// After a reset the property still exists with dimension 0, so a get gives kOfxStatErrBadIndex
// rather than kOfxStatErrUnknown, and new values are written from index 0 again.
OfxStatus PropReset(OfxPropertySetHandle h, const char* n) {
    if (!n) return kOfxStatErrValue;
    VXAI_LOCK;
    PropSet* set = PropSet::FromHandle(h);
    if (!set) return kOfxStatErrBadHandle;
    auto it = set->props.find(n);
    if (it == set->props.end()) return kOfxStatErrUnknown;
    // Choice options reset to none; other properties keep their type and are emptied too.
    it->second = Property{it->second.type};
    return kOfxStatOK;
}
OfxStatus PropGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
    if (!n || !count) return kOfxStatErrValue;
    VXAI_LOCK;
    PropSet* set = PropSet::FromHandle(h);
    if (!set) return kOfxStatErrBadHandle;
    auto it = set->props.find(n);
    if (it == set->props.end()) {
        // A multi-valued property a descriptor has not been given yet has no
        // values (a sparse host answers so for any name).
        if (!Sparse() && (set->getString(kOfxPropType) == kOfxTypeImageEffectHost || !IsKnownName(n)))
            return kOfxStatErrUnknown;
        *count = 0;
        return kOfxStatOK;
    }
    *count = it->second.dimension();
    return kOfxStatOK;
}

const OfxPropertySuiteV1 kPropertySuite = {
    PropSetPointer,  PropSetString,  PropSetDouble,  PropSetInt,  PropSetPointerN,  PropSetStringN,
    PropSetDoubleN,  PropSetIntN,    PropGetPointer, PropGetString, PropGetDouble,  PropGetInt,
    PropGetPointerN, PropGetStringN, PropGetDoubleN, PropGetIntN, PropReset,        PropGetDimension,
};

// ---- Image effect suite ------------------------------------------------------------------

OfxStatus GetPropertySet(OfxImageEffectHandle h, OfxPropertySetHandle* out) {
    Effect* e = Effect::FromHandle(h);
    if (!e || !out) return kOfxStatErrBadHandle;
    *out = e->props.handle();
    return kOfxStatOK;
}
OfxStatus GetParamSet(OfxImageEffectHandle h, OfxParamSetHandle* out) {
    Effect* e = Effect::FromHandle(h);
    if (!e || !out) return kOfxStatErrBadHandle;
    *out = e->paramSetHandle();
    return kOfxStatOK;
}
// Clips are declared on a descriptor only, and a name once per effect. The effect owns the clip
// through a unique_ptr, so the clip's address, and with it the handle returned here, stays the
// same when the vector grows.
OfxStatus ClipDefine(OfxImageEffectHandle h, const char* name, OfxPropertySetHandle* out) {
    Effect* e = Effect::FromHandle(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!name || !out) return kOfxStatErrValue;
    if (e->isInstance) return kOfxStatErrUnsupported;
    VXAI_LOCK;
    if (e->findClip(name)) return kOfxStatErrExists;
    auto clip = std::make_unique<Clip>(e, name);
    clip->props.setString(kOfxPropType, {kOfxTypeClip});
    clip->props.setString(kOfxPropName, {name});
    // Registered while the unique_ptr still holds it, because the next but one step moves the
    // pointer away.
    Register(clip.get());
    *out = clip->props.handle();
    e->clips.push_back(std::move(clip));
    return kOfxStatOK;
}
// The clip handle is the Clip's address, which the other clip functions check with IsLive. The
// property set is optional: a null props is simply not filled.
OfxStatus ClipGetHandle(OfxImageEffectHandle h, const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* props) {
    Effect* e = Effect::FromHandle(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!name || !clip) return kOfxStatErrValue;
    Clip* c = e->findClip(name);
    if (!c) return kOfxStatErrUnknown;
    *clip = reinterpret_cast<OfxImageClipHandle>(c);
    if (props) *props = c->props.handle();
    return kOfxStatOK;
}
OfxStatus ClipGetPropertySet(OfxImageClipHandle h, OfxPropertySetHandle* out) {
    auto* c = reinterpret_cast<Clip*>(h);
    if (!IsLive(c) || !out) return kOfxStatErrBadHandle;
    *out = c->props.handle();
    return kOfxStatOK;
}
// Makes a new Image on each call, even for the same clip and time, so each successful call needs
// its own ClipReleaseImage. The requested region is not looked at: the image covers the picture's
// whole bounds. The time goes into the unique identifier and does not choose among pictures.
OfxStatus ClipGetImage(OfxImageClipHandle h, OfxTime time, const OfxRectD*, OfxPropertySetHandle* out) {
    auto* c = reinterpret_cast<Clip*>(h);
    if (!IsLive(c)) return kOfxStatErrBadHandle;
    if (!out) return kOfxStatErrValue;
    VXAI_LOCK;
    Effect* e = c->owner;
    Picture* picture = nullptr;
    if (c->name == kOfxImageEffectOutputClipName) {
        if (!e->inRender) return kOfxStatFailed;  // the output exists only during a render
        picture = &e->output;
    } else if (auto it = e->inputs.find(c->name); it != e->inputs.end()) {
        picture = &it->second;
    } else {
        return kOfxStatFailed;  // not connected
    }
    auto image = std::make_unique<Image>();
    const OfxRectI& b = picture->bounds;
    image->props.setString(kOfxPropType, {kOfxTypeImage});
    // In an OpenCL render the data is the picture's OpenCL buffer.
    image->props.setPointer(kOfxImagePropData, picture->data());
    // Bounds and region of definition are the same rectangle, since the whole picture is handed
    // over.
    image->props.setInt(kOfxImagePropBounds, {b.x1, b.y1, b.x2, b.y2});
    image->props.setInt(kOfxImagePropRegionOfDefinition, {b.x1, b.y1, b.x2, b.y2});
    // Belongs together with the data pointer set above: with negative rows the pointer names the
    // last stored row and the row bytes are negative, so the plug-in steps backwards through
    // memory. One without the other would lead it out of the buffer.
    image->props.setInt(kOfxImagePropRowBytes, {picture->rowBytes()});
    image->props.setString(kOfxImageEffectPropPixelDepth, {picture->depth});
    image->props.setString(kOfxImageEffectPropComponents, {picture->components});
    image->props.setString(kOfxImageEffectPropPreMultiplication, {kOfxImagePreMultiplied});
    image->props.setDouble(kOfxImageEffectPropRenderScale, {e->renderScale, e->renderScale});
    image->props.setDouble(kOfxImagePropPixelAspectRatio, {1.0});
    image->props.setString(kOfxImagePropField, {kOfxImageFieldNone});
    image->props.setString(kOfxImagePropUniqueIdentifier, {c->name + "@" + std::to_string(time)});
    Register(image.get());
    *out = image->props.handle();
    // The effect's list takes over ownership as a raw pointer. The image is freed either by
    // ClipReleaseImage or, if the plug-in never releases it, by the effect's destructor.
    e->images.push_back(image.release());
    return kOfxStatOK;
}
// The handle is that of the image's property set, not of the Image, so the live images are
// searched for the one it belongs to. A handle that was released already matches none and gives
// kOfxStatErrBadHandle.
OfxStatus ClipReleaseImage(OfxPropertySetHandle h) {
    VXAI_LOCK;
    for (const void* p : gImages) {
        auto* image = const_cast<Image*>(static_cast<const Image*>(p));
        if (image->props.handle() == h) {
            Unregister(image);
            // The owner's list loses it in the effect's own clean-up.
            for (const void* q : gEffects) {
                auto* e = const_cast<Effect*>(static_cast<const Effect*>(q));
                // The image must leave its effect's list before it is deleted, or the effect's
                // destructor would delete it a second time. All effects are searched, as an image
                // does not need to know its owner.
                e->images.erase(std::remove(e->images.begin(), e->images.end(), image), e->images.end());
            }
            delete image;
            // The return has to follow here: Unregister erased the element the outer loop stands
            // on, so that loop cannot go on.
            return kOfxStatOK;
        }
    }
    return kOfxStatErrBadHandle;
}
OfxStatus ClipGetRegionOfDefinition(OfxImageClipHandle h, OfxTime, OfxRectD* bounds) {
    auto* c = reinterpret_cast<Clip*>(h);
    if (!IsLive(c)) return kOfxStatErrBadHandle;
    if (!bounds) return kOfxStatErrValue;
    VXAI_LOCK;
    const Picture* p = nullptr;
    if (auto it = c->owner->inputs.find(c->name); it != c->owner->inputs.end()) p = &it->second;
    else if (!c->owner->inputs.empty()) p = &c->owner->inputs.begin()->second;
    if (!p) return kOfxStatFailed;
    *bounds = OfxRectD{double(p->bounds.x1), double(p->bounds.y1), double(p->bounds.x2), double(p->bounds.y2)};
    return kOfxStatOK;
}
int Abort(OfxImageEffectHandle h) {
    Effect* e = Effect::FromHandle(h);
    if (!e) return 0;
    // Lets the program make a render abort at a chosen poll. A negative abortAfter never aborts
    // and does not count the calls. Otherwise the first abortAfter calls answer 0 and all later
    // ones 1: with 2, the counter reads 0 and 1 for the first two calls, and the third reads 2 and
    // aborts. The counter is atomic because render threads may poll at the same time.
    const int after = e->abortAfter.load();
    if (after < 0) return 0;
    return e->abortCalls.fetch_add(1) >= after ? 1 : 0;
}

// One block of image memory. The vector is never resized, so the pointer ImageMemoryLock gives out
// stays the same until the block is freed.
struct Memory {
    std::vector<char> bytes;
};
// The live blocks, used like the sets of live objects above. It holds addresses only;
// ImageMemoryFree deletes the block.
std::set<const void*> gMemory;
OfxStatus ImageMemoryAlloc(OfxImageEffectHandle, size_t n, OfxImageMemoryHandle* out) {
    if (!out) return kOfxStatErrValue;
    // A request above 4 GiB is answered with an error status before the allocation is tried. The
    // block is not tied to the effect whose handle is passed.
    if (n > (size_t(1) << 32)) return kOfxStatErrMemory;
    auto* m = new Memory{std::vector<char>(n)};
    VXAI_LOCK;
    gMemory.insert(m);
    *out = reinterpret_cast<OfxImageMemoryHandle>(m);
    return kOfxStatOK;
}
OfxStatus ImageMemoryFree(OfxImageMemoryHandle h) {
    VXAI_LOCK;
    // The erase both checks the handle and takes it out of the set, so a second free of the same
    // block finds nothing and is refused before the delete.
    if (!gMemory.erase(h)) return kOfxStatErrBadHandle;
    delete reinterpret_cast<Memory*>(h);
    return kOfxStatOK;
}
OfxStatus ImageMemoryLock(OfxImageMemoryHandle h, void** out) {
    VXAI_LOCK;
    if (!gMemory.count(h) || !out) return kOfxStatErrBadHandle;
    *out = reinterpret_cast<Memory*>(h)->bytes.data();
    return kOfxStatOK;
}
OfxStatus ImageMemoryUnlock(OfxImageMemoryHandle h) {
    VXAI_LOCK;
    // Locks are not counted: a block can be locked any number of times, and unlocking only
    // confirms that the handle is live.
    return gMemory.count(h) ? kOfxStatOK : kOfxStatErrBadHandle;
}

// The entries are matched to the OpenFX struct by position, so the order must be that of the
// header. ImageMemoryFree and ImageMemoryUnlock have the same signature, and swapping them would
// compile without a complaint.
const OfxImageEffectSuiteV1 kImageEffectSuite = {
    GetPropertySet, GetParamSet,  ClipDefine,       ClipGetHandle,   ClipGetPropertySet, ClipGetImage, ClipReleaseImage,
    ClipGetRegionOfDefinition, Abort, ImageMemoryAlloc, ImageMemoryFree, ImageMemoryLock, ImageMemoryUnlock,
};

// ---- Parameter suite ---------------------------------------------------------------------

const std::set<std::string> kParamTypes = {kOfxParamTypeInteger, kOfxParamTypeDouble, kOfxParamTypeBoolean,
                                           kOfxParamTypeChoice,  kOfxParamTypeString, kOfxParamTypeGroup,
                                           kOfxParamTypePage,    kOfxParamTypePushButton};

// Declares a parameter on a descriptor. The parameter set's handle is the effect's own address,
// which is why Effect::FromHandle resolves it. Types outside kParamTypes, such as colours or 2D
// values, give kOfxStatErrUnknown, and a name already used in the effect gives kOfxStatErrExists.
OfxStatus ParamDefine(OfxParamSetHandle h, const char* type, const char* name, OfxPropertySetHandle* out) {
    Effect* e = Effect::FromHandle(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!type || !name) return kOfxStatErrValue;
    if (!kParamTypes.count(type)) return kOfxStatErrUnknown;
    if (e->isInstance) return kOfxStatErrUnsupported;
    VXAI_LOCK;
    if (e->findParam(name)) return kOfxStatErrExists;
    auto p = std::make_unique<Param>(e, name, type);
    if (Sparse()) {
        // Only the parameter's type: everything else is what the plug-in sets.
        p->props.setString(kOfxParamPropType, {type});
        Register(p.get());
        // A null out is allowed: the parameter is defined all the same and can be found by name
        // later.
        if (out) *out = p->props.handle();
        e->params.push_back(std::move(p));
        return kOfxStatOK;
    }
    p->props.setString(kOfxPropType, {kOfxTypeParameter});
    p->props.setString(kOfxPropName, {name});
    p->props.setString(kOfxParamPropType, {type});
    // Labels and hints stay unset until the plug-in sets them, so that a
    // dump shows what the plug-in declared.
    p->props.setString(kOfxParamPropScriptName, {name});
    p->props.setInt(kOfxParamPropSecret, {0});
    p->props.setInt(kOfxParamPropEnabled, {1});
    // An empty parent means the parameter stands at the top level and not in a group.
    p->props.setString(kOfxParamPropParent, {""});
    const std::string t = type;
    // The standard's defaults: value parameters animate; groups start open.
    if (t == kOfxParamTypeDouble) {
        p->props.setDouble(kOfxParamPropDefault, {0.0});
        p->props.setInt(kOfxParamPropAnimates, {1});
    } else if (t == kOfxParamTypeString) {
        p->props.setString(kOfxParamPropDefault, {""});
        p->props.setInt(kOfxParamPropAnimates, {1});
    } else if (t == kOfxParamTypeInteger || t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice) {
        p->props.setInt(kOfxParamPropDefault, {0});
        p->props.setInt(kOfxParamPropAnimates, {1});
    } else if (t == kOfxParamTypeGroup) {
        p->props.setInt(kOfxParamPropGroupOpen, {1});
    }
    // Creates the option list with no entries, so its dimension reads 0 and the plug-in adds its
    // options from index 0 upwards.
    if (t == kOfxParamTypeChoice) p->props.setString(kOfxParamPropChoiceOption, {});
    Register(p.get());
    if (out) *out = p->props.handle();
    e->params.push_back(std::move(p));
    return kOfxStatOK;
}
OfxStatus ParamGetHandle(OfxParamSetHandle h, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
    Effect* e = Effect::FromHandle(h);
    if (!e) return kOfxStatErrBadHandle;
    if (!name || !param) return kOfxStatErrValue;
    Param* p = e->findParam(name);
    if (!p) return kOfxStatErrUnknown;
    *param = reinterpret_cast<OfxParamHandle>(p);
    if (props) *props = p->props.handle();
    return kOfxStatOK;
}
OfxStatus ParamSetGetPropertySet(OfxParamSetHandle h, OfxPropertySetHandle* out) {
    Effect* e = Effect::FromHandle(h);
    if (!e || !out) return kOfxStatErrBadHandle;
    *out = e->paramSetProps.handle();
    return kOfxStatOK;
}
OfxStatus ParamGetPropertySet(OfxParamHandle h, OfxPropertySetHandle* out) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p) || !out) return kOfxStatErrBadHandle;
    *out = p->props.handle();
    return kOfxStatOK;
}

// Writes `v` to the plug-in's out-argument of the parameter's kind.
OfxStatus WriteValue(const Param& p, const ParamValue& v, va_list args) {
    // The kind of pointer that is read from the arguments follows the parameter's type alone, as a
    // C variadic call carries no types. Booleans and choices travel as int. Groups, pages and push
    // buttons have no value and give kOfxStatErrUnsupported. If the variant holds another kind
    // than the type asks for, the plug-in gets 0 or an empty string.
    const std::string& t = p.type;
    if (t == kOfxParamTypeDouble) {
        double* out = va_arg(args, double*);
        if (!out) return kOfxStatErrValue;
        *out = std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
    } else if (t == kOfxParamTypeInteger || t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice) {
        int* out = va_arg(args, int*);
        if (!out) return kOfxStatErrValue;
        *out = std::holds_alternative<int>(v) ? std::get<int>(v) : 0;
    } else if (t == kOfxParamTypeString) {
        char** out = va_arg(args, char**);
        if (!out) return kOfxStatErrValue;
        // Points into the stored value (the key's or the current one), valid until it changes.
        const std::string* s = std::get_if<std::string>(&v);
        static const std::string kEmpty;
        *out = const_cast<char*>((s ? *s : kEmpty).c_str());
    } else {
        return kOfxStatErrUnsupported;
    }
    return kOfxStatOK;
}

// Keys are held, not interpolated: the value is that of the last key at or before the time, or of
// the first key for an earlier time. With keys 1 at time 10 and 2 at time 20, time 5 gives 1, time
// 15 gives 1 and time 20 gives 2. A reference is returned so that WriteValue can point into the
// stored string and not into a temporary.
const ParamValue& StoredAt(const Param& p, double time) {
    if (p.keys.empty()) return p.value;
    auto it = p.keys.upper_bound(time);
    if (it == p.keys.begin()) return it->second;
    return std::prev(it)->second;
}

OfxStatus ParamGetValue(OfxParamHandle h, ...) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    va_list args;
    va_start(args, h);
    // There is no current time here, so an animated parameter is read at time 0. The status is
    // kept in a variable because va_end has to run before the return.
    const OfxStatus s = WriteValue(*p, p->keys.empty() ? p->value : StoredAt(*p, 0), args);
    va_end(args);
    return s;
}
OfxStatus ParamGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    va_list args;
    va_start(args, time);
    const OfxStatus s = WriteValue(*p, StoredAt(*p, time), args);
    va_end(args);
    return s;
}
OfxStatus ParamGetDerivative(OfxParamHandle h, OfxTime, ...) {
    // The derivative and the integral are not offered for any type; the status still tells a live
    // parameter from a bad handle.
    return IsLive(reinterpret_cast<Param*>(h)) ? kOfxStatErrUnsupported : kOfxStatErrBadHandle;
}
OfxStatus ParamGetIntegral(OfxParamHandle h, OfxTime, OfxTime, ...) {
    return IsLive(reinterpret_cast<Param*>(h)) ? kOfxStatErrUnsupported : kOfxStatErrBadHandle;
}

// The reverse of WriteValue. C promotes a float argument to double and a bool to int, so these are
// the types to read. A null string is refused before v is changed.
OfxStatus ReadValue(const Param& p, ParamValue& v, va_list args) {
    const std::string& t = p.type;
    if (t == kOfxParamTypeDouble) {
        v = va_arg(args, double);
    } else if (t == kOfxParamTypeInteger || t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice) {
        v = va_arg(args, int);
    } else if (t == kOfxParamTypeString) {
        const char* s = va_arg(args, const char*);
        if (!s) return kOfxStatErrValue;
        v = std::string(s);
    } else {
        return kOfxStatErrUnsupported;
    }
    return kOfxStatOK;
}

// A value the plug-in sets inside a render is refused (the standard does not
// allow it) and recorded; false then.
bool RefusedInRender(Param& p, const ParamValue& v, double time, bool atTime) {
    // Only an instance inside a render is concerned; defining or changing values at other times
    // passes. The entry keeps the parameter, the value and, for a keyed set, the time, so it can
    // be shown later which values the plug-in tried to set.
    Effect* e = p.owner;
    if (!e->isInstance || !e->inRender) return false;
    nlohmann::json entry = {{"param", p.name},
                            {"value", std::visit([](const auto& x) -> nlohmann::json { return x; }, v)}};
    if (atTime) entry["time"] = time;
    e->setInRender.push_back(entry);
    return true;
}

// A value the plug-in set outside a render comes back to it as an instance change.
void NotePluginEdit(Param& p) {
    // Each set adds an entry, so a parameter set twice is listed twice, in the order of the calls.
    // Descriptors are left out.
    if (p.owner->isInstance) p.owner->pluginEdits.push_back(p.name);
}

OfxStatus ParamSetValue(OfxParamHandle h, ...) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    va_list args;
    va_start(args, h);
    ParamValue v;
    const OfxStatus s = ReadValue(*p, v, args);
    va_end(args);
    if (s != kOfxStatOK) return s;
    // The value is read before this test because the record of a refused set includes it. Nothing
    // is stored when the set is refused.
    if (RefusedInRender(*p, v, 0, false)) return kOfxStatFailed;
    p->value = v;
    // A plain set ends the animation: with keys left in place, StoredAt would go on answering from
    // them and the new value would not be seen.
    p->keys.clear();
    NotePluginEdit(*p);
    return kOfxStatOK;
}
OfxStatus ParamSetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    va_list args;
    va_start(args, time);
    ParamValue v;
    const OfxStatus s = ReadValue(*p, v, args);
    va_end(args);
    if (s != kOfxStatOK) return s;
    if (RefusedInRender(*p, v, time, true)) return kOfxStatFailed;
    // Replaces a key at exactly this time or adds one. The plain value is kept but no longer read
    // while keys exist; once the last key is deleted it applies again.
    p->keys[time] = v;
    NotePluginEdit(*p);
    return kOfxStatOK;
}
OfxStatus ParamGetNumKeys(OfxParamHandle h, unsigned int* n) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p) || !n) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    *n = static_cast<unsigned int>(p->keys.size());
    return kOfxStatOK;
}
OfxStatus ParamGetKeyTime(OfxParamHandle h, unsigned int nth, OfxTime* time) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p) || !time) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    // Keys are numbered from 0 in ascending time, the order of the map.
    if (nth >= p->keys.size()) return kOfxStatErrBadIndex;
    *time = std::next(p->keys.begin(), nth)->first;
    return kOfxStatOK;
}
OfxStatus ParamGetKeyIndex(OfxParamHandle h, OfxTime time, int direction, int* index) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p) || !index) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    // A direction of 0 asks for the key at exactly this time, a positive one for the first key
    // after it, a negative one for the last key before it. With keys at 0, 10 and 20 and time 10,
    // the answers are index 1, 2 and 0. The plug-in's index is left as it was when no key fits.
    int i = 0;
    for (const auto& [t, v] : p->keys) {
        if ((direction == 0 && t == time) || (direction > 0 && t > time)) return *index = i, kOfxStatOK;
        ++i;
    }
    if (direction < 0) {
        for (i = static_cast<int>(p->keys.size()) - 1; i >= 0; --i)
            if (std::next(p->keys.begin(), i)->first < time) return *index = i, kOfxStatOK;
    }
    return kOfxStatFailed;
}
OfxStatus ParamDeleteKey(OfxParamHandle h, OfxTime time) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    return p->keys.erase(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}
OfxStatus ParamDeleteAllKeys(OfxParamHandle h) {
    auto* p = reinterpret_cast<Param*>(h);
    if (!IsLive(p)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    p->keys.clear();
    return kOfxStatOK;
}
OfxStatus ParamCopy(OfxParamHandle to, OfxParamHandle from, OfxTime, const OfxRangeD*) {
    auto* a = reinterpret_cast<Param*>(to);
    auto* b = reinterpret_cast<Param*>(from);
    if (!IsLive(a) || !IsLive(b)) return kOfxStatErrBadHandle;
    VXAI_LOCK;
    // Copying across types is refused, since the variant must keep holding the kind that the
    // parameter's type names; WriteValue relies on this.
    if (a->type != b->type) return kOfxStatErrValue;
    a->value = b->value;
    a->keys = b->keys;
    return kOfxStatOK;
}
OfxStatus ParamEditBegin(OfxParamSetHandle h, const char*) { return Effect::FromHandle(h) ? kOfxStatOK : kOfxStatErrBadHandle; }
OfxStatus ParamEditEnd(OfxParamSetHandle h) { return Effect::FromHandle(h) ? kOfxStatOK : kOfxStatErrBadHandle; }

const OfxParameterSuiteV1 kParameterSuite = {
    ParamDefine,      ParamGetHandle,   ParamSetGetPropertySet, ParamGetPropertySet, ParamGetValue,
    ParamGetValueAtTime, ParamGetDerivative, ParamGetIntegral, ParamSetValue,      ParamSetValueAtTime,
    ParamGetNumKeys,  ParamGetKeyTime,  ParamGetKeyIndex,       ParamDeleteKey,      ParamDeleteAllKeys,
    ParamCopy,        ParamEditBegin,   ParamEditEnd,
};

// ---- Memory, threads, messages -------------------------------------------------------------

OfxStatus MemoryAlloc(void*, size_t n, void** out) {
    if (!out) return kOfxStatErrValue;
    *out = std::malloc(n ? n : 1);
    return *out ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus MemoryFree(void* data) {
    std::free(data);
    return kOfxStatOK;
}
const OfxMemorySuiteV1 kMemorySuite = {MemoryAlloc, MemoryFree};

// Says what the current thread is doing: -1 outside MultiThread, 0 for the caller while it does
// its own share, 1 and up for the threads started for it.
thread_local int tThreadIndex = -1;
std::atomic<unsigned int> gCpus{0};
std::atomic<unsigned int> gThreadsAsked{0};
// A count set through SetCpus is used as it is. Otherwise the machine's is taken, held to 1 to 8;
// the lower limit matters because hardware_concurrency may return 0 when it does not know.
unsigned int Cpus() {
    const unsigned int set = gCpus;
    return set ? set : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

OfxStatus MultiThread(OfxThreadFunctionV1 func, unsigned int n, void* arg) {
    if (!func) return kOfxStatErrValue;
    if (tThreadIndex >= 0) return kOfxStatErrExists;  // no nested spawning
    // Stored before the clamp, so that ThreadsAsked tells what the plug-in really requested.
    gThreadsAsked = n;
    n = std::clamp(n, 1u, 64u);
    std::vector<std::thread> threads;
    // Starts n - 1 threads and leaves index 0 to the caller: n = 4 starts threads 1, 2 and 3. The
    // lambda copies i, since the loop changes it while the threads run. ObjectsMutex is not taken
    // here, because the threads may call suite functions that need it and the caller would wait
    // for them in join while holding it.
    for (unsigned int i = 1; i < n; ++i)
        threads.emplace_back([=] {
            tThreadIndex = static_cast<int>(i);
            func(i, n, arg);
        });
    tThreadIndex = 0;
    func(0, n, arg);
    // Back to the idle mark, or this thread's next MultiThread call would be refused as nested.
    tThreadIndex = -1;
    // The threads use func and arg, which belong to the caller, so they must all have ended before
    // this returns.
    for (auto& t : threads) t.join();
    return kOfxStatOK;
}
OfxStatus MultiThreadNumCPUs(unsigned int* n) {
    if (!n) return kOfxStatErrValue;
    *n = Cpus();
    return kOfxStatOK;
}
OfxStatus MultiThreadIndex(unsigned int* i) {
    // A thread outside any MultiThread call gets 0, the same as the caller doing its share;
    // MultiThreadIsSpawnedThread answers 0 for both as well.
    if (!i) return kOfxStatErrValue;
    *i = tThreadIndex > 0 ? static_cast<unsigned int>(tThreadIndex) : 0u;
    return kOfxStatOK;
}
int MultiThreadIsSpawnedThread() { return tThreadIndex > 0 ? 1 : 0; }
OfxStatus MutexCreate(OfxMutexHandle* m, int) {
    if (!m) return kOfxStatErrValue;
    *m = reinterpret_cast<OfxMutexHandle>(new std::recursive_mutex);
    return kOfxStatOK;
}
OfxStatus MutexDestroy(const OfxMutexHandle m) {
    delete reinterpret_cast<std::recursive_mutex*>(m);
    return kOfxStatOK;
}
OfxStatus MutexLock(const OfxMutexHandle m) {
    if (!m) return kOfxStatErrBadHandle;
    reinterpret_cast<std::recursive_mutex*>(m)->lock();
    return kOfxStatOK;
}
OfxStatus MutexUnLock(const OfxMutexHandle m) {
    if (!m) return kOfxStatErrBadHandle;
    reinterpret_cast<std::recursive_mutex*>(m)->unlock();
    return kOfxStatOK;
}
OfxStatus MutexTryLock(const OfxMutexHandle m) {
    if (!m) return kOfxStatErrBadHandle;
    return reinterpret_cast<std::recursive_mutex*>(m)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}
const OfxMultiThreadSuiteV1 kMultiThreadSuite = {MultiThread, MultiThreadNumCPUs, MultiThreadIndex,
                                                 MultiThreadIsSpawnedThread, MutexCreate, MutexDestroy,
                                                 MutexLock, MutexUnLock, MutexTryLock};

// Keeps one message of the plug-in's, as the host's user would see it.
void KeepMessage(const char* type, const char* id, const char* format, va_list args, bool persistent) {
    // A longer message is cut to 4095 characters and the terminating zero. The text is formatted
    // before the lock is taken, and a null type or id is logged as an empty string.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    VXAI_LOCK;
    nlohmann::json message = {{"type", type ? type : ""}, {"id", id ? id : ""}, {"text", text}};
    if (persistent) message["persistent"] = true;
    Messages().push_back(std::move(message));
}
OfxStatus Message(void*, const char* type, const char* id, const char* format, ...) {
    if (!format) return kOfxStatErrValue;
    va_list args;
    va_start(args, format);
    KeepMessage(type, id, format, args, false);
    va_end(args);
    return kOfxStatOK;
}
OfxStatus SetPersistentMessage(void*, const char* type, const char* id, const char* format, ...) {
    if (!format) return kOfxStatErrValue;
    va_list args;
    va_start(args, format);
    KeepMessage(type, id, format, args, true);
    va_end(args);
    return kOfxStatOK;
}
OfxStatus ClearPersistentMessage(void*) {
    VXAI_LOCK;
    // The log is a history: clearing adds an entry of its own and leaves the earlier messages in
    // place, so the order of setting and clearing can be read from it.
    Messages().push_back({{"cleared", true}});
    return kOfxStatOK;
}
const OfxMessageSuiteV1 kMessageSuite = {Message};
const OfxMessageSuiteV2 kMessageSuiteV2 = {Message, SetPersistentMessage, ClearPersistentMessage};

// ---- The host record ---------------------------------------------------------------------

struct HostRecord {
    OfxHost host{};
    PropSet props;
    std::set<std::string> omitted;
};
// Null until MakeHost has run; FetchSuite then has no suites to give. It is needed because the
// fetch function is a plain C function without a pointer to its record.
HostRecord* gHost = nullptr;

const void* FetchSuite(OfxPropertySetHandle, const char* name, int version) {
    // An omitted suite is hidden by name in all its versions, so the plug-in sees a host that
    // lacks it. Null is how OpenFX says that a suite is not available.
    if (!name || !gHost || gHost->omitted.count(name)) return nullptr;
    const std::string n = name;
    if (n == kOfxMessageSuite && version == 2) return &kMessageSuiteV2;
    if (version != 1) return nullptr;
    if (n == kOfxPropertySuite) return &kPropertySuite;
    if (n == kOfxImageEffectSuite) return &kImageEffectSuite;
    if (n == kOfxParameterSuite) return &kParameterSuite;
    if (n == kOfxMemorySuite) return &kMemorySuite;
    if (n == kOfxMultiThreadSuite) return &kMultiThreadSuite;
    if (n == kOfxMessageSuite) return &kMessageSuite;
    return nullptr;
}

}  // namespace

ParamValue Param::valueAt(double time) const { return StoredAt(*this, time); }

// Lays the picture out as the plug-in is to see it: with extra floats at the end of each row, with
// the rows in reverse order, or both. pixels itself stays tightly packed, 4 floats a pixel. With
// neither setting staged stays empty, which tells data() and unstage() to work on pixels directly.
void Picture::stage() {
    staged.clear();
    if (padFloats == 0 && !negativeRows) return;
    const int w = bounds.x2 - bounds.x1, h = bounds.y2 - bounds.y1, row = rowFloats();
    // Everything starts as kPadding and the pixels are copied over it, so what remains at the row
    // ends is the mark that paddingIntact looks for.
    staged.assign(std::size_t(row) * std::size_t(h), kPadding);
    for (int y = 0; y < h; ++y) {
        // With reversed rows and h = 3, picture rows 0, 1 and 2 go to stored rows 2, 1 and 0.
        const int at = negativeRows ? h - 1 - y : y;
        std::copy_n(pixels.begin() + std::ptrdiff_t(y) * w * 4, std::size_t(w) * 4,
                    staged.begin() + std::ptrdiff_t(at) * row);
    }
}

// Brings the plug-in's result back into pixels with the same row mapping as stage(), so the two
// settings must not change in between. Only the w * 4 floats of each row are copied, not the
// padding.
void Picture::unstage() {
    if (staged.empty()) return;
    const int w = bounds.x2 - bounds.x1, h = bounds.y2 - bounds.y1, row = rowFloats();
    for (int y = 0; y < h; ++y) {
        const int at = negativeRows ? h - 1 - y : y;
        std::copy_n(staged.begin() + std::ptrdiff_t(at) * row, std::size_t(w) * 4,
                    pixels.begin() + std::ptrdiff_t(y) * w * 4);
    }
}

// Tells whether the plug-in wrote past the end of a row. It looks at the floats from w * 4 to the
// row's end in staged, so stage() must have run if there is padding; without padding the answer is
// true at once.
bool Picture::paddingIntact() const {
    const int w = bounds.x2 - bounds.x1, h = bounds.y2 - bounds.y1, row = rowFloats();
    for (int y = 0; y < h && padFloats > 0; ++y)
        for (int k = w * 4; k < row; ++k)
            if (staged[std::size_t(y) * std::size_t(row) + std::size_t(k)] != kPadding) return false;
    return true;
}

void* Picture::data() {
    // The device buffer comes first: when there is one, the plug-in gets it and neither of the
    // host's own buffers.
    if (device) return device;
    if (staged.empty()) return pixels.data();
    const int h = bounds.y2 - bounds.y1;
    // With reversed rows this is where the picture's first row lies, at the end of the buffer.
    // With h = 3 and rows of 20 floats it is 40 floats in, and rowBytes() gives -80, so one step
    // leads to the row stored before it.
    return staged.data() + (negativeRows ? std::ptrdiff_t(h - 1) * rowFloats() : 0);
}

int Picture::rowBytes() const {
    const int bytes = rowFloats() * static_cast<int>(sizeof(float));
    return negativeRows ? -bytes : bytes;
}

nlohmann::json Param::toJson() const {
    auto one = [](const ParamValue& v) -> nlohmann::json {
        return std::visit([](const auto& x) -> nlohmann::json { return x; }, v);
    };
    if (keys.empty()) return one(value);
    nlohmann::json k = nlohmann::json::object();
    // JSON object keys are strings, so the time is written as JSON would print the number: a key
    // at time 10 becomes "10.0". A parameter without keys is written as its bare value.
    for (const auto& [t, v] : keys) k[nlohmann::json(t).dump()] = one(v);
    return {{"keys", k}};
}

Effect::Effect() { VXAI_LOCK; gEffects.insert(this); }
// The effect's address goes first, then those of its parts, so no handle resolves to an object
// that is being destroyed. Parameters and clips are freed by their unique_ptrs after this body;
// the images are raw pointers and have to be deleted here.
Effect::~Effect() {
    VXAI_LOCK;
    gEffects.erase(this);
    for (auto& p : params) Unregister(p.get());
    for (auto& c : clips) Unregister(c.get());
    for (Image* i : images) {
        Unregister(i);
        delete i;
    }
}
// Serves both effect and parameter set handles, as both are the Effect's address.
Effect* Effect::FromHandle(const void* h) {
    VXAI_LOCK;
    return h && gEffects.count(h) ? static_cast<Effect*>(const_cast<void*>(h)) : nullptr;
}
Param* Effect::findParam(const std::string& name) const {
    VXAI_LOCK;
    for (const auto& p : params)
        if (p->name == name) return p.get();
    return nullptr;
}
Clip* Effect::findClip(const std::string& name) const {
    VXAI_LOCK;
    for (const auto& c : clips)
        if (c->name == name) return c.get();
    return nullptr;
}

// 0 goes back to the machine's own count.
void SetCpus(unsigned int cpus) { gCpus = cpus; }
void ResetThreadsAsked() { gThreadsAsked = 0; }
unsigned int ThreadsAsked() { return gThreadsAsked; }

OfxHost* MakeHost(const HostSettings& s) {
    // One record for the whole process. The plug-in may keep the returned pointer for as long as
    // it is loaded, so the record must outlive this call. A later call fills the same record again
    // and changes what a plug-in that holds the pointer sees.
    static HostRecord record;
    gHost = &record;
    record.omitted = s.omittedSuites;
    PropSet& p = record.props;
    // This type is also what Set and PropGetDimension go by to recognise the host's set, to which
    // a plug-in may not add properties.
    p.setString(kOfxPropType, {kOfxTypeImageEffectHost});
    p.setString(kOfxPropName, {s.name});
    p.setString(kOfxPropLabel, {s.label});
    p.setInt(kOfxPropAPIVersion, {1, 4});
    p.setInt(kOfxPropVersion, s.version);
    p.setString(kOfxPropVersionLabel, {s.versionLabel});
    p.setString(kOfxImageEffectPropSupportedContexts, {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
    p.setString(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat});
    p.setString(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA, kOfxImageComponentAlpha});
    p.setInt(kOfxImageEffectPropSupportsMultiResolution, {1});
    p.setInt(kOfxImageEffectPropSupportsTiles, {0});
    p.setInt(kOfxImageEffectPropTemporalClipAccess, {1});
    p.setInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0});
    p.setInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0});
    p.setString(kOfxImageEffectPropOpenCLRenderSupported, {s.openCL ? "true" : "false"});
    p.setString(kOfxImageEffectPropMetalRenderSupported, {"false"});
    p.setString(kOfxImageEffectPropCudaRenderSupported, {"false"});
    // Added only when the extensions are known, since CheckHostSet below throws on a name that
    // IsKnownName does not accept.
    if (ExtensionsKnown()) p.setInt(kVxaiOfxPropThumbnailRender, {1});
    CheckHostSet(p);
    record.host.host = p.handle();
    record.host.fetchSuite = FetchSuite;
    return &record.host;
}

}  // namespace vxai::ofxhost
